/*
 * Checks the packet queues between the demux worker and the consumers: time stamps, end marker,
 * flush and abort, payload ownership and locking. Put converts a packet's stream time to 100-ns
 * units using the probe's time base and takes over the payload, and Get hands out the oldest
 * record or waits for one. The video queue also drops stamps that are too close together and fills
 * the gaps on the way out. False from Get means either the end marker or an interruption, and
 * WasInterrupted tells which. A packet that Get returned belongs to the caller, who releases it
 * with FreePacket.
 */
#include "pipeline/packet_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/probe_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

using probe_test::Fixture;
using probe_test::MakePacket;

namespace {

// h264_aac.mkv: Matroska, every stream in milliseconds (time base 1/1000); video 0, audio 1,
// subtitles 2.
class PacketQueueTest : public ::testing::Test {
protected:
    // The expected stamps below are milliseconds times 10,000, which holds only for a 1/1000 time
    // base, so it is asserted first. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
        AVRational tb{};
        ASSERT_TRUE(probe.StreamTimeBase(CPlaybackInfo::kVideo, &tb));
        ASSERT_EQ(tb.num, 1);
        ASSERT_EQ(tb.den, 1000);
    }
    // The queues are given this object's address and are locals of the test bodies, so they are
    // destroyed before it.
    CPlaybackInfo probe;
};

// Waits (generously) for a condition.
template <typename F>
bool WaitFor(F condition, int seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, because the condition may have become true during the final sleep.
    return condition();
}

// A dts or pts the packet doesn't have. It differs from 0, which is a real time in a packet but
// means "no stamp" on a queued video packet.
constexpr std::int64_t kNone = AV_NOPTS_VALUE;

