#include "app/app_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/settings_keys.h"
#include "app/tvx_names.h"

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the home folder's
// `fallback` (as the XDG rules say).
std::wstring XdgBase(const char* variable, const char* fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return FromFsPath(xdg);
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0])
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return FromFsPath(home + fallback);
}

// $XDG_DATA_HOME, or ~/.local/share.
std::wstring LocalAppData() { return XdgBase("XDG_DATA_HOME", "/.local/share"); }

// $XDG_STATE_HOME, or ~/.local/state.
std::wstring LocalState() { return XdgBase("XDG_STATE_HOME", "/.local/state"); }

std::wstring StripTrailingSlashes(std::wstring path) {
    while (path.size() > 1 && path.back() == L'/') path.pop_back();
    return path;
}

}  // namespace

CAppFolder::CAppFolder() {
    base_ = StripTrailingSlashes(LocalAppData()) + L"/" + tvx::Abbreviation() + L"/";
    Ensure(base_);
}

std::wstring CAppFolder::State() const {
    return Ensure(StripTrailingSlashes(LocalState()) + L"/" + tvx::Abbreviation() + L"/");
}

std::wstring CAppFolder::Ensure(const std::wstring& folder) const {
    if (!CFilePath(folder).Exists()) CreateFolders(folder);
    KeepPrivate(folder);
    return folder;
}

void CAppFolder::KeepPrivate(const std::wstring& folder) {
    // Made 0700 by CreateFolders; one made by an older build (0755) is tightened. Only the folder
    // itself, never through a link, and only when it is ours.
    std::string fs = ToFsPath(folder);
    while (fs.size() > 1 && fs.back() == '/') fs.pop_back();
    const int fd = ::open(fs.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

std::wstring CAppFolder::Root() const { return Ensure(base_); }
std::wstring CAppFolder::Skins() const { return Ensure(Root() + L"Skins/"); }
std::wstring CAppFolder::Subtitles() const { return Ensure(Root() + L"Subtitles/"); }
std::wstring CAppFolder::Temp() const { return Ensure(Root() + L"Temp/"); }
std::wstring CAppFolder::Installer() const { return Ensure(Temp() + L"Installer/"); }
std::wstring CAppFolder::Playlists() const { return Ensure(Root() + L"Playlists/"); }

std::wstring CAppFolder::ProgramFolder() const { return CFilePath(CFilePath::ProgramFolder).Folder(); }

std::wstring CAppFolder::PlaylistFile(const std::wstring& name) const { return Playlists() + name + L".mpl"; }

std::wstring CAppFolder::DefaultPlaylistFile() const { return PlaylistFile(L"__default"); }

std::wstring CAppFolder::InstallerFile(const std::wstring& fileName) const { return Installer() + fileName; }

void CAppFolder::SkinFiles(std::vector<std::wstring>& list) const { FindFiles(Skins(), L"*.ini", true, list); }

void CAppFolder::FilesWithExtension(const std::wstring& folder, const std::wstring& extension,
                                    std::vector<std::wstring>& list) const {
    FindFiles(folder, L"*." + extension, true, list);
}

namespace {

// Subtitle files under folder matching one of the masks. Subfolders are walked (links to folders
// are not followed) only when the current user or root owns them: another user's folder may hold
// a planted FIFO or a tree deep enough to stall every load. Matches that are not regular files
// are left out with a log line.
void FindSubtitleFiles(const std::wstring& folder, const std::vector<std::wstring>& masks,
                       std::vector<std::wstring>& list, int depth) {
    constexpr int kMaxDepth = 16;
    const std::string fsFolder = ToFsPath(folder);
    DIR* dir = ::opendir(fsFolder.c_str());
    if (!dir) return;
    const int fd = ::dirfd(dir);
    std::vector<std::pair<std::wstring, bool>> entries;  // name, is a folder we may enter
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        const std::wstring name = FromFsPath(n);
        struct stat own {};
        if (::fstatat(fd, n.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(own.st_mode)) {
            const bool trusted = own.st_uid == ::geteuid() || own.st_uid == 0;
            if (trusted) entries.emplace_back(name, true);
            continue;
        }
        const bool matches =
            std::any_of(masks.begin(), masks.end(), [&name](const std::wstring& m) { return MatchWildcard(m, name); });
        if (!matches) continue;
        struct stat target {};
        if (::fstatat(fd, n.c_str(), &target, 0) != 0 || !S_ISREG(target.st_mode)) {
            Print(LogSite("CAppFolder::SubtitleCandidates", LogLevel::Info),
                  "Skipped subtitle candidate that is not a regular file: %s/%s", fsFolder.c_str(), n.c_str());
            continue;
        }
        entries.emplace_back(name, false);
    }
    ::closedir(dir);
    const std::wstring prefix = (!folder.empty() && folder.back() == L'/') ? folder : folder + L'/';
    for (const auto& [name, isFolder] : entries) {
        if (isFolder && depth < kMaxDepth) FindSubtitleFiles(prefix + name, masks, list, depth + 1);
    }
    for (const auto& [name, isFolder] : entries) {
        if (!isFolder) list.push_back(prefix + name);
    }
}

}  // namespace

void CAppFolder::SubtitleCandidates(const std::wstring& mediaPath, std::vector<std::wstring>& list) const {
    SubtitleCandidates(mediaPath, GetAppIni().GetString(settings_keys::kDefaultSubtitlePath), list);
}

void CAppFolder::SubtitleCandidates(const std::wstring& mediaPath, const std::wstring& defaultFolder,
                                    std::vector<std::wstring>& list) const {
    CFilePath media(mediaPath);
    const std::wstring name = media.Name();
    auto withSlash = [](std::wstring f) {
        if (!f.empty() && f.back() != L'/') f += L'/';
        return f;
    };
    std::vector<std::wstring> folders{withSlash(media.Folder()), Subtitles()};
    // An unset default folder is skipped: searching "" would search the current folder.
    if (!defaultFolder.empty()) folders.push_back(withSlash(defaultFolder));

    // The mask treats "*" and "?" in the media name as wildcards, but on this platform they are
    // ordinary name characters: keep only names that really start with the media name.
    const std::wstring foldedName = FoldFileNameCase(name);
    auto add = [&list, &foldedName](std::vector<std::wstring>& found) {
        for (std::wstring& path : found) {
            if (FoldFileNameCase(CFilePath(path).FileName()).compare(0, foldedName.size(), foldedName) != 0) continue;
            // Two paths are the same file only when equal as written (case-sensitive file systems).
            if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(std::move(path));
        }
    };
    // Each folder is walked once for every kind, and a folder named twice (the stored path is the
    // Subtitles folder unless the user changed it) only once.
    std::vector<std::wstring> masks;
    for (const wchar_t* ext : {L"srt", L"ass", L"ssa", L"vtt", L"sub"}) masks.push_back(name + L"*." + ext);
    std::vector<std::wstring> walked;
    for (const std::wstring& folder : folders) {
        if (folder.empty() || std::find(walked.begin(), walked.end(), folder) != walked.end()) continue;
        walked.push_back(folder);
        std::vector<std::wstring> found;
        FindSubtitleFiles(folder, masks, found, 0);
        add(found);
    }
    std::sort(list.begin(), list.end());
}
