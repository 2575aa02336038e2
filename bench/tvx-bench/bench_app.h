#pragma once
// What the tvx-bench commands that run the player's own engine set up alike: the application
// object with a parent window for the engine window, the engine's log kept off standard output
// (the figures go there alone), and a watchdog thread that is told to stop and joined when the
// command ends, however it ends.
//
// Threads: both objects are made and destroyed on the main thread. The watchdog's body runs on
// its own thread; it polls `finished` and must return soon after it turns true (the destructor
// waits for it).
#include <QApplication>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

namespace tvx_bench {

class CBenchApplication {
public:
    // Make it after the environment (QT_QPA_PLATFORM, SDL_AUDIODRIVER) is as the command wants.
    explicit CBenchApplication(QSize parentSize);
    CBenchApplication(const CBenchApplication&) = delete;
    CBenchApplication& operator=(const CBenchApplication&) = delete;

    QWidget& Parent() { return parent_; }

private:
    // QApplication keeps references to its arguments: they live as long as it does.
    int argc_ = 1;
    char name_[10] = "tvx-bench";
    char* argv_[2] = {name_, nullptr};
    QApplication app_;
    QWidget parent_;
};

class CWatchdogThread {
public:
    using Body = std::function<void(const std::atomic<bool>& finished)>;
    explicit CWatchdogThread(Body body);
    // Sets `finished` and joins the thread.
    ~CWatchdogThread();
    CWatchdogThread(const CWatchdogThread&) = delete;
    CWatchdogThread& operator=(const CWatchdogThread&) = delete;

private:
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace tvx_bench
