/*
 * Turns cover bytes into a file on disk and hands back its path. StoreCoverArt joins the cache
 * folder with a name derived from the content, creates missing folders, and writes only when no
 * matching file is there. Each step reports failure as an empty string or false, so the caller has
 * a single empty result to test.
 */
#include "mpris/cover_cache.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/safe_file.h"

namespace {

std::string Home() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : std::string();
}

// Creates each parent in turn: "/a/b/" gives "/a", "/a/b" and "/a/b/". Starting at 1 skips the
// root slash, and EEXIST counts as success because most runs find the folders in place.
bool MakeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string partial = folder.substr(0, at);
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string CoverCacheFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = Home();
        if (home.empty()) return std::string();
        base = home + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/tvx/covers/";
}

std::string CoverFileName(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // The length test must come before substr(8, 4), which throws when the data is shorter than 8
    // bytes.
    const char* ext = StartsWith(bytes, "\xFF\xD8\xFF")                                                 ? ".jpg"
                      : StartsWith(bytes, "\x89PNG")                                                    ? ".png"
                      : StartsWith(bytes, "GIF8")                                                       ? ".gif"
                      : bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP" ? ".webp"
                      : StartsWith(bytes, "BM")                                                         ? ".bmp"
                                                                                                        : ".img";
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name + std::string(ext);
}

std::string StoreCoverArt(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    const std::string folder = CoverCacheFolder();
    if (folder.empty() || !MakeFolders(folder)) return std::string();
    const std::string path = folder + CoverFileName(bytes);
    struct stat st {};
    // A different size means the file is not this cover, so it is replaced. lstat does not follow
    // links, so a symbolic link is never taken for a stored cover.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(bytes.size()))
        return path;  // written before
    return ReplaceFileContents(path, bytes) ? path : std::string();
}
