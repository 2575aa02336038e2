#pragma once
// In-memory INI tree with its reader and writer. Reads UTF-16LE (FF FE mark) or 8-bit text (UTF-8,
// invalid bytes as Windows-1252); writes UTF-16LE with FF FE and CR LF. Section and key names are
// trimmed of blanks and tabs and compared ignoring case. Holds no lock: one thread at a time.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CIniDocument;
class CIniSection;

// Case-insensitive wide comparison in the manner of _wcsicmp (<0, 0, >0). Folds A-Z only, so the
// order of names never depends on the program's locale.
int CompareNoCase(const std::wstring& a, const std::wstring& b);

struct CIniNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return CompareNoCase(a, b) < 0; }
};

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
    // Sorted by name, ignoring case: the order the writer uses.
    const std::vector<std::unique_ptr<CIniKey>>& Keys() const { return keys_; }

private:
    friend class CIniDocument;
    // Sets every parsed key (sorted by the same order) in one merge pass.
    void MergeKeys(std::map<std::wstring, std::wstring, CIniNameLess>& parsed);
    CIniDocument* document_;
    std::wstring name_;
    std::vector<std::unique_ptr<CIniKey>> keys_;
};

class CIniDocument {
public:
    // More than this is not read: the rest of a larger file is left out and LastReadTruncated()
    // says so (a settings file or skin description is a few KiB; this bounds memory on junk).
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    // A missing file is created empty and reads as empty. False when the path cannot be opened
    // or created, or is not a regular file: the document is then left as it was.
    bool Read(const std::wstring& path, bool merge = false);
    // Replaces the file in one rename (a failed write leaves the previous file whole).
    bool Write(const std::wstring& path) const;
    // The parser behind Read, on bytes already in memory (also the fuzzing entry point).
    void ReadBytes(const std::string& bytes, bool merge = false);
    // The exact bytes Write would put in the file.
    std::string Serialize() const;
    // True when the last Read stopped at kMaxFileBytes and left the end of the file out.
    bool LastReadTruncated() const { return last_read_truncated_; }
    // A file's bytes as text: FF FE UTF-16LE; also FE FF UTF-16BE and a UTF-8 mark (dropped);
    // otherwise 8-bit text (UTF-8, invalid bytes as Windows-1252).
    static std::wstring DecodeFileBytes(std::string_view bytes);

    void Clear() { sections_.clear(); }
    CIniSection* FindSection(const std::wstring& name) const;
    CIniSection* AddSection(const std::wstring& name);
    // Sorted by name, ignoring case: the order the writer uses.
    const std::vector<std::unique_ptr<CIniSection>>& Sections() const { return sections_; }

private:
    void ReadText(const std::wstring& text, bool merge);
    std::vector<std::unique_ptr<CIniSection>> sections_;
    bool last_read_truncated_ = false;
};
