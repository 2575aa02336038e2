#include "upgrader/upgrader.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "app/file_path.h"
#include "app/logger.h"
#include "platform/sys/instance_checker.h"

extern char** environ;

namespace upgrader {

bool InitConsoleProgram(std::wstring& programFolder) {
    std::setlocale(LC_ALL, "");
    programFolder = CFilePath(CFilePath::ProgramFolder).Folder();
    return !programFolder.empty();
}

void WaitForPlayerToEnd() {
    while (CInstanceChecker::IsInstanceRunning(kInstanceCheckerName)) {
        timespec ts{0, kPollIntervalMs * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
}

const char* CheckInstaller(const std::string& path, int& fd) {
    fd = -1;
    if (path.empty() || path[0] != '/') return "not an absolute path";
    // O_NOFOLLOW: a symbolic link put in place of the installer is refused, not followed.
    // O_NONBLOCK: opening a planted FIFO cannot hang us.
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ELOOP ? "a symbolic link" : "cannot be opened";
    struct stat st;
    const char* refusal = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = "not a regular file";
    else if (st.st_uid != ::getuid())
        refusal = "not owned by this user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        refusal = "writable by other users";
    if (refusal) {
        ::close(fd);
        fd = -1;
    }
    return refusal;
}

bool RunInstaller(const std::string& path) {
    int fd = -1;
    if (const char* refusal = CheckInstaller(path, fd)) {
        std::fprintf(stderr, "Patchwell: installer not started: %s\n", refusal);
        return false;
    }
    // Made executable through the descriptor that was checked, never through the name again.
    struct stat st;
    if (::fstat(fd, &st) == 0 && !(st.st_mode & S_IXUSR)) ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR);
    ::close(fd);
    // posix_spawn, not posix_spawnp: the path as given, no search, no shell, no arguments.
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return true;
}

int Run(int argc, char** argv) {
    if (argc != 2) return 0;
    // Patchwell keeps no log: the shared logger's sinks stay silent.
    CLogger::Instance().EnableOutput(false);
    std::wstring programFolder;
    if (!InitConsoleProgram(programFolder)) {
        std::fputs("Fatal Error: MFC initialization failed\n", stderr);
        return 1;
    }
    WaitForPlayerToEnd();
    const std::string installer = argv[1];
    if (installer.empty() || !CFilePath(FromFsPath(installer)).Exists()) return 1;
    RunInstaller(installer);  // a failed start still ends with 0
    // The player is not started again; the installer decides what follows (and may have
    // replaced or removed the player program, which is only looked at here).
    (void)CFilePath(programFolder + L"tvx").Exists();
    return 0;
}

}  // namespace upgrader
