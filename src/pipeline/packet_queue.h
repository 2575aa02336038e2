#pragma once
// Packet queues: the only data the demux worker shares with the pins' delivery threads.
//
// CPacketQueue2 (audio, name "A"), CPacketQueueVideo ("V"), CPacketQueueSubtitle ("S"): FIFOs of
// FFmpeg packet records held by value. On the way in each queue rewrites the packet's pts into
// 100-ns units (the video queue also drops stamps that are too close, see Put); on the way out a
// consumer may block until a packet arrives. A packet with every field zero is the end marker.
//
// Ownership: the source filter creates one queue per present stream kind and deletes it; the
// destructor flushes. A packet's payload belongs to the queue while queued and to the consumer
// after Get; the consumer hands it back to FreePacket. Put MOVES the caller's packet into the
// queue (av_packet_move_ref): the caller's record is blank afterwards, whether or not the packet
// was queued (a dropped packet is freed).
//
// Threads: producers are the demux worker and, during a seek, the application thread. Consumers:
// the video delivery thread (video and subtitle queue), the audio delivery thread (audio queue).
// Size/Peek from any thread.
//
// Lock: one std::recursive_mutex per queue guards the list and the video queue's time-stamp
// fields. No operation holds two queue locks. The queue never calls into the probe while holding
// its lock (Put reads the probe's stream index and time base first), so the order is always
// probe lock -> queue lock; a decoder may peek a queue while holding the probe's lock.
//
// Waiting: Get waits without holding the lock, in polls of at most 1 ms on a condition variable
// (a Put ends the wait at once). A wait on the queue alone has no time-out; so that no thread can
// hang a seek, a stop or the program's end, a wait also ends (Get returns false, no packet, no log)
//   - while the queue is aborted: Abort() makes every current and later Get return false at once
//     until Resume(). A pin (or the filter) calls Abort() on the queues its delivery thread reads
//     BEFORE it stops that thread (BeginSeek, filter Stop, destruction) and Resume() before the
//     thread runs again; WasInterrupted() then tells such a false from the end marker;
//   - when Flush() runs while a Get is waiting (the waiter is woken and returns false);
//   - the destructor aborts, but a queue must not be deleted while a thread is still inside Get:
//     shutdown order is Abort, stop/join the consumer, then delete.
//
// Storage: the list is a std::deque of records, so appending and taking never move a queued
// payload. Peek hands out a non-owning copy: its buf and side data are cleared, so FreePacket on a
// peeked record frees nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <mutex>
#include <string>

#include "platform/hresult.h"

extern "C" {
#include <libavcodec/packet.h>
}

class CPlaybackInfo;

class CPacketQueue2 {
public:
    // probe: not owned, must outlive the queue. name: "A", "V" or "S" in log lines.
    CPacketQueue2(CPlaybackInfo* probe, const std::wstring& name);
    virtual ~CPacketQueue2();
    CPacketQueue2(const CPacketQueue2&) = delete;
    CPacketQueue2& operator=(const CPacketQueue2&) = delete;

    // Converts the time stamp (pts := dts in 100-ns units) and appends; drops (frees) the packet
    // when the probe has no valid audio stream. Takes ownership of the payload.
    virtual void Put(AVPacket* packet);
    // Waits for a packet and moves the oldest into `packet`. True for a real packet; false for the
    // end marker (consumed, logged once) and for an aborted or interrupted wait (see above).
    virtual bool Get(AVPacket* packet);
    // Video only: forgets last time, base time and count.
    virtual void ResetTimestamps() {}

    int Size();                                // queued records, end marker included
    bool Peek(AVPacket* packet);               // false when empty; else a non-owning copy of the oldest
    void PutEndOfFile();                       // appends the end marker
    void Flush();                              // frees every queued payload, empties the list, wakes a waiter
    static void FreePacket(AVPacket* packet);  // frees the payload when there is one

    // Wake-up mechanism (see header comment). Any thread.
    void Abort();
    void Resume();
    bool IsAborted() const { return aborted_.load(); }

    // Called on the consumer's thread, without the queue's lock, each time Get has taken a record
    // from the queue: the demux worker waits for it while the queues are full (instead of polling
    // their sizes every millisecond). Set once, before any thread uses the queue.
    void SetTakenCallback(std::function<void()> callback) { taken_ = std::move(callback); }
    // True when the consumer's last Get returned false because of Abort or Flush, not because of
    // the end marker. Read by the consumer thread after a false Get.
    bool WasInterrupted() const { return interrupted_.load(); }

    const std::wstring& Name() const { return name_; }

