#pragma once
// The files a hostile neighbour can put where a media file, a playlist row or a skin image is
// expected, and a way to try a reader on each without letting a hang take the test down with it.
//
// MakeNonRegularFiles makes, in a folder, one of each under a name with the given extension: a
// FIFO nobody writes to (open() blocks without O_NONBLOCK), a folder, a UNIX socket, and a link to
// /dev/zero (a device that never ends). RunInChild runs a reader in a forked child under a
// watchdog: the child's answer, or Hung when it had not ended in time (it is killed then).
// Header-only; used by the pipeline and skin tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

struct NonRegularFile {
    std::string what;
    std::string path;
};

inline std::vector<NonRegularFile> MakeNonRegularFiles(const std::string& folder, const std::string& extension) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    std::vector<NonRegularFile> files;
    const std::string fifo = folder + "/fifo" + extension;
    fs::remove(fifo);
    if (::mkfifo(fifo.c_str(), 0600) == 0) files.push_back({"a FIFO without a writer", fifo});
    const std::string dir = folder + "/folder" + extension;
    fs::create_directories(dir);
    files.push_back({"a folder", dir});
    const std::string socketPath = folder + "/socket" + extension;
    fs::remove(socketPath);
    // A socket's path must fit sun_path (108 bytes), and test folders lie deep: it is bound by its
    // name relative to its folder, from inside that folder.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socketName = "socket" + extension;
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here >= 0 && socketName.size() < sizeof addr.sun_path && ::chdir(folder.c_str()) == 0) {
        std::memcpy(addr.sun_path, socketName.c_str(), socketName.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            files.push_back({"a UNIX socket", socketPath});
        if (fd >= 0) ::close(fd);
        if (::fchdir(here) != 0) files.clear();  // the test then fails on the count
    }
    if (here >= 0) ::close(here);
    const std::string device = folder + "/device" + extension;
    fs::remove(device);
    fs::create_symlink("/dev/zero", device);
    files.push_back({"a link to /dev/zero", device});
    return files;
}

enum class ChildAnswer { True, False, Hung, Crashed };

inline const char* ChildAnswerName(ChildAnswer a) {
    switch (a) {
        case ChildAnswer::True: return "true";
        case ChildAnswer::False: return "false";
        case ChildAnswer::Hung: return "hung (killed by the watchdog)";
        case ChildAnswer::Crashed: return "crashed";
    }
    return "?";
}

// Runs `reader` in a forked child (which only calls it and ends with _exit): its answer, or Hung
// when it has not ended within timeoutMs.
inline ChildAnswer RunInChild(const std::function<bool()>& reader, int timeoutMs = 10000) {
    const pid_t pid = ::fork();
    if (pid < 0) return ChildAnswer::Crashed;
    if (pid == 0) ::_exit(reader() ? 0 : 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) <= 1)
                return WEXITSTATUS(status) == 0 ? ChildAnswer::True : ChildAnswer::False;
            return ChildAnswer::Crashed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return ChildAnswer::Hung;
}

}  // namespace hostile
