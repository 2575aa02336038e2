#pragma once
// The settings store: one INI document bound to tvx_data.ini in the application folder, keys of the
// form "section::name", backed by the fixed table of 14 defaults. Writes come from the UI thread;
// the subtitle renderer reads while it is set up for a file. No lock: callers must not read on one
// thread while another writes.
#include <cstdint>
#include <string>

#include "app/ini_document.h"

// A colour value as the platform holds it: lowest byte red, then green, then blue.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

class CAppIni {
public:
    CAppIni() = default;
    virtual ~CAppIni() = default;

    // Defaults first, then the file merged over them. Logs the outcome. UI thread.
    bool Reload();
    // Writes the whole document; on failure the values stay in memory and the failure is logged.
    bool Save();

    std::wstring GetString(const std::wstring& key) const;
    int GetInt(const std::wstring& key) const;
    COLORREF GetColor(const std::wstring& key) const;
    bool SetString(const std::wstring& key, const std::wstring& value);
    bool SetInt(const std::wstring& key, int value);
    bool SetColor(const std::wstring& key, COLORREF colour);

    // tvx_data.ini in the application folder.
    static std::wstring SettingsFilePath();
    CIniDocument& Document() { return doc_; }

private:
    bool Lookup(const std::wstring& key, std::wstring& value) const;
    CIniDocument doc_;
    // Set by Reload when the file exists but was not read whole (unreadable, or larger than the
    // reader takes): the next Save first moves it to "<file>.bak" instead of overwriting it.
    bool keep_file_before_save_ = false;
};

// The one store of the process.
CAppIni& GetAppIni();
