/*
 * Carries demuxed packets from the demux worker to the delivery threads, converting their time
 * stamps on the way in and blocking the consumer on the way out. Audio and subtitle packets share
 * one conversion and one Get. The video queue marks unusable stamps with 0 in Put and fills them
 * in again in Get, by spreading pictures evenly between the stamps that were kept. All waiting
 * goes through WaitForPacket, which Abort and Flush can end early. A separate gate delays the
 * audio consumer while the video queue is long.
 */
#include "pipeline/packet_queue.h"

#include <chrono>
#include <thread>

#include "app/logger.h"
#include "app/misc_func.h"
#include "pipeline/playback_info.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace {

// One tick is 100 ns, so with a stream time base of 1/48000 a dts of 48000 becomes 10,000,000.
constexpr AVRational kReferenceTimeBase{1, static_cast<int>(UNITS)};
constexpr std::int64_t kCloseStampLimit = 30000;  // 3 ms: closer stamps are dropped
constexpr int kBlockingLogPolls = 100;

// Time stamps come from the file: arithmetic on them wraps instead of overflowing (a damaged file
// must not be undefined behaviour).
std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic is defined to wrap, whereas signed overflow is not.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t WrapMul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPacketQueue2

CPacketQueue2::CPacketQueue2(CPlaybackInfo* probe, const std::wstring& name)
    : CPacketQueue2(probe, name, CPlaybackInfo::kAudio) {}

CPacketQueue2::CPacketQueue2(CPlaybackInfo* probe, const std::wstring& name, int kind)
    : probe_(probe), name_(name), name_ansi_(ToThreadAnsi(name)), kind_(kind) {}

CPacketQueue2::~CPacketQueue2() {
    Abort();
    Flush();
}

void CPacketQueue2::FreePacket(AVPacket* packet) {
    if (packet) av_packet_unref(packet);
}

// The caller holds lock_. The record is created in place first, so the move has a blank
// destination and the payload is never copied.
void CPacketQueue2::AppendLocked(AVPacket* packet) {
    list_.emplace_back();
    av_packet_move_ref(&list_.back(), packet);
    arrived_.notify_all();
}

void CPacketQueue2::PutConverted(AVPacket* packet) {
    if (!packet) return;
    // Read the stream's time base before taking our lock: the order is probe lock -> queue lock.
    AVRational time_base{};
    if (!probe_ || !probe_->StreamTimeBase(kind_, &time_base)) {
        FreePacket(packet);
        return;
    }
    packet->pts = av_rescale_q(packet->dts, time_base, kReferenceTimeBase);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    AppendLocked(packet);
}

void CPacketQueue2::Put(AVPacket* packet) { PutConverted(packet); }

template <typename Poll>
bool CPacketQueue2::WaitForPacket(std::unique_lock<std::recursive_mutex>& guard, Poll poll) {
    // Cleared on entry, so WasInterrupted describes this wait and not an earlier one.
    interrupted_.store(false);
    // Comparing epochs catches a Flush even when a new packet was queued before the waiter woke;
    // an emptiness test alone would miss it.
    const std::uint64_t epoch = flush_epoch_;
    for (;;) {
        if (aborted_.load() || flush_epoch_ != epoch) {
            interrupted_.store(true);
            return false;
        }
        if (!list_.empty()) return true;
        arrived_.wait_for(guard, std::chrono::milliseconds(1));
        // Going back to the top tests abort and flush before the list, so an aborted queue returns
        // false even with packets in it.
        if (!list_.empty() || aborted_.load() || flush_epoch_ != epoch) continue;
        // An empty poll: the poll hook (a log line) runs without the lock.
        guard.unlock();
        // The single unlock releases the recursive mutex only if the caller holds it exactly once.
        poll();
        guard.lock();
    }
}

bool CPacketQueue2::Get(AVPacket* packet) {
    AVPacket blank{};
    std::unique_lock<std::recursive_mutex> guard(lock_);
    if (!WaitForPacket(guard, [] {}) || list_.empty()) {
        *packet = blank;
        return false;
    }
    *packet = list_.front();  // the record moves to the caller with its payload
    // AVPacket is a plain C struct, so popping the record frees nothing and the copy above becomes
    // the sole owner of the payload.
    list_.pop_front();
    guard.unlock();
    // Runs for the end marker too, since that also frees a place in the queue.
    if (taken_) taken_();
    if (!IsRealPacket(*packet)) {
        Print(LogSite("CPacketQueue2::Get", LogLevel::Info), "%s: EOF!", name_ansi_.c_str());
        *packet = blank;
        return false;
    }
    return true;
}

int CPacketQueue2::Size() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return static_cast<int>(list_.size());
}

bool CPacketQueue2::Peek(AVPacket* packet) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (list_.empty()) return false;
    *packet = list_.front();
    // A non-owning view: freeing it must not touch the queued payload.
    packet->buf = nullptr;
    // The data pointer still refers to the queued payload, so the view must not be used after that
    // payload is freed. An end marker also peeks as true, with null data and size 0.
    packet->side_data = nullptr;
    packet->side_data_elems = 0;
    packet->opaque_ref = nullptr;
    return true;
}

void CPacketQueue2::PutEndOfFile() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    list_.emplace_back();  // every field zero
    arrived_.notify_all();
}

void CPacketQueue2::Flush() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (AVPacket& packet : list_) FreePacket(&packet);
    list_.clear();
    // Changed under the same lock as the list, so a waiter sees both together. The abort flag and
    // the video time-stamp fields stay as they are.
    ++flush_epoch_;
    arrived_.notify_all();
}

// Queued packets stay in place; without a Flush, the consumer goes on with them after Resume.
void CPacketQueue2::Abort() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    aborted_.store(true);
    arrived_.notify_all();
}

