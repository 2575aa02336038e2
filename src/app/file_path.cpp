#include "app/file_path.h"
#include "app/network_url.h"

#include <cwchar>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "app/misc_func.h"

namespace {

// Bytes of a file name that are not valid UTF-8 are carried as U+DC80..U+DCFF (one code point per
// byte) so that a name read from a folder opens again byte for byte.
constexpr wchar_t kEscapeBase = 0xDC00;

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::wstring WithTrailingSlash(std::wstring path) {
    if (!path.empty() && path.back() != L'/') path += L'/';
    return path;
}

// One of the XDG user directories (XDG_DESKTOP_DIR ...): the environment first, then
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config). Empty when neither names it.
std::wstring XdgUserDir(const char* key) {
    std::string value = EnvOrEmpty(key);
    if (value.empty()) {
        std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
        if (config.empty() || config[0] != '/') {
            std::string home = HomeFolder();
            if (home.empty()) return std::wstring();
            config = home + "/.config";
        }
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        const std::string prefix = std::string(key) + "=";
        while (in && std::getline(in, line)) {
            std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
            std::string v = line.substr(start + prefix.size());
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            value = v;  // a later line wins, as in the shell the file is written for
        }
        if (value.empty()) return std::wstring();
    }
    // The file writes "$HOME/Desktop" or an absolute path; anything else is not a usable value.
    if (value.compare(0, 5, "$HOME") == 0) {
        value = HomeFolder() + value.substr(5);
    } else if (value[0] != '/') {
        return std::wstring();
    }
    return WithTrailingSlash(FromFsPath(value));
}

std::wstring UserTempFolder() {
    std::string tmp = EnvOrEmpty("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    return WithTrailingSlash(FromFsPath(tmp));
}

// Case folding for file masks: full Unicode lower case of a fixed locale, so that the result never
// depends on what the program set as its global locale.
wchar_t FoldForMatch(wchar_t c) {
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!loc) return c;
    return static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), loc));
}

bool IsDirectory(const std::string& path, bool followLinks) {
    struct stat st {};
    int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 && S_ISDIR(st.st_mode);
}

// Deep enough for any real tree; a bound so that a pathological tree cannot exhaust the stack.
constexpr int kMaxSearchDepth = 64;

void FindFilesImpl(const std::wstring& folder, const std::vector<std::wstring>& masks, bool withSubfolders,
                   std::vector<std::wstring>& list, int depth) {
    // An empty folder means the current folder, as a relative search does; the reported paths
    // stay relative (folder + name).
    std::string fsFolder = folder.empty() ? std::string(".") : ToFsPath(folder);
    std::wstring prefix = WithTrailingSlash(folder);

    DIR* dir = ::opendir(fsFolder.c_str());
    if (!dir) return;
    struct Entry {
        std::string fsName;
        std::wstring name;
        bool isDir;      // a real folder (links to folders are not descended into: no cycles)
        bool isDirLike;  // a folder or a link to one (reported with a trailing "/")
    };
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // The entry's type from the folder listing where the file system gives it: a tree of
        // thousands of files costs no stat call per file. Links and unknown types are looked up.
        bool realDir = false, dirLike = false;
        if (e->d_type == DT_DIR) {
            realDir = dirLike = true;
        } else if (e->d_type == DT_LNK) {
            dirLike = IsDirectory(fsFolder + "/" + n, true);
        } else if (e->d_type == DT_UNKNOWN) {
            const std::string full = fsFolder + "/" + n;
            realDir = IsDirectory(full, false);
            dirLike = realDir || IsDirectory(full, true);
        }
        entries.push_back({n, FromFsPath(n), realDir, dirLike});
    }
    ::closedir(dir);

    if (withSubfolders && depth < kMaxSearchDepth) {
        for (const Entry& e : entries)
            if (e.isDir) FindFilesImpl(prefix + e.name, masks, true, list, depth + 1);
    }
    for (const Entry& e : entries) {
        const bool matches =
            std::any_of(masks.begin(), masks.end(), [&e](const std::wstring& m) { return MatchWildcard(m, e.name); });
        if (matches) list.push_back(prefix + e.name + (e.isDirLike ? L"/" : L""));
    }
}

}  // namespace

std::string ToFsPath(const std::wstring& path) { return ToThreadAnsi(path); }

std::wstring FromFsPath(const std::string& path) {
    // Bytes that are not UTF-8 travel as U+DC80..U+DCFF, which ToAnsiCopy turns back into them.
    return DecodeUtf8(path, [](unsigned char b) { return static_cast<char32_t>(kEscapeBase + b); });
}

CFilePath::CFilePath(const std::wstring& path) { SplitPath(path); }

