#include "app/app_ini.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <exception>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/safe_file.h"
#include "app/settings_keys.h"
#include "app/tvx_names.h"

namespace {

// A default table entry as one text, "section::name::default", as the lookup by part of a key
// searches it.
std::wstring EntryText(const settings_keys::SettingDefault& entry) {
    return std::wstring(entry.key) + L"::" + entry.value;
}

std::vector<std::wstring> SplitKey(const std::wstring& key) {
    std::vector<std::wstring> tokens;
    Split(key, L":", tokens);
    return tokens;
}

// Decimal in the manner of _wtoi: leading white space, optional sign, digits up to the first other
// character; no digits give 0; out-of-range values saturate.
int ParseInt(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Base 16 with the rules of a 32-bit strtoul, so a stored colour reads the same whichever program
// wrote the file: a number too large gives 0xFFFFFFFF and a negative one wraps. Anything left over after the number
// makes the whole value 0.
unsigned long ParseHexColor(const std::wstring& value) {
    std::string text = ToThreadAnsi(value);
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-' || *p == ' ' || (*p >= '\t' && *p <= '\r')) return 0;  // one sign, no gap
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(p, &end, 16);
    if (end == p || *end != '\0') return 0;
    std::uint32_t n;
    if (magnitude > 0xFFFFFFFFull)
        n = 0xFFFFFFFFu;
    else
        n = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude))
                     : static_cast<std::uint32_t>(magnitude);
    return n;
}

}  // namespace

std::wstring CAppIni::SettingsFilePath() {
    std::wstring abbreviation = tvx::Abbreviation();
    for (wchar_t& c : abbreviation)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return CAppFolder().Root() + abbreviation + L"_data.ini";
}

bool CAppIni::Lookup(const std::wstring& key, std::wstring& value) const {
    std::vector<std::wstring> tokens = SplitKey(key);
    if (tokens.size() >= 2) {
        if (const CIniSection* section = doc_.FindSection(tokens[0])) {
            if (const CIniKey* k = section->FindKey(tokens[1])) {
                value = k->Value();
                return true;
            }
        }
    }
    // The table, in order: the first entry whose text contains the whole key text (exact case) and
    // that has a default. So a key of fewer than two tokens, or a part of a key ("loop_mode",
    // "settings::loop"), still finds the default of the entry it is part of; an entry without a
    // default ("subtitle::font_name::") is passed over.
    for (const settings_keys::SettingDefault& entry : settings_keys::kDefaults) {
        if (EntryText(entry).find(key) == std::wstring::npos) continue;
        if (entry.value[0] != L'\0') {
            value = entry.value;
            return true;
        }
    }
    return false;
}

std::wstring CAppIni::GetString(const std::wstring& key) const {
    std::wstring value;
    return Lookup(key, value) ? value : std::wstring();
}

int CAppIni::GetInt(const std::wstring& key) const {
    std::wstring value;
    return Lookup(key, value) ? ParseInt(value) : 0;
}

COLORREF CAppIni::GetColor(const std::wstring& key) const {
    std::wstring value;
    if (!Lookup(key, value)) return 0;
    unsigned long n = ParseHexColor(value);
    return RGB((n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
}

bool CAppIni::SetString(const std::wstring& key, const std::wstring& value) {
    std::vector<std::wstring> tokens = SplitKey(key);
    if (tokens.size() < 2) return false;
    doc_.AddSection(tokens[0])->SetValue(tokens[1], value);
    return true;
}

bool CAppIni::SetInt(const std::wstring& key, int value) { return SetString(key, CMiscFunc::IntToText(value)); }

bool CAppIni::SetColor(const std::wstring& key, COLORREF colour) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%.2x%.2x%.2x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return SetString(key, text);
}

bool CAppIni::Reload() {
    std::wstring path;
    std::string ansiPath;
    bool result = false;
    try {
        path = SettingsFilePath();
        ansiPath = ToThreadAnsi(path);
        for (const settings_keys::SettingDefault& entry : settings_keys::kDefaults)
            if (entry.value[0] != L'\0') SetString(entry.key, entry.value);
        result = doc_.Read(path, true);
        // A file that is there but could not be read whole is kept aside before the first save
        // replaces it, so whatever it holds beyond what was read is not lost.
        keep_file_before_save_ = (!result && PathPresent(ToFsPath(path))) || (result && doc_.LastReadTruncated());
    } catch (const std::exception&) {
        result = false;
    }
    if (result)
        Print(LogSite("CAppIni::Reload", LogLevel::Info), "App ini file loaded, %s", ansiPath.c_str());
    else
        Print(LogSite("CAppIni::Reload", LogLevel::Info), "Cannot load app ini file: %s", ansiPath.c_str());
    return result;
}

bool CAppIni::Save() {
    std::wstring path;
    std::string ansiPath;
    bool result = false;
    try {
        path = SettingsFilePath();
        ansiPath = ToThreadAnsi(path);
        bool mayWrite = true;
        if (keep_file_before_save_) {
            std::string kept;
            switch (MoveFileAside(ToFsPath(path), &kept)) {
                case MoveAsideResult::Moved:
                    Print(LogSite("CAppIni::Save", LogLevel::Info), "Previous app ini file kept as %s", kept.c_str());
                    keep_file_before_save_ = false;
                    break;
                case MoveAsideResult::NothingThere: keep_file_before_save_ = false; break;
                case MoveAsideResult::Failed:
                    mayWrite = false;  // never replace a file we could not read whole and could not keep
                    break;
            }
        }
        result = mayWrite && doc_.Write(path);
    } catch (const std::exception&) {
        result = false;
    }
    if (result)
        Print(LogSite("CAppIni::Save", LogLevel::Info), "App ini file saved: %s", ansiPath.c_str());
    else
        Print(LogSite("CAppIni::Save", LogLevel::Info), "Cannot save app ini file: %s", ansiPath.c_str());
    return result;
}

CAppIni& GetAppIni() {
    static CAppIni store;
    return store;
}