void CPacketQueue2::Resume() { aborted_.store(false); }

// ---------------------------------------------------------------------------------------------
// Audio held back behind a video backlog

void CVideoBacklogGate::Wait(CPacketQueue2* audio, CPacketQueueVideo* video) {
    if (!audio || !video) return;
    using Clock = std::chrono::steady_clock;
    int smallest = video->Size();
    // After a stall at 300 packets, calls return at once while the size is 300 or more; at 299 a
    // new wait may begin.
    if (stalled_ && smallest >= stalled_size_) return;  // still stalled: no second wait
    stalled_ = false;
    Clock::time_point progress = Clock::now();
    while (!audio->IsAborted()) {
        const int size = video->Size();
        if (size <= kPackets) return;
        const Clock::time_point now = Clock::now();
        // Only a new low counts as progress: going from 300 to 305 and back to 301 does not
        // restart the stall timer.
        if (size < smallest) {
            smallest = size;
            progress = now;
        } else if (now - progress > kStall) {
            stalled_ = true;
            stalled_size_ = size;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------------------------
// CPacketQueueSubtitle

CPacketQueueSubtitle::CPacketQueueSubtitle(CPlaybackInfo* probe, const std::wstring& name)
    : CPacketQueue2(probe, name, CPlaybackInfo::kSubtitle) {}

void CPacketQueueSubtitle::Put(AVPacket* packet) { PutConverted(packet); }

// ---------------------------------------------------------------------------------------------
// CPacketQueueVideo

CPacketQueueVideo::CPacketQueueVideo(CPlaybackInfo* probe, const std::wstring& name)
    : CPacketQueue2(probe, name, CPlaybackInfo::kVideo) {}

void CPacketQueueVideo::Put(AVPacket* packet) {
    if (!packet) return;
    AVRational time_base{};
    if (!probe_ || !probe_->StreamTimeBase(kind_, &time_base)) {
        FreePacket(packet);
        return;
    }
    const std::int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    const std::int64_t t100 = av_rescale_q(t, time_base, kReferenceTimeBase);
    // Must come before pts is overwritten below, or the packet's own presentation stamp is lost.
    StoreSourcePts(packet);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::int64_t d = WrapSub(t100, last_time_);
    // Updated even when the stamp is dropped, so each packet is compared with its direct
    // predecessor. After 1,000,000, a packet at 1,020,000 is only 20,000 later and gets 0, the
    // mark for "no stamp"; a backward step gets 0 as well.
    last_time_ = t100;
    packet->pts = d > kCloseStampLimit ? t100 : 0;
    AppendLocked(packet);
}

// Divides the time from the last kept stamp to the next queued one by the number of pictures
// between them. It expects the packet being delivered to be popped already: the + 1 stands for it.
// With base 1,000,000, count 0 and queued stamps 0 and 2,000,000, n reaches 3 and the result is
// 333,333. With no stamp queued, the default duration is used.
std::int64_t CPacketQueueVideo::AverageFrameDurationLocked() {
    std::int64_t n = static_cast<std::int64_t>(count_) + 1;
    for (const AVPacket& queued : list_) {
        ++n;
        if (queued.pts != 0) return WrapSub(queued.pts, base_time_) / n;
    }
    return CPlaybackInfo::kDefaultFrameDuration;
}

bool CPacketQueueVideo::Get(AVPacket* packet) {
    AVPacket blank{};
    std::unique_lock<std::recursive_mutex> guard(lock_);
    int empty_polls = 0;
    auto poll = [this, &empty_polls] {
        if (++empty_polls > kBlockingLogPolls) {
            Print(LogSite("CPacketQueueVideo::Get", LogLevel::Info), "%s: Queue blocking...", name_ansi_.c_str());
            empty_polls = 0;
        }
    };
    if (!WaitForPacket(guard, poll) || list_.empty()) {
        *packet = blank;
        return false;
    }
    *packet = list_.front();
    list_.pop_front();
    if (!IsRealPacket(*packet)) {
        guard.unlock();
        if (taken_) taken_();
        Print(LogSite("CPacketQueueVideo::Get", LogLevel::Info), "%s: EOF!!", name_ansi_.c_str());
        *packet = blank;
        return false;
    }
    const std::int64_t average = AverageFrameDurationLocked();
    if (packet->pts != 0) {
        base_time_ = packet->pts;
        count_ = 0;
    } else {
        // Continuing that example, this packet gets 1,333,333; the next one, with count 1, gets
        // 1,666,666, just short of the stamp at 2,000,000.
        packet->pts = WrapAdd(base_time_, WrapMul(static_cast<std::int64_t>(count_) + 1, average));
        ++count_;
    }
    guard.unlock();
    if (taken_) taken_();
    return true;
}

// With the last time back at 0, the next packet keeps its stamp only if it lies more than 30,000
// units above zero.
void CPacketQueueVideo::ResetTimestamps() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    last_time_ = 0;
    base_time_ = 0;
    count_ = 0;
}

std::int64_t CPacketQueueVideo::RestampBackward() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (list_.empty()) return 0;
    const std::int64_t newest = list_.back().pts;
    std::int64_t places = 0;
    // Three packets ending at 1,000,000 become 333,334, 666,667 and 1,000,000. The fields used by
    // Put and Get are not changed here.
    for (auto it = list_.rbegin(); it != list_.rend(); ++it, ++places)
        it->pts = WrapSub(newest, WrapMul(places, CPlaybackInfo::kDefaultFrameDuration));
    return list_.front().pts;
}

std::int64_t CPacketQueueVideo::LastTime() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return last_time_;
}

std::int64_t CPacketQueueVideo::BaseTime() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return base_time_;
}

int CPacketQueueVideo::Count() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return count_;
}
