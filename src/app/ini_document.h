#pragma once
// In-memory INI tree with its reader and writer. Reads UTF-16LE (FF FE mark) or 8-bit text (UTF-8,
// invalid bytes as Windows-1252); writes UTF-16LE with FF FE and CR LF. Section and key names are
// trimmed of blanks and tabs and compared ignoring case. Holds no lock: one thread at a time.
#include <memory>
#include <string>
#include <vector>

class CIniDocument;
class CIniSection;

class CIniKey {
public:
    CIniKey(CIniSection* section, std::wstring name) : section_(section), name_(std::move(name)) {}
    CIniSection* Section() const { return section_; }
    const std::wstring& Name() const { return name_; }
    const std::wstring& Value() const { return value_; }
    void SetValue(const std::wstring& value) { value_ = value; }

private:
    CIniSection* section_;
    std::wstring name_;
    std::wstring value_;
};

class CIniSection {
public:
    CIniSection(CIniDocument* document, std::wstring name) : document_(document), name_(std::move(name)) {}
    CIniDocument* Document() const { return document_; }
    const std::wstring& Name() const { return name_; }

    CIniKey* FindKey(const std::wstring& name) const;
    CIniKey* AddKey(const std::wstring& name);  // existing or new
    std::wstring GetValue(const std::wstring& name) const;
    void SetValue(const std::wstring& name, const std::wstring& value);
    const std::vector<std::unique_ptr<CIniKey>>& Keys() const { return keys_; }

private:
    CIniDocument* document_;
    std::wstring name_;
    std::vector<std::unique_ptr<CIniKey>> keys_;
};

class CIniDocument {
public:
    bool Read(const std::wstring& path, bool merge = false);
    bool Write(const std::wstring& path) const;
    // The parser behind Read, on bytes already in memory (also the fuzzing entry point).
    void ReadBytes(const std::string& bytes, bool merge = false);
    // The exact bytes Write would put in the file.
    std::string Serialize() const;

    void Clear() { sections_.clear(); }
    CIniSection* FindSection(const std::wstring& name) const;
    CIniSection* AddSection(const std::wstring& name);
    const std::vector<std::unique_ptr<CIniSection>>& Sections() const { return sections_; }

private:
    std::vector<std::unique_ptr<CIniSection>> sections_;
};

// Case-insensitive wide comparison in the manner of _wcsicmp (<0, 0, >0).
int CompareNoCase(const std::wstring& a, const std::wstring& b);
