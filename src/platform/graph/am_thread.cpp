/*
 * Runs a worker thread and hands commands to it one at a time. CallWorker stores a command under
 * mutex_ and sleeps on cond_; the worker picks it up through GetRequest or CheckRequest, and Reply
 * stores the result and wakes the caller. Run wraps ThreadProc and clears running_ when it
 * returns, which also frees a caller still waiting. The waits share one condition variable, so
 * each of them tests its own flags after waking.
 */
#include "platform/graph/am_thread.h"

#include <chrono>

#include "app/logger.h"

CAMThread::~CAMThread() { Close(); }

bool CAMThread::Create() {
    std::lock_guard<std::mutex> access(access_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ || thread_.joinable()) {
        if (running_) return false;
        // A previous thread has ended but was never joined.
        thread_.join();
    }
    has_request_ = has_reply_ = false;
    running_ = true;
    try {
        thread_ = std::thread(&CAMThread::Run, this);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

void CAMThread::Run() {
    const DWORD code = ThreadProc();
    std::lock_guard<std::mutex> lock(mutex_);
    exit_code_ = code;
    running_ = false;
    has_request_ = false;
    cond_.notify_all();
}

DWORD CAMThread::CallWorker(DWORD request) {
    std::lock_guard<std::mutex> access(access_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_) return static_cast<DWORD>(E_FAIL);
    request_ = request;
    has_request_ = true;
    has_reply_ = false;
    cond_.notify_all();
    int waited_seconds = 0;
    while (!has_reply_ && running_) {
        if (cond_.wait_for(lock, std::chrono::seconds(5)) == std::cv_status::timeout && !has_reply_ && running_) {
            waited_seconds += 5;
            Print(LogSite("CAMThread::CallWorker", LogLevel::Error),
                  "Worker has not answered command %u for %d s; still waiting.", request, waited_seconds);
        }
    }
    // has_reply_ decides here, not running_: a worker that replies and then ends at once still
    // delivers its answer.
    if (!has_reply_) return static_cast<DWORD>(E_FAIL);  // the thread ended without answering
    has_reply_ = false;
    return reply_;
}

void CAMThread::Close() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        t = std::move(thread_);
    }
    // The join happens with mutex_ released, because Run needs that mutex to record the end of the
    // thread; joining under it could wait forever.
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // closing from the worker itself: it ends on its own
        else
            t.join();
    }
}

bool CAMThread::ThreadExists() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || thread_.joinable();
}

DWORD CAMThread::GetRequest() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The request stays set until Reply, so a second GetRequest before the Reply returns the same
    // command.
    cond_.wait(lock, [this] { return has_request_; });
    return request_;
}

bool CAMThread::CheckRequest(DWORD* request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_request_) return false;
    if (request) *request = request_;
    return true;
}

void CAMThread::Reply(DWORD result) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = result;
    has_request_ = false;
    has_reply_ = true;
    cond_.notify_all();
}

bool CAMThread::WaitForRequestOrWake(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ended = cond_.wait_for(lock, timeout, [this] { return has_request_ || woken_; });
    // Cleared also when a command ended the wait, so a Wake that came together with it does not
    // end the next wait.
    woken_ = false;
    return ended;
}

void CAMThread::Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cond_.notify_all();
}