CFilePath::CFilePath(int special) {
    switch (special) {
        case ProgramPath:
        case ProgramFolder: {
            char buf[PATH_MAX + 1];
            ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
            if (n <= 0) break;
            SplitPath(FromFsPath(std::string(buf, static_cast<std::size_t>(n))));
            if (special == ProgramFolder) {
                name_.clear();
                extension_.clear();
            }
            break;
        }
        case WindowsFolder:
        case Favorites: break;  // no counterpart: stays empty
        case SystemFolder: SplitPath(L"/usr/lib/"); break;
        case TempFolder: SplitPath(UserTempFolder()); break;
        case Desktop: SplitPath(XdgUserDir("XDG_DESKTOP_DIR")); break;
        case Personal: SplitPath(XdgUserDir("XDG_DOCUMENTS_DIR")); break;
        case MyMusic: SplitPath(XdgUserDir("XDG_MUSIC_DIR")); break;
        case MyPictures: {
            std::wstring pictures = XdgUserDir("XDG_PICTURES_DIR");
            // Without the user directories, where their defaults would put it.
            if (pictures.empty() && !HomeFolder().empty()) pictures = FromFsPath(HomeFolder() + "/Pictures/");
            SplitPath(pictures);
            break;
        }
        case UniqueTempFile: {
            std::string pattern = ToFsPath(UserTempFolder()) + "~XXXXXX";
            int fd = ::mkstemp(pattern.data());
            if (fd < 0) break;
            ::close(fd);
            SplitPath(FromFsPath(pattern));
            break;
        }
        default: break;
    }
}

// In the manner of _wsplitpath with "/" as the only separator: the folder runs up to and including
// the last "/", the extension from the last "." after it, the name between. The drive stays empty.
// No part is cut to a fixed length: a long path stays whole.
void CFilePath::SplitPath(const std::wstring& path) {
    drive_.clear();
    std::size_t slash = path.rfind(L'/');
    std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    folder_ = path.substr(0, nameStart);
    std::wstring file = path.substr(nameStart);
    std::size_t dot = file.rfind(L'.');
    if (dot == std::wstring::npos) {
        name_ = file;
        extension_.clear();
    } else {
        name_ = file.substr(0, dot);
        extension_ = file.substr(dot);
    }
}

std::wstring CFilePath::Extension() const { return extension_.empty() ? std::wstring() : extension_.substr(1); }

bool CFilePath::Exists() const {
    std::wstring full = FullPath();
    if (full.empty()) return false;
    return ::access(ToFsPath(full).c_str(), F_OK) == 0;
}

bool CreateFolders(const std::wstring& path) {
    if (path.empty()) return false;
    std::wstring built;
    std::wstring rest = path;
    bool result = false;
    while (!rest.empty()) {
        std::size_t slash = rest.find(L'/');
        // A path that does not end in "/" has its last part created as a folder too.
        std::size_t take = slash == std::wstring::npos ? rest.size() : slash + 1;
        built += rest.substr(0, take);
        rest.erase(0, take);
        std::string fs = ToFsPath(built);
        // Private (0700): the folders the player makes hold what the user watched (as the XDG
        // rules ask for folders made under the user's data folder).
        if (::mkdir(fs.c_str(), 0700) == 0) {
            result = true;
        } else {
            // An existing folder counts as success: the caller wants the folder to be there.
            int err = errno;
            result = err == EEXIST && IsDirectory(fs, true);
        }
    }
    return result;
}

std::wstring FoldFileNameCase(const std::wstring& name) {
    std::wstring out(name);
    for (wchar_t& c : out) c = FoldForMatch(c);
    return out;
}

bool MatchWildcard(const std::wstring& mask, const std::wstring& name) {
    // "*.*" is the usual "all files" mask: it matches every name, with or without a dot.
    if (mask == L"*.*" || mask == L"*") return true;
    std::size_t m = 0, n = 0, starM = std::wstring::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == L'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == L'?' || FoldForMatch(mask[m]) == FoldForMatch(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::wstring::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == L'*') ++m;
    return m == mask.size();
}

void FindFiles(const std::wstring& folder, const std::wstring& mask, bool withSubfolders,
               std::vector<std::wstring>& list) {
    FindFilesImpl(folder, {mask}, withSubfolders, list, 0);
}

void FindFiles(const std::wstring& folder, const std::vector<std::wstring>& masks, bool withSubfolders,
               std::vector<std::wstring>& list) {
    FindFilesImpl(folder, masks, withSubfolders, list, 0);
}

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::wstring FileUriToPath(const std::wstring& uri) {
    const std::string bytes = ToFsPath(uri);
    if (bytes.size() < 6) return {};
    for (int i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(bytes[i])) != "file:"[i]) return {};
    std::string rest = bytes.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        // An authority: empty or this machine only.
        const std::size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return {};
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost") return {};
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') break;
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return {};
        const int hi = HexDigitValue(rest[i + 1]), lo = HexDigitValue(rest[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return {};
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return FromFsPath(path);
}

bool IsNetworkUrl(const std::wstring& text) {
    auto starts = [&](const wchar_t* scheme) {
        const std::size_t n = std::wcslen(scheme);
        if (text.size() <= n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            wchar_t c = text[i];
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    return starts(L"http://") || starts(L"https://");
}