// Unstamped packets are spread evenly between their stamped neighbours. In the third case 1001 to
// 1003 ms lie within 3 ms of 1000 and enter as 0; the gap from 10,000,000 to 12,000,000 is then
// cut into four steps of 500,000. In the fourth, 16 is earlier than 17 and loses its stamp, so it
// comes out halfway between 170,000 and 500,000, at 335,000. With no later stamp to aim at, the
// lone packet gets 333,333, a thirtieth of a second.
TEST_F(PacketQueueTest, VideoTimeStampTable) {
    const struct {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> in;  // (dts, pts) in ms
        std::vector<std::int64_t> queued;                       // pts as it enters, 100 ns
        std::vector<std::int64_t> out;                          // pts as Get hands it out
    } cases[] = {
        {"0 40 40 80 after a reset",
         {{0, kNone}, {40, kNone}, {40, kNone}, {80, kNone}},
         {0, 400000, 0, 800000},
         {200000, 400000, 600000, 800000}},
        {"a lone unstamped packet", {{0, kNone}}, {0}, {333333}},
        {"three unstamped between 1.0 s and 1.2 s",
         {{1000, kNone}, {1001, kNone}, {1002, kNone}, {1003, kNone}, {1200, kNone}},
         {10000000, 0, 0, 0, 12000000},
         {10000000, 10500000, 11000000, 11500000, 12000000}},
        {"3 ms or less, or earlier, loses its stamp",
         {{10, kNone}, {13, kNone}, {17, kNone}, {16, kNone}, {50, kNone}},
         {100000, 0, 170000, 0, 500000},
         {100000, 135000, 170000, 335000, 500000}},
        {"pts stands in for a missing dts", {{kNone, 500}, {kNone, 540}}, {5000000, 5400000}, {5000000, 5400000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPacketQueueVideo queue(&probe, L"V");
        queue.ResetTimestamps();
        // The whole list goes in before the first Get, so the later stamps that the filling needs
        // are already queued.
        for (const auto& [dts, pts] : c.in) {
            AVPacket p = MakePacket(dts, 8, pts);
            queue.Put(&p);
            EXPECT_EQ(p.data, nullptr);  // moved into the queue
        }
        ASSERT_EQ(queue.Size(), static_cast<int>(c.in.size()));
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            AVPacket head{};
            // Peek shows the stamp as it was stored, before Get fills it in, so one pass checks
            // both columns of the table.
            ASSERT_TRUE(queue.Peek(&head));
            EXPECT_EQ(head.pts, c.queued[i]) << "entry " << i;
            AVPacket p{};
            ASSERT_TRUE(queue.Get(&p));
            EXPECT_EQ(p.pts, c.out[i]) << "packet " << i;
            EXPECT_NE(p.data, nullptr);
            CPacketQueue2::FreePacket(&p);
        }
        EXPECT_EQ(queue.Size(), 0);
    }
}

// The last and base times are what new packets are compared with and gaps are filled from. If they
// survived a seek back, say from 500 ms to 0, the earlier packets would lose their stamps.
TEST_F(PacketQueueTest, ResetForgetsTheVideoHistory) {
    CPacketQueueVideo queue(&probe, L"V");
    AVPacket p = MakePacket(500);
    queue.Put(&p);
    AVPacket out{};
    ASSERT_TRUE(queue.Get(&out));
    CPacketQueue2::FreePacket(&out);
    EXPECT_EQ(queue.LastTime(), 5000000);
    EXPECT_EQ(queue.BaseTime(), 5000000);
    queue.ResetTimestamps();
    EXPECT_EQ(queue.LastTime(), 0);
    EXPECT_EQ(queue.BaseTime(), 0);
    EXPECT_EQ(queue.Count(), 0);
    // After the reset a packet at time 0 enters unstamped again.
    p = MakePacket(0);
    queue.Put(&p);
    AVPacket head{};
    ASSERT_TRUE(queue.Peek(&head));
    EXPECT_EQ(head.pts, 0);
}

// These queues take the dts and ignore the pts: dts 21 with pts 7 gives 210,000. They have no
// closeness rule either, so 0 is an ordinary time here.
TEST_F(PacketQueueTest, AudioAndSubtitleQueuesStampTheDecodingTime) {
    CPacketQueue2 audio(&probe, L"A");
    CPacketQueueSubtitle subtitle(&probe, L"S");
    // Computed with the same rescaling instead of written as a number, because the no-time-stamp
    // value is not a time and its converted form has no meaning of its own.
    const std::int64_t none_converted = av_rescale_q(AV_NOPTS_VALUE, AVRational{1, 1000}, AVRational{1, 10000000});
    const struct {
        std::int64_t dts, pts, expected;
    } cases[] = {
        {21, 7, 210000},
        {0, 0, 0},
        {1001, 1001, 10010000},
        {kNone, 500, none_converted},  // no dts: the converted no-time-stamp value stays
    };
    for (CPacketQueue2* queue : {&audio, static_cast<CPacketQueue2*>(&subtitle)}) {
        for (const auto& c : cases) {
            AVPacket p = MakePacket(c.dts, 4, c.pts);
            queue->Put(&p);
            AVPacket out{};
            ASSERT_TRUE(queue->Get(&out));
            EXPECT_EQ(out.pts, c.expected) << queue->Name().size() << " dts " << c.dts;
            CPacketQueue2::FreePacket(&out);
        }
    }
}

// Without a stream there is no time base to convert with. Put still takes ownership, so the caller
// has nothing to free even when the packet is dropped.
TEST(PacketQueue, PutWithoutAStreamOfThatKindDropsThePacket) {
    CPlaybackInfo audio_only;
    ASSERT_EQ(audio_only.ParseMediaContext(Fixture("audio.mp3")), S_OK);
    CPlaybackInfo nothing;  // never parsed
    CPacketQueueVideo video(&audio_only, L"V");
    CPacketQueueSubtitle subtitle(&audio_only, L"S");
    CPacketQueue2 audio(&nothing, L"A");
    for (CPacketQueue2* queue : {static_cast<CPacketQueue2*>(&video), static_cast<CPacketQueue2*>(&subtitle), &audio}) {
        AVPacket p = MakePacket(40);
        queue->Put(&p);
        EXPECT_EQ(queue->Size(), 0);
        EXPECT_EQ(p.data, nullptr);  // freed (a leak would show under the sanitizer)
        EXPECT_EQ(p.buf, nullptr);
    }
}

TEST_F(PacketQueueTest, EndMarkerIsTakenOnceAndLoggedOnce) {
    // The two classes word the line differently, with one exclamation mark or two, so the exact
    // text also shows which Get ran.
    const struct {
        bool video;
        const char* line;
    } cases[] = {
        {false, "info: CPacketQueue2::Get: A: EOF!\n"},
        {true, "info: CPacketQueueVideo::Get: V: EOF!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        std::unique_ptr<CPacketQueue2> queue;
        if (c.video)
            queue = std::make_unique<CPacketQueueVideo>(&probe, L"V");
        else
            queue = std::make_unique<CPacketQueue2>(&probe, L"A");
        AVPacket p = MakePacket(40);
        queue->Put(&p);
        queue->PutEndOfFile();
        EXPECT_EQ(queue->Size(), 2);  // the marker counts
        AVPacket out{};
        ASSERT_TRUE(queue->Get(&out));
        CPacketQueue2::FreePacket(&out);
        AVPacket head{};
        // Peek succeeds on the marker, so a caller has to ask IsRealPacket before using what it
        // got.
        ASSERT_TRUE(queue->Peek(&head));
        EXPECT_FALSE(CPacketQueue2::IsRealPacket(head));
        // Taking the marker removes it but returns false. WasInterrupted stays false, which is how
        // a consumer tells the end of the file from a flush or abort.
        EXPECT_FALSE(queue->Get(&out));
        EXPECT_FALSE(queue->WasInterrupted());
        EXPECT_FALSE(CPacketQueue2::IsRealPacket(out));
        EXPECT_EQ(queue->Size(), 0);
        // Peek, not another Get: the marker is gone, and Get on an empty queue waits.
        EXPECT_FALSE(queue->Peek(&head));
        EXPECT_EQ(log.Count(c.line), 1);
        // The shorter text matches both wordings, so a second end line from the other class would
        // be counted too.
        int eof_lines = log.Count("EOF!");
        EXPECT_EQ(eof_lines, 1);
    }
}

TEST_F(PacketQueueTest, FlushEmptiesEverythingIncludingTheMarker) {
    CPacketQueueVideo queue(&probe, L"V");
    for (int i = 0; i < 25; ++i) {
        AVPacket p = MakePacket(i * 40, 1000);
        queue.Put(&p);
    }
    queue.PutEndOfFile();
    // 25 packets and the marker.
    EXPECT_EQ(queue.Size(), 26);
    queue.Flush();
    EXPECT_EQ(queue.Size(), 0);
    AVPacket head{};
    EXPECT_FALSE(queue.Peek(&head));
    // The queue works on after a flush.
    AVPacket p = MakePacket(2000);
    queue.Put(&p);
    EXPECT_EQ(queue.Size(), 1);
}

TEST_F(PacketQueueTest, PeekIsANonOwningCopyOfTheOldest) {
    CPacketQueue2 queue(&probe, L"A");
    AVPacket a = MakePacket(10, 16), b = MakePacket(20, 16);
    // The pointer is saved before Put, which clears the caller's packet. Finding it again in head
    // and out shows that the payload moves through the queue without being copied.
    const std::uint8_t* a_data = a.data;
    queue.Put(&a);
    queue.Put(&b);
    AVPacket head{};
    ASSERT_TRUE(queue.Peek(&head));
    EXPECT_EQ(head.data, a_data);
    EXPECT_EQ(head.pts, 100000);
    // No buffer reference means no ownership: the copy is valid only while the packet stays queued
    // or its taker keeps it.
    EXPECT_EQ(head.buf, nullptr);
    CPacketQueue2::FreePacket(&head);  // frees nothing: the queue still owns the payload
    EXPECT_EQ(queue.Size(), 2);
    AVPacket out{};
    ASSERT_TRUE(queue.Get(&out));
    EXPECT_EQ(out.data, a_data);
    // The last of the 16 payload bytes, read after the peeked copy was released.
    EXPECT_EQ(out.data[15], 0x5A);  // still valid
    CPacketQueue2::FreePacket(&out);
    EXPECT_EQ(out.data, nullptr);
}

// The first three packets enter unstamped, and the newest stands at 100,000,000. Stepping back
// 333,333 at a time gives 99,666,667, 99,333,334 and 99,000,001; the last is the new time of the
// oldest packet and the return value. Get then hands these stamps out unchanged.
TEST_F(PacketQueueTest, RestampBackwardCountsBackFromTheNewest) {
    CPacketQueueVideo queue(&probe, L"V");
    queue.ResetTimestamps();
    for (std::int64_t dts : {0, 1, 2, 10000}) {  // enter as 0, 0, 0, 100,000,000
        AVPacket p = MakePacket(dts);
        queue.Put(&p);
    }
    EXPECT_EQ(queue.RestampBackward(), 99000001);
    for (std::int64_t expected : {99000001, 99333334, 99666667, 100000000}) {
        AVPacket out{};
        ASSERT_TRUE(queue.Get(&out));
        EXPECT_EQ(out.pts, expected);
        CPacketQueue2::FreePacket(&out);
    }
    EXPECT_EQ(queue.RestampBackward(), 0);  // empty queue
}

TEST_F(PacketQueueTest, GetWaitsUntilAPacketIsPut) {
    CPacketQueue2 queue(&probe, L"A");
    std::atomic<int> state{0};  // 0 waiting, 1 got a packet, 2 got false
    std::int64_t got_pts = -1;
    std::thread consumer([&] {
        AVPacket out{};
        const bool ok = queue.Get(&out);
        // Written before the atomic state and read by the test only after the join, so a plain
        // integer is enough.
        got_pts = out.pts;
        CPacketQueue2::FreePacket(&out);
        state = ok ? 1 : 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A Get that returned early would have left 1 or 2 here.
    EXPECT_EQ(state.load(), 0);
    AVPacket p = MakePacket(77);
    queue.Put(&p);
    EXPECT_TRUE(WaitFor([&] { return state.load() != 0; }));
    consumer.join();
    EXPECT_EQ(state.load(), 1);
    EXPECT_EQ(got_pts, 770000);
}

TEST_F(PacketQueueTest, FlushAndAbortWakeAWaiter) {
    enum Wake { kFlush, kAbort };
    for (Wake wake : {kFlush, kAbort}) {
        SCOPED_TRACE(wake == kFlush ? "flush" : "abort");
        LogCapture log;
        CPacketQueueVideo queue(&probe, L"V");
        std::atomic<int> state{0};
        std::thread consumer([&] {
            AVPacket out{};
            // Nothing to free: the wait is meant to end with false and no packet.
            state = queue.Get(&out) ? 1 : 2;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(state.load(), 0);
        if (wake == kFlush)
            queue.Flush();
        else
            queue.Abort();
        ASSERT_TRUE(WaitFor([&] { return state.load() != 0; }));
        consumer.join();
        EXPECT_EQ(state.load(), 2);
        EXPECT_TRUE(queue.WasInterrupted());
        EXPECT_EQ(log.Count("EOF"), 0);  // an interrupted wait is not the end of the file
    }
}

// Abort, unlike Flush, keeps the contents: the packet put before it is still counted and comes out
// after Resume.
TEST_F(PacketQueueTest, AnAbortedQueueRefusesUntilResumed) {
    CPacketQueue2 queue(&probe, L"A");
    AVPacket p = MakePacket(10);
    queue.Put(&p);
    queue.Abort();
    EXPECT_TRUE(queue.IsAborted());
    AVPacket out{};
    EXPECT_FALSE(queue.Get(&out));  // at once, though a packet is there
    EXPECT_TRUE(queue.WasInterrupted());
    EXPECT_EQ(queue.Size(), 1);
    queue.Resume();
    ASSERT_TRUE(queue.Get(&out));
    EXPECT_FALSE(queue.WasInterrupted());
    CPacketQueue2::FreePacket(&out);
}

// The demux worker waits for the callback while its queues are full: it must come for every record
// Get takes (the end marker included), on the consumer's thread, with the queue usable (its lock
// released), and never for a Get that takes nothing.
TEST_F(PacketQueueTest, TakenCallbackFollowsEveryTakeWithTheLockReleased) {
    CPacketQueue2 audio(&probe, L"A");
    CPacketQueueVideo video(&probe, L"V");
    for (CPacketQueue2* queue : {&audio, static_cast<CPacketQueue2*>(&video)}) {
        SCOPED_TRACE(queue == &audio ? "audio" : "video");
        int calls = 0;
        int sizeSeen = -1;
        std::thread::id thread;
        // The callback refers to locals of this loop pass, so nothing may be taken from the queue
        // once the pass ends. Three records are put but only takes are counted, so a callback from
        // Put would show up as a wrong number.
        queue->SetTakenCallback([&] {
            ++calls;
            // A lock still held would make this wait (the callback runs on another thread).
            std::thread other([&] { sizeSeen = queue->Size(); });
            other.join();
            thread = std::this_thread::get_id();
        });
        for (std::int64_t t : {10, 50}) {
            AVPacket p = MakePacket(t);
            queue->Put(&p);
        }
        queue->PutEndOfFile();
        std::thread consumer([&] {
            AVPacket out{};
            for (int i = 0; i < 2; ++i) {
                // A failed assertion in this lambda leaves only the thread function; the join
                // below still runs.
                ASSERT_TRUE(queue->Get(&out));
                CPacketQueue2::FreePacket(&out);
            }
            EXPECT_EQ(calls, 2);
            // Three records less two takes leaves the end marker.
            EXPECT_EQ(sizeSeen, 1) << "seen after the second take";
            EXPECT_EQ(thread, std::this_thread::get_id());
            EXPECT_FALSE(queue->Get(&out));  // the end marker
            // The queue is now empty and Get would wait forever; the abort makes it return at once
            // without taking anything.
            queue->Abort();
            EXPECT_FALSE(queue->Get(&out));  // nothing taken
        });
        consumer.join();
        EXPECT_EQ(calls, 3);
    }
}

TEST_F(PacketQueueTest, VideoGetReportsABlockedQueue) {
    LogCapture log;
    CPacketQueueVideo queue(&probe, L"V");
    std::thread consumer([&] {
        AVPacket out{};
        if (queue.Get(&out)) CPacketQueue2::FreePacket(&out);
    });
    // The line has to appear while Get is still waiting, since the packet that releases it is put
    // only afterwards. That Put happens even if the line never came, so the join can finish.
    EXPECT_TRUE(WaitFor([&] { return log.Contains("info: CPacketQueueVideo::Get: V: Queue blocking...\n"); }));
    AVPacket p = MakePacket(10);
    queue.Put(&p);
    consumer.join();
}

// Producer (the demux worker) and consumer (a delivery thread that holds the probe's lock while it
// peeks, as the video decoder does) at full speed: every packet arrives once, in order, and the two
// lock orders cannot deadlock.
TEST_F(PacketQueueTest, ProducerAndConsumerThreads) {
    constexpr int kPackets = 3000;
    CPacketQueueVideo queue(&probe, L"V");
    queue.ResetTimestamps();
    std::atomic<bool> stop_watching{false};
    std::thread producer([&] {
        // Starts at 1 because a packet at time 0 would enter unstamped. Steps of 40 ms are well
        // over the 3 ms limit, so the stamps come out as they went in.
        for (int i = 1; i <= kPackets; ++i) {
            AVPacket p = MakePacket(i * 40, 32);
            queue.Put(&p);
        }
        queue.PutEndOfFile();
    });
    std::thread watcher([&] {  // Size/Peek from a third thread, as the filter does
        while (!stop_watching.load()) {
            // Only the calls matter here. The consumer may free the payload at any moment, so the
            // watcher must not read through head.
            AVPacket head{};
            queue.Peek(&head);
            (void)queue.Size();
            std::this_thread::yield();
        }
    });
    int received = 0;
    std::int64_t last = 0;
    bool ordered = true;
    for (;;) {
        AVPacket out{};
        // False here is the end marker, which the producer puts after its last packet.
        if (!queue.Get(&out)) break;
        {
            // Probe lock first, then the queue's own lock inside Peek, while the producer is
            // calling Put, which needs the probe for the time base. If Put held the queue's lock
            // while waiting for the probe's, the two threads could block each other.
            std::lock_guard<std::recursive_mutex> guard(probe.Lock());
            AVPacket next{};
            queue.Peek(&next);
        }
        ordered = ordered && out.pts > last;
        last = out.pts;
        ++received;
        CPacketQueue2::FreePacket(&out);
    }
    producer.join();
    stop_watching = true;
    watcher.join();
    EXPECT_EQ(received, kPackets);
    EXPECT_TRUE(ordered);
    // 3000 packets at 400,000 units each end at 1,200,000,000, which is 120 s.
    EXPECT_EQ(last, static_cast<std::int64_t>(kPackets) * 400000);
}

}  // namespace
