/*
 * One seek at a time is handed to a worker thread, and its outcome is kept until the caller
 * collects it. Start fills the job fields and sets busy_; Loop seeks with the lock released, then
 * stores the result and clears busy_ in one locked step. The single condition variable serves both
 * the worker waiting for a job and callers waiting for idleness, hence notify_all throughout.
 */
#include "playback/seek_runner.h"

#include <QCoreApplication>
#include <QEvent>

#include "app/logger.h"

bool CSeekRunner::Start(std::shared_ptr<IMediaSeeking> seeking, REFERENCE_TIME target, unsigned serial) {
    if (!seeking) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_ || busy_) return false;
    // The thread is made before busy_ is set: if its creation throws, the runner is not left busy
    // with no one to clear it. Loop blocks on the mutex until Start returns.
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    busy_ = true;
    job_ = std::move(seeking);
    jobTarget_ = target;
    jobSerial_ = serial;
    cond_.notify_all();
    return true;
}

bool CSeekRunner::Busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

void CSeekRunner::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return !busy_; });
}

std::optional<CSeekRunner::Result> CSeekRunner::TakeResult() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Result> taken;
    taken.swap(result_);
    return taken;
}

void CSeekRunner::SetReplyTarget(QObject* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyTarget_ = target;
}

void CSeekRunner::Shutdown() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // An accepted seek is finished first. The lock is held from here until quit_ is set, so no
        // Start can slip in between.
        cond_.wait(lock, [this] { return !busy_; });
        quit_ = true;
        cond_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void CSeekRunner::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cond_.wait(lock, [this] { return quit_ || job_; });
        if (!job_) return;  // quit with nothing to do
        std::shared_ptr<IMediaSeeking> seeking = std::move(job_);
        job_.reset();
        const REFERENCE_TIME target = jobTarget_;
        const unsigned serial = jobSerial_;
        lock.unlock();
        HRESULT hr = E_FAIL;
        try {
            // SetPositions gets a pointer to a copy, so target stays intact for the log and the
            // result.
            LONGLONG current = target;
            hr = seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        } catch (...) {
            Print(LogSite("CSeekRunner::Loop", LogLevel::Error), "The graph's seek to %lld threw",
                  static_cast<long long>(target));
        }
        if (FAILED(hr))
            Print(LogSite("CSeekRunner::Loop", LogLevel::Info), "Could not seek to desired position: %lld",
                  static_cast<long long>(target));
        // The reference is dropped before idleness is announced, so after WaitIdle the runner no
        // longer holds the graph's interface.
        seeking.reset();
        lock.lock();
        result_ = Result{serial, target, hr};
        busy_ = false;
        cond_.notify_all();
        if (replyTarget_)
            QCoreApplication::postEvent(replyTarget_, new QEvent(static_cast<QEvent::Type>(kSeekDoneMessage)));
    }
}
