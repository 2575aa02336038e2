#include "app/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// 0666 less the process's umask, read without changing it (umask() would change it for every
// thread for a moment).
mode_t NewFileMode() {
    mode_t mask = 022;
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n > 0) {
            buf[n] = 0;
            if (const char* p = std::strstr(buf, "Umask:")) mask = static_cast<mode_t>(std::strtoul(p + 6, nullptr, 8));
        }
    }
    return 0666 & ~mask;
}

}  // namespace

bool ReplaceFileContents(const std::string& fsPath, std::string_view bytes) {
    std::string target = fsPath;
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    std::string temp = target + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    mode_t mode = NewFileMode();
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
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
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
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
