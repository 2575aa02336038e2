#pragma once
// CAMThread: a worker thread with a synchronous command channel.
//
// One caller at a time sends a command with CallWorker and waits for the worker's Reply. The
// worker reads commands with GetRequest (waits) or CheckRequest (looks without waiting). A
// command stays pending, visible to both, until the worker replies to it; so a loop can notice a
// Stop with CheckRequest, return, and let the outer procedure fetch and answer it.
//
// Threads. Create/Close/CallWorker: any thread that owns the worker (normally the application
// thread). ThreadProc, GetRequest, CheckRequest, Reply: the worker thread only.
//
// Waking. CallWorker never waits on a thread that is gone: when ThreadProc returns (with or
// without replying), a pending CallWorker returns E_FAIL at once. CallWorker on a worker that
// does not exist returns E_FAIL. A worker that never looks at its commands still blocks its
// caller; that is a fault of the worker, and CallWorker logs while it keeps waiting for it.
//
// Idle waits. A worker with nothing to do until some other thread acts (the demux worker while
// its queues are full) waits in WaitForRequestOrWake instead of polling: a command, a Wake from
// any thread, or the time-out ends it. A Wake that comes while the worker is not waiting is kept
// for its next wait, so none is lost between the worker's check and its wait.
//
// Locks. access_ serialises callers (held across the whole CallWorker); mutex_ guards the
// request/reply fields (leaf). The destructor joins the thread: derived classes must make their
// worker leave (Exit) in their own destructor, before their members go.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/graph/graph_types.h"

class CAMThread {
public:
    CAMThread() = default;
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread (false when it already runs or cannot be started).
    bool Create();
    // Sends `request` and waits for the worker's answer.
    DWORD CallWorker(DWORD request);
    // Waits for the thread to end and joins it. Call only after the worker was told to exit.
    void Close();
    bool ThreadExists() const;

    // Worker side.
    DWORD GetRequest();
    bool CheckRequest(DWORD* request);
    void Reply(DWORD result);
    // Returns when a command is pending, Wake was called (since the last wait), or `timeout` has
    // passed; true unless it timed out.
    bool WaitForRequestOrWake(std::chrono::milliseconds timeout);

    // Any thread: ends the worker's current or next WaitForRequestOrWake.
    void Wake();

protected:
    // The worker procedure; its return value is the thread's exit code.
    virtual DWORD ThreadProc() = 0;
    DWORD ExitCode() const { return exit_code_; }

private:
    void Run();

    std::mutex access_;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::thread thread_;
    bool running_ = false;      // ThreadProc has not returned yet
    bool has_request_ = false;  // a request is pending (sent, not yet replied)
    bool has_reply_ = false;
    bool woken_ = false;  // Wake called since the last WaitForRequestOrWake
    DWORD request_ = 0;
    DWORD reply_ = 0;
    DWORD exit_code_ = 0;
};