    // True when the record is a real packet (data or size set), false for the end marker.
    static bool IsRealPacket(const AVPacket& packet) { return packet.data != nullptr || packet.size != 0; }

    // The video queue rewrites pts for its own stamping; the packet's own presentation stamp (in
    // the stream's time base, AV_NOPTS_VALUE when it has none) travels in the packet's user field
    // `opaque`, so the video decoder can hand FFmpeg the stamps it reorders pictures by.
    static void StoreSourcePts(AVPacket* packet) {
        packet->opaque = reinterpret_cast<void*>(static_cast<std::intptr_t>(packet->pts));
    }
    static std::int64_t SourcePts(const AVPacket& packet) {
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(packet.opaque));
    }
    static_assert(sizeof(std::intptr_t) >= sizeof(std::int64_t), "opaque must hold a time stamp");

protected:
    // Stream kind whose index and time base this queue uses (1 audio, 0 video, 3 subtitle).
    explicit CPacketQueue2(CPlaybackInfo* probe, const std::wstring& name, int kind);
    // Put for the audio and subtitle queues: pts := converted dts.
    void PutConverted(AVPacket* packet);
    // Waits until the list is non-empty; returns with `guard` locked. False when the wait was
    // aborted or interrupted. `poll` is called after each empty poll (video: "Queue blocking...").
    template <typename Poll>
    bool WaitForPacket(std::unique_lock<std::recursive_mutex>& guard, Poll poll);
    void AppendLocked(AVPacket* packet);  // moves into the list

    CPlaybackInfo* probe_;
    std::wstring name_;
    std::string name_ansi_;
    int kind_;
    std::deque<AVPacket> list_;  // oldest first; guarded by lock_
    std::recursive_mutex lock_;
    std::condition_variable_any arrived_;  // signalled by Put, Flush, Abort
    std::uint64_t flush_epoch_ = 0;        // guarded by lock_; bumped by Flush
    std::atomic<bool> aborted_{false};
    std::atomic<bool> interrupted_{false};
    std::function<void()> taken_;  // fixed before use (SetTakenCallback)
};

class CPacketQueueVideo : public CPacketQueue2 {
public:
    CPacketQueueVideo(CPlaybackInfo* probe, const std::wstring& name);

    // t := dts (pts when dts is unset), converted; pts := t when t - last time > 3 ms, else 0.
    void Put(AVPacket* packet) override;
    // As the base; a packet without a time stamp gets base time + (count + 1) x the average frame
    // duration of the queued packets. Logs "%s: Queue blocking..." every 101 empty polls.
    bool Get(AVPacket* packet) override;
    void ResetTimestamps() override;

    // Rewrites the queued stamps counting back from the newest by 333,333 each; returns the
    // oldest's new time stamp (0 on an empty queue). Called by the filter's seek.
    std::int64_t RestampBackward();

    // Exposed for tests and the filter (lock taken inside).
    std::int64_t LastTime();
    std::int64_t BaseTime();
    int Count();

private:
    std::int64_t AverageFrameDurationLocked();

    std::int64_t last_time_ = 0;  // guarded by lock_
    std::int64_t base_time_ = 0;  // guarded by lock_
    int count_ = 0;               // guarded by lock_
};

class CPacketQueueSubtitle : public CPacketQueue2 {
public:
    CPacketQueueSubtitle(CPlaybackInfo* probe, const std::wstring& name);
    // As the audio queue, with the probe's subtitle stream.
    void Put(AVPacket* packet) override;
};

// The audio decoder's hold-back behind a video backlog. While the video queue holds more than
// kPackets the video decodes slower than the file is read, and the audio waits so that the video
// can catch up with the clock. The wait ends when the backlog falls to the limit, when the audio
// queue is aborted (a stop or seek), or when the video queue has not shrunk for kStall: a video
// that is not consumed at all (its renderer waits for a clock that only the audio can start, as
// when the audio begins seconds after the video, or no one reads it) must not hold the audio back.
// Once stalled, the gate stays open until the video queue shrinks again, so a stalled video costs
// one wait, not one per audio packet. It never ends the audio.
// Thread: the audio delivery thread (one per gate); Reset while that thread is stopped.
class CVideoBacklogGate {
public:
    static constexpr int kPackets = 260;
    static constexpr std::chrono::milliseconds kStall{500};

    // Returns when the audio may take its next packet (see above).
    void Wait(CPacketQueue2* audio, CPacketQueueVideo* video);
    void Reset() { stalled_ = false; }

private:
    bool stalled_ = false;
    int stalled_size_ = 0;  // video queue size when the gate last opened on a stall
};
