// A stand-in player for the guard tests.
//   guard_helper hold <marker>   takes the guard, appends "ready <pid>" to <marker>, then appends
//                                "activate" for every activation request; runs until killed.
//   guard_helper second          a second start: exit 3 when a running player was found and asked
//                                to come forward, 5 when it was found but could not be asked, 0
//                                when no player runs (nothing is taken then).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/instance_checker.h"

namespace {
std::string g_marker;

void Append(const std::string& line) {
    int fd = ::open(g_marker.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t n = ::write(fd, text.data(), text.size());
    (void)n;
    ::close(fd);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        g_marker = argv[2];
        CInstanceGuardHolder holder;
        CInstanceChecker checker;
        if (checker.FindRunningInstance(kInstanceCheckerName)) return 3;
        if (!checker.RegisterFirstInstance(kInstanceCheckerName)) return 4;
        CInstanceChecker::SetActivationHandler([] { Append("activate"); });
        Append("ready " + std::to_string(::getpid()));
        for (;;) ::pause();
    }
    if (argc == 2 && std::strcmp(argv[1], "second") == 0) {
        CInstanceChecker checker;
        if (!checker.FindRunningInstance(kInstanceCheckerName)) return 0;
        return checker.ActivateRunningInstance() > 0 ? 3 : 5;
    }
    std::fprintf(stderr, "usage: guard_helper hold <marker> | second\n");
    return 2;
}
