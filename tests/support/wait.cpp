/*
 * Polls in short steps until a condition or a deadline ends the loop, pumping Qt events between
 * checks.
 */
#include "support/wait.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <thread>

namespace {

void PollStep() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application, or on another thread, the step is just the sleep.
    if (app && app->thread() == QThread::currentThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // Checks once more, as the condition may have come true since the loop's test.
        if (std::chrono::steady_clock::now() > deadline) return done();
        PollStep();
    }
    return true;
}

void SpinFor(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) PollStep();
}
