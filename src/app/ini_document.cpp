#include "app/ini_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "app/safe_file.h"

namespace {

// Names compare without case by folding A-Z only. This keeps the order of sections and keys (and so the bytes of a written file) independent of any
// locale the program may set.
inline wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring TrimBlanks(const std::wstring& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::wstring FromUtf16Be(std::string_view bytes) {
    std::string swapped(bytes.size() & ~std::size_t{1}, '\0');
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        swapped[i] = bytes[i + 1];
        swapped[i + 1] = bytes[i];
    }
    return FromUtf16Le(swapped);
}

// Index of the first element whose name is not less than `name`, in a vector kept sorted by name.
template <class T>
std::size_t LowerBound(const std::vector<std::unique_ptr<T>>& items, const std::wstring& name) {
    auto it = std::lower_bound(
        items.begin(), items.end(), name,
        [](const std::unique_ptr<T>& item, const std::wstring& n) { return CompareNoCase(item->Name(), n) < 0; });
    return static_cast<std::size_t>(it - items.begin());
}

// What one read found, before it is put into the document. Ordered maps make a file with very many
// sections or keys cost n log n instead of n squared insertions into the sorted vectors.
struct ParsedSection {
    std::wstring name;  // the spelling of its first header
    std::map<std::wstring, std::wstring, CIniNameLess> keys;
};
using ParsedDocument = std::map<std::wstring, ParsedSection, CIniNameLess>;

void ParseText(const std::wstring& text, ParsedDocument& parsed) {
    ParsedSection* current = nullptr;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        std::size_t lf = text.find(L'\n', pos);
        std::size_t end = lf == std::wstring::npos ? size : lf;
        std::size_t next = lf == std::wstring::npos ? size : lf + 1;

        std::size_t b = pos;
        while (b < end && IsBlank(text[b])) ++b;
        std::size_t e = end;
        while (e > b && (text[e - 1] == L'\r' || text[e - 1] == L'\n')) --e;
        pos = next;
        if (b == e) continue;

        const wchar_t* line = text.data() + b;
        const std::size_t len = e - b;

        if (line[0] == L'[') {
            std::size_t last = len;
            while (last > 0 && (IsBlank(line[last - 1]) || line[last - 1] == L'\r' || line[last - 1] == L'\n')) --last;
            if (last >= 2 && line[last - 1] == L']') {
                std::wstring name = TrimBlanks(std::wstring(line + 1, last - 2));
                auto it = parsed.find(name);
                if (it == parsed.end()) it = parsed.emplace(name, ParsedSection{name, {}}).first;
                current = &it->second;
                continue;
            }
        }
        const wchar_t* eq = std::find(line + 1, line + len, L'=');
        if (len > 1 && eq != line + len) {
            if (!current) continue;  // key lines before the first header belong to nothing
            std::wstring name = TrimBlanks(std::wstring(line, static_cast<std::size_t>(eq - line)));
            std::wstring value(eq + 1, line + len);
            auto it = current->keys.find(name);
            if (it == current->keys.end())
                current->keys.emplace(std::move(name), std::move(value));
            else
                it->second = std::move(value);  // a later line with the same key wins
            continue;
        }
        // Comments ("#...") and every other line are ignored.
    }
}

}  // namespace

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

CIniKey* CIniSection::FindKey(const std::wstring& name) const {
    std::wstring n = TrimBlanks(name);
    std::size_t i = LowerBound(keys_, n);
    if (i < keys_.size() && CompareNoCase(keys_[i]->Name(), n) == 0) return keys_[i].get();
    return nullptr;
}

CIniKey* CIniSection::AddKey(const std::wstring& name) {
    std::wstring n = TrimBlanks(name);
    std::size_t i = LowerBound(keys_, n);
    if (i < keys_.size() && CompareNoCase(keys_[i]->Name(), n) == 0) return keys_[i].get();
    auto it = keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), std::make_unique<CIniKey>(this, n));
    return it->get();
}

std::wstring CIniSection::GetValue(const std::wstring& name) const {
    const CIniKey* key = FindKey(name);
    return key ? key->Value() : std::wstring();
}

void CIniSection::SetValue(const std::wstring& name, const std::wstring& value) { AddKey(name)->SetValue(value); }

CIniSection* CIniDocument::FindSection(const std::wstring& name) const {
    std::wstring n = TrimBlanks(name);
    std::size_t i = LowerBound(sections_, n);
    if (i < sections_.size() && CompareNoCase(sections_[i]->Name(), n) == 0) return sections_[i].get();
    return nullptr;
}

