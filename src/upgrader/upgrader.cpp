#include "upgrader/upgrader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/regular_file.h"
#include "platform/net/signature_check.h"
#include "platform/sys/instance_checker.h"

extern char** environ;

// Build setting (see src/upgrader/CMakeLists.txt).
#ifndef TVX_UPDATE_PUBLIC_KEY_DEFAULT
#define TVX_UPDATE_PUBLIC_KEY_DEFAULT ""
#endif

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

std::wstring PublicKeySetting() {
    const char* value = std::getenv("TVX_UPDATE_PUBLIC_KEY");
    return FromFsPath(value ? value : TVX_UPDATE_PUBLIC_KEY_DEFAULT);
}

const char* CheckSignature(const std::string& path, int fd, const std::wstring& publicKeyFile) {
    if (publicKeyFile.empty()) return nullptr;  // no key: the checks of CheckInstaller only
    tvx::net::CEd25519PublicKey key;
    if (!key.LoadPemFile(publicKeyFile)) return "the update key cannot be read";
    std::string signature;
    if (ReadRegularFile(path + ".sig", tvx::net::kEd25519SignatureBytes, signature) != RegularFileResult::Ok ||
        signature.size() != tvx::net::kEd25519SignatureBytes)
        return "no signature beside it";
    struct stat st;
    if (::fstat(fd, &st) != 0) return "cannot be read";
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!key.VerifyInstaller(FromFsPath(name), fd, st.st_size, signature)) return "its signature does not match";
    return nullptr;
}

bool StartCheckedInstaller(int fd, const std::string& path) {
    // Made executable through the descriptor that was checked, never through the name again.
    struct stat st;
    if (::fstat(fd, &st) == 0 && !(st.st_mode & S_IXUSR)) ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The checked file itself runs, whatever the name points to by now. A script's
        // interpreter reads it through /dev/fd/<fd>, so the descriptor must cross the exec.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        ::fexecve(fd, argv, environ);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // 127 from the child itself: the exec failed (a file that is no program); nothing ran.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

bool RunInstaller(const std::string& path) {
    int fd = -1;
    const char* refusal = CheckInstaller(path, fd);
    if (!refusal) refusal = CheckSignature(path, fd, PublicKeySetting());
    if (refusal) {
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "Patchwell: installer not started: %s\n", refusal);
        return false;
    }
    const bool started = StartCheckedInstaller(fd, path);
    ::close(fd);
    return started;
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
