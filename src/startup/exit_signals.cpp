#include "startup/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

#include "app/logger.h"

static_assert(CExitSignals::kSignals[0] == SIGTERM && CExitSignals::kSignals[1] == SIGINT &&
              CExitSignals::kSignals[2] == SIGHUP);

namespace {
// Written once by Install before any handler is set, read by the handler: plain ints suffice.
int g_writeFd = -1;
int g_readFd = -1;

extern "C" void OnExitSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // Non-blocking: a full pipe (hundreds of unanswered signals) drops the byte, never blocks.
    ssize_t ignored = ::write(g_writeFd, &byte, 1);
    (void)ignored;
    errno = saved;
}
}  // namespace

bool CExitSignals::Install(std::function<void(int)> onSignal) {
    if (g_readFd < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            Print(LogSite("CExitSignals::Install", LogLevel::Error), "Cannot make the signal pipe: %d", errno);
            return false;
        }
        g_readFd = fds[0];
        g_writeFd = fds[1];
    }
    // Parented to the application object: it goes when the event loop's owner goes.
    auto* notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        unsigned char byte = 0;
        while (::read(g_readFd, &byte, 1) == 1) {
            Print(LogSite("CExitSignals", LogLevel::Info), "Signal %d received: closing", int(byte));
            if (onSignal) onSignal(byte);
        }
    });
    struct sigaction sa {};
    sa.sa_handler = OnExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : kSignals) ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}
