#include "app/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Report(RegularFileResult value, RegularFileResult* result, std::string* why, const char* text) {
    if (result) *result = value;
    if (why) *why = text;
}

}  // namespace

int OpenRegularFileForReading(const std::string& fsPath, RegularFileResult* result, std::string* why) {
    const int fd = ::open(fsPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            Report(RegularFileResult::NotFound, result, why, "no such file");
        else if (err == ENXIO)  // a socket or a device without a driver
            Report(RegularFileResult::NotRegular, result, why, "not a regular file");
        else
            Report(RegularFileResult::Failed, result, why, std::strerror(err));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Report(RegularFileResult::Failed, result, why, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Report(RegularFileResult::NotRegular, result, why,
               S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file");
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never block in the FIFO sense; clearing the flag keeps the
    // descriptor ordinary for code (FFmpeg, libass) that does not expect EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    Report(RegularFileResult::Ok, result, why, "");
    return fd;
}

RegularFileResult ReadRegularFile(const std::string& fsPath, std::size_t maxBytes, std::string& out,
                                  std::string* why) {
    out.clear();
    RegularFileResult result = RegularFileResult::Failed;
    const int fd = OpenRegularFileForReading(fsPath, &result, why);
    if (fd < 0) return result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        Report(RegularFileResult::TooLarge, &result, why, "file too large");
        return result;
    }
    // The size is a hint only: the file may grow or shrink while it is read, so the cap is
    // enforced on what is actually read.
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            out.clear();
            out.shrink_to_fit();
            Report(RegularFileResult::Failed, &result, why, std::strerror(err));
            return result;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            out.shrink_to_fit();
            Report(RegularFileResult::TooLarge, &result, why, "file too large");
            return result;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    Report(RegularFileResult::Ok, &result, why, "");
    return result;
}

bool IsRegularFile(const std::string& fsPath) {
    struct stat st {};
    return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
