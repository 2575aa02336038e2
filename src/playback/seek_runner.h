#pragma once
// CSeekRunner: carries out the engine's seeks on a thread of its own, so the user-interface
// thread never waits for the disk part of a seek (the demuxer seek and the queue refill, which
// the source filter hands to its demux worker) nor for the graph lock the seek holds meanwhile.
//
// One seek at a time: the engine starts one only when none runs (the playback controller merges
// the requests that arrive meanwhile into the next one). When a seek has been carried out its
// result waits here and one posted event (kSeekDoneMessage) goes to the reply target, on whose
// thread the engine takes the result.
//
// Ownership: a member of CEngineDS. The thread is made at the first seek and joined by Shutdown
// (or the destructor). A running seek holds a reference to the graph's seeking interface, so
// the graph outlives it.
// Threads: Start, Busy, WaitIdle, TakeResult, SetReplyTarget, Shutdown: the engine's thread
// (user interface); the seek itself: the runner's thread.
// Locks: mutex_ (a leaf apart from the posting of the reply, which Qt's event queue takes; the
// reply target is cleared under it, so no event is posted to a window being destroyed).
#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/graph/source_seeking.h"
#include "platform/hresult.h"

class CSeekRunner {
public:
    static constexpr int kSeekDoneMessage = 32779;  // WM_APP + 11

    struct Result {
        unsigned serial = 0;
        REFERENCE_TIME target = 0;
        HRESULT hr = S_OK;
    };

    CSeekRunner() = default;
    ~CSeekRunner() { Shutdown(); }
    CSeekRunner(const CSeekRunner&) = delete;
    CSeekRunner& operator=(const CSeekRunner&) = delete;

    // Starts seeking `seeking` to `target` (absolute). False when a seek runs or after Shutdown.
    bool Start(std::shared_ptr<IMediaSeeking> seeking, REFERENCE_TIME target, unsigned serial);
    // True from Start until the seek has been carried out.
    bool Busy();
    // Returns once no seek runs.
    void WaitIdle();
    // The result of the last seek carried out, once.
    std::optional<Result> TakeResult();
    // Where the done event goes (null: nowhere). Cleared before the target is destroyed.
    void SetReplyTarget(QObject* target);
    // Waits for a running seek and ends the thread.
    void Shutdown();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable cond_;
    std::thread thread_;
    bool quit_ = false;
    bool busy_ = false;
    std::shared_ptr<IMediaSeeking> job_;  // set while a seek waits for the thread
    REFERENCE_TIME jobTarget_ = 0;
    unsigned jobSerial_ = 0;
    std::optional<Result> result_;
    QObject* replyTarget_ = nullptr;
};
