// SIGTERM, SIGINT and SIGHUP reach the user-interface thread as the close action, once each.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <thread>
#include <vector>

#include "startup/exit_signals.h"
#include "support/wait.h"

namespace {

TEST(ExitSignals, EachSignalRunsTheActionOnTheUiThread) {
    int argc = 1;
    char name[] = "exit-signals-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<int> seen;
    std::vector<bool> onUiThread;
    ASSERT_TRUE(CExitSignals::Install([&](int sig) {
        seen.push_back(sig);
        onUiThread.push_back(QThread::currentThread() == app.thread());
    }));
    // Nothing runs inside the handler itself: the action waits for the event loop.
    ::raise(SIGTERM);
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 1; }, 20000));
    // From another thread, as a kill from outside may land on any thread.
    std::thread([] { ::kill(::getpid(), SIGINT); }).join();
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 2; }, 20000));
    ::raise(SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 3; }, 20000));
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    EXPECT_EQ(onUiThread, (std::vector<bool>{true, true, true}));
}

}  // namespace
