#pragma once
// SIGTERM, SIGINT and SIGHUP end the player the way its close button does.
//
// The signal handler only writes the signal number into a pipe (the classic self-pipe: write()
// is async-signal-safe, and errno is preserved); a QSocketNotifier on the pipe's reading end runs
// the close action on the user-interface thread at the next pass of the event loop. A signal that
// arrives before the loop runs waits in the pipe and is handled as soon as the loop starts.
//
// Ownership: one process-wide instance made by the start-up code; the pipe lives for the process
// (the handlers stay installed until exit and must always find a valid descriptor).
// Threads: Install and the notifier on the UI thread; the handler on whatever thread the kernel
// picks.
#include <functional>

class QSocketNotifier;

class CExitSignals {
public:
    // Installs the handlers and the notifier (needs a QCoreApplication). `onSignal` runs on the UI
    // thread once per signal received, with the signal number. False when the pipe or a handler
    // cannot be set up (the default actions then stay).
    static bool Install(std::function<void(int)> onSignal);
    // The signals handled.
    static constexpr int kSignals[] = {15 /*SIGTERM*/, 2 /*SIGINT*/, 1 /*SIGHUP*/};
};
