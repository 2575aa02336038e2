#include "app/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/logger.h"

namespace {

constexpr std::string_view kTemporaryInfix = ".tvx-";
constexpr std::size_t kRandomChars = 6;  // what mkostemp puts in place of "XXXXXX"

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Links followed, so the temporary file lands beside the file that is really replaced.
std::string ResolvedTarget(const std::string& fsPath) {
    std::string target = fsPath;
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return target;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes an exclusive flock, retrying when a signal interrupts the wait. The only holder it can
// wait for is a cleaner, which holds the lock just across one unlink.
int LockExclusive(int fd, int flags) {
    int r;
    do r = ::flock(fd, LOCK_EX | flags);
    while (r != 0 && errno == EINTR);
    return r;
}

// Creates "<target>.tvx-XXXXXX" and locks it. A cleaner in another process can find the file
// between mkostemp and flock, lock it first and remove it; then the name no longer leads to this
// file once our lock is granted, and we start over with a new name. On a file system without
// flock the file stays unlocked, and cleaners, which cannot lock it either, leave it alone.
int CreateLockedTemporary(const std::string& target, std::string& temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = target;
        temp += kTemporaryInfix;
        temp.append(kRandomChars, 'X');
        int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        if (LockExclusive(fd, 0) != 0) return fd;
        struct stat mine {
        }, named{};
        if (::fstat(fd, &mine) == 0 && ::lstat(temp.c_str(), &named) == 0 && SameFile(mine, named)) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int RemoveStaleTemporariesOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const int dfd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* entryName = entry->d_name;
        if (!IsTemporaryNameOf(entryName, name)) continue;
        // Look at the entry itself, never through a link, and open nothing that is not our kind of
        // file (opening a device or a FIFO can have effects of its own).
        struct stat seen {};
        if (::fstatat(dfd, entryName, &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(seen.st_mode) || seen.st_uid != me) continue;
        const int fd = ::openat(dfd, entryName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {
        }, now{};
        // Holding the lock, the file is no writer's: a live writer holds it until its rename, and
        // a writer that creates its file meanwhile sees the name gone when it gets the lock.
        if (::fstat(fd, &held) == 0 && SameFile(held, seen) && LockExclusive(fd, LOCK_NB) == 0 &&
            ::fstatat(dfd, entryName, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, held) &&
            ::unlinkat(dfd, entryName, 0) == 0) {
            ++removed;
            Print(LogSite("RemoveStaleTemporaries", LogLevel::Info),
                  "Removed the leftover of an interrupted save: %s/%s", folder.c_str(), entryName);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace

bool IsTemporaryNameOf(std::string_view name, std::string_view targetName) {
    if (targetName.empty() || name.size() != targetName.size() + kTemporaryInfix.size() + kRandomChars) return false;
    if (name.substr(0, targetName.size()) != targetName) return false;
    if (name.substr(targetName.size(), kTemporaryInfix.size()) != kTemporaryInfix) return false;
    for (char c : name.substr(targetName.size() + kTemporaryInfix.size()))
        if (!IsAsciiAlnum(c)) return false;
    return true;
}

int RemoveStaleTemporaries(const std::string& fsPath) { return RemoveStaleTemporariesOf(ResolvedTarget(fsPath)); }

bool ReplaceFileContents(const std::string& fsPath, std::string_view bytes) {
    const std::string target = ResolvedTarget(fsPath);
    RemoveStaleTemporariesOf(target);
    std::string temp;
    int fd = CreateLockedTemporary(target, temp);
    if (fd < 0) return false;
    // Private: the settings and playlists name what the user watched. A file that replaces an
    // older one keeps its owner's permissions but none for the group or others.
    struct stat st {};
    mode_t mode = 0600;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 0700;
    ::fchmod(fd, mode);
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // Renamed while still locked: a cleaner that saw the name must not take it in between.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    // The data reached the disk at fsync; a late close error cannot undo a rename already made.
    ::close(fd);
    return ok;
}

bool PathPresent(const std::string& fsPath) {
    struct stat st {};
    return ::lstat(fsPath.c_str(), &st) == 0;
}

MoveAsideResult MoveFileAside(const std::string& fsPath, std::string* keptPath) {
    if (!PathPresent(fsPath)) return MoveAsideResult::NothingThere;
    const std::string kept = fsPath + ".bak";
    if (keptPath) *keptPath = kept;
    return ::rename(fsPath.c_str(), kept.c_str()) == 0 ? MoveAsideResult::Moved : MoveAsideResult::Failed;
}
