#include "upgrader/upgrader.h"

#include <errno.h>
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
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
}

bool RunInstaller(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IXUSR))
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