CIniSection* CIniDocument::AddSection(const std::wstring& name) {
    std::wstring n = TrimBlanks(name);
    std::size_t i = LowerBound(sections_, n);
    if (i < sections_.size() && CompareNoCase(sections_[i]->Name(), n) == 0) return sections_[i].get();
    auto it =
        sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(i), std::make_unique<CIniSection>(this, n));
    return it->get();
}

void CIniSection::MergeKeys(std::map<std::wstring, std::wstring, CIniNameLess>& parsed) {
    // Both sides are sorted by the same order: one merge pass, existing keys keep their spelling.
    std::vector<std::unique_ptr<CIniKey>> merged;
    merged.reserve(keys_.size() + parsed.size());
    auto old = keys_.begin();
    for (auto& [name, value] : parsed) {
        while (old != keys_.end() && CompareNoCase((*old)->Name(), name) < 0) merged.push_back(std::move(*old++));
        if (old != keys_.end() && CompareNoCase((*old)->Name(), name) == 0) {
            (*old)->SetValue(value);
            merged.push_back(std::move(*old++));
        } else {
            auto key = std::make_unique<CIniKey>(this, name);
            key->SetValue(value);
            merged.push_back(std::move(key));
        }
    }
    while (old != keys_.end()) merged.push_back(std::move(*old++));
    keys_ = std::move(merged);
}

std::wstring CIniDocument::DecodeFileBytes(std::string_view bytes) {
    auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return FromUtf16Le(bytes.substr(2));
    // Also read what editors on this platform write: UTF-16BE with its mark, and UTF-8 with its
    // mark (a kept mark would hide the first section header and lose its keys on the next save).
    if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return FromUtf16Be(bytes.substr(2));
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return FromAnsi(bytes.substr(3));
    return FromAnsi(bytes);
}

void CIniDocument::ReadBytes(const std::string& bytes, bool merge) {
    last_read_truncated_ = false;
    ReadText(DecodeFileBytes(bytes), merge);
}

void CIniDocument::ReadText(const std::wstring& text, bool merge) {
    if (!merge) Clear();
    ParsedDocument parsed;
    ParseText(text, parsed);

    std::vector<std::unique_ptr<CIniSection>> merged;
    merged.reserve(sections_.size() + parsed.size());
    auto old = sections_.begin();
    for (auto& [name, section] : parsed) {
        while (old != sections_.end() && CompareNoCase((*old)->Name(), name) < 0) merged.push_back(std::move(*old++));
        CIniSection* target;
        if (old != sections_.end() && CompareNoCase((*old)->Name(), name) == 0) {
            target = old->get();
            merged.push_back(std::move(*old++));
        } else {
            merged.push_back(std::make_unique<CIniSection>(this, section.name));
            target = merged.back().get();
        }
        target->MergeKeys(section.keys);
    }
    while (old != sections_.end()) merged.push_back(std::move(*old++));
    sections_ = std::move(merged);
}

bool CIniDocument::Read(const std::wstring& path, bool merge) {
    last_read_truncated_ = false;
    const std::string fs = ToFsPath(path);
    // O_NONBLOCK: a FIFO or device put where the file should be must not hang the reader.
    int fd = ::open(fs.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fd = ::open(fs.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    char buf[65536];
    bool failed = false;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;
        std::size_t room = kMaxFileBytes - bytes.size();
        if (static_cast<std::size_t>(n) > room) {
            bytes.append(buf, room);
            last_read_truncated_ = true;
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed) return false;
    std::wstring text = DecodeFileBytes(bytes);
    if (last_read_truncated_) {
        // The cut may fall inside a line (or a character); that partial line is not the user's text.
        std::size_t lf = text.rfind(L'\n');
        text.resize(lf == std::wstring::npos ? 0 : lf + 1);
    }
    ReadText(text, merge);
    return true;
}

std::string CIniDocument::Serialize() const {
    if (sections_.empty()) return std::string();
    // A line feed inside a name or value would start a new line in the file and could plant a
    // section or key there (a folder name may hold one); it is written as a blank instead.
    auto put = [](std::wstring& text, const std::wstring& part) {
        std::size_t at = text.size();
        text += part;
        for (std::size_t i = at; i < text.size(); ++i)
            if (text[i] == L'\n') text[i] = L' ';
    };
    std::wstring text;
    for (const auto& section : sections_) {
        text += L'[';
        put(text, section->Name());
        text += L"]\r\n";
        for (const auto& key : section->Keys()) {
            put(text, key->Name());
            text += L'=';
            put(text, key->Value());
            text += L"\r\n";
        }
    }
    return std::string("\xFF\xFE", 2) + ToUtf16Le(text);
}

bool CIniDocument::Write(const std::wstring& path) const { return ReplaceFileContents(ToFsPath(path), Serialize()); }
