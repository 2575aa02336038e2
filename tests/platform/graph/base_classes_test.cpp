// Base classes of the media graph: command channel, allocator, media types, pin connection and
// the delivery loop of a source stream, driven by a synthetic source and sink.
#include <gtest/gtest.h>

#include <vector>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/graph/am_thread.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/media_type.h"
#include "support/test_filters.h"

using namespace std::chrono_literals;

namespace {

// ---- CAMThread ---------------------------------------------------------------------------------

class CEchoThread : public CAMThread {
public:
    // Counts commands still visible on a second look. It is atomic because the test thread reads
    // it while the worker is alive.
    std::atomic<int> seen_pending{0};
    // A plain bool that the worker reads without locking, so it must be set before Create starts
    // the thread.
    bool exit_without_reply = false;

protected:
    // Peeks at each command twice, takes it with GetRequest, then answers. Command 99 ends the
    // loop, with or without a reply.
    DWORD ThreadProc() override {
        for (;;) {
            DWORD cmd = 0;
            // A pending command is visible to CheckRequest until it is answered.
            while (!CheckRequest(&cmd)) std::this_thread::sleep_for(1ms);
            DWORD again = 0;
            // The second look proves that CheckRequest only peeks; if it consumed the command,
            // this count would stay at zero.
            if (CheckRequest(&again) && again == cmd) ++seen_pending;
            // Taking the command must yield the one that was peeked at. A mismatch ends the thread
            // unanswered, which the caller sees as a wrong result.
            if (GetRequest() != cmd) return 2;
            if (cmd == 99) {
                if (exit_without_reply) return 0;
                Reply(0);
                return 0;
            }
            // Reply releases the caller blocked in CallWorker and becomes its return value, so
            // command 7 returns 70.
            Reply(cmd * 10);
        }
    }
};

TEST(CAMThreadTest, CommandsAreAnsweredInOrderAndStayPendingUntilReplied) {
    CEchoThread t;
    // Without a thread there is nobody to answer, so the call must fail at once instead of
    // blocking.
    EXPECT_EQ(t.CallWorker(1), static_cast<DWORD>(E_FAIL)) << "no thread yet";
    ASSERT_TRUE(t.Create());
    EXPECT_TRUE(t.ThreadExists());
    for (DWORD cmd : {1u, 2u, 7u}) EXPECT_EQ(t.CallWorker(cmd), cmd * 10);
    // Commands 1, 2 and 7 each count once. The worker counts before it replies, so the total is
    // settled here; reading it after command 99 would give 4.
    EXPECT_EQ(t.seen_pending.load(), 3);
    EXPECT_EQ(t.CallWorker(99), 0u);
    t.Close();
    EXPECT_FALSE(t.ThreadExists());
    EXPECT_EQ(t.CallWorker(1), static_cast<DWORD>(E_FAIL)) << "thread gone";
}

TEST(CAMThreadTest, CallerIsReleasedWhenTheWorkerEndsWithoutAnswering) {
    CEchoThread t;
    t.exit_without_reply = true;
    ASSERT_TRUE(t.Create());
    const auto start = std::chrono::steady_clock::now();
    // The worker takes command 99 and returns without Reply. The end of the thread must then
    // release the caller with E_FAIL, or this call would block forever.
    EXPECT_EQ(t.CallWorker(99), static_cast<DWORD>(E_FAIL));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    t.Close();
}

// A worker that waits for wakes between commands, as the demux worker waits for room.
class CWakeThread : public CAMThread {
public:
    std::atomic<int> wakes{0};
    std::atomic<int> timeouts{0};
    std::atomic<bool> waiting{false};

protected:
    // Handles a waiting command first and sleeps only when there is none. A command that arrives
    // during the sleep ends it, and the next turn of the loop answers it.
    DWORD ThreadProc() override {
        for (;;) {
            DWORD cmd = 0;
            if (CheckRequest(&cmd)) {
                // CheckRequest has only peeked, so GetRequest must take the command before it is
                // answered.
                GetRequest();
                Reply(cmd);
                if (cmd == 99) return 0;
                continue;
            }
            waiting = true;
            // True means a wake or a command, so commands can raise the wake count too. That is
            // why the test compares it with >= and not ==.
            if (WaitForRequestOrWake(30s))
                ++wakes;
            else
                ++timeouts;
            waiting = false;
        }
    }
};

TEST(CAMThreadTest, WakeEndsTheWaitAndIsKeptWhenNobodyWaits) {
    // Before the thread waits: kept for its first wait, which returns at once.
    CWakeThread t;
    t.Wake();
    ASSERT_TRUE(t.Create());
    ASSERT_TRUE(WaitUntil([&] { return t.wakes.load() >= 1; }, 10000));
    // While it waits: ends the wait (well before the 30 s time-out).
    ASSERT_TRUE(WaitUntil([&] { return t.waiting.load(); }, 10000));
    // The flag is set just before the wait begins, so this wake may come slightly early. It still
    // counts, because an early wake is kept for the next wait.
    t.Wake();
    ASSERT_TRUE(WaitUntil([&] { return t.wakes.load() >= 2; }, 10000));
    // A command ends the wait too, and is answered.
    EXPECT_EQ(t.CallWorker(5), 5u);
    EXPECT_EQ(t.CallWorker(99), 99u);
    t.Close();
    // Every wait was ended by a wake or a command; a lost wake would have shown up as a 30 s
    // time-out.
    EXPECT_EQ(t.timeouts.load(), 0);
}

TEST(CAMThreadTest, WaitForRequestOrWakeTimesOutWithoutEither) {
    class CTimeoutThread : public CAMThread {
    public:
        // Starts as true so that the expected false can only come from the wait itself. Both
        // results are plain fields, so the test reads them only after Close has ended the thread.
        bool result = true;
        std::chrono::steady_clock::duration waited{};

    protected:
        DWORD ThreadProc() override {
            const auto start = std::chrono::steady_clock::now();
            result = WaitForRequestOrWake(50ms);
            waited = std::chrono::steady_clock::now() - start;
            return 0;
        }
    } t;
    ASSERT_TRUE(t.Create());
    t.Close();
    EXPECT_FALSE(t.result);
    EXPECT_GE(t.waited, 50ms);
}

// ---- Allocator ---------------------------------------------------------------------------------

std::shared_ptr<CMemAllocator> CommittedAllocator(LONG buffers, LONG bytes, LONG minimum = 1) {
    auto a = CMemAllocator::Create();
    a->SetMinimumBuffers(minimum);
    // The fields are buffer count, buffer size, alignment and prefix: here no special alignment
    // and no prefix bytes.
    ALLOCATOR_PROPERTIES req{buffers, bytes, 1, 0}, actual;
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
    // function returning void.
    EXPECT_EQ(a->SetProperties(&req, &actual), S_OK);
    EXPECT_EQ(a->Commit(), S_OK);
    return a;
}

TEST(AllocatorTest, GrantsTheMinimumAndRefusesChangesWhileCommitted) {
    auto a = CMemAllocator::Create();
    IMediaSample* s = nullptr;
    // Committing needs a size first, so a new allocator refuses.
    EXPECT_EQ(a->Commit(), VFW_E_SIZENOTSET);
    a->SetMinimumBuffers(4);
    // Asks for one buffer although the minimum is four. The larger number wins, and the caller
    // learns the real count from the second argument.
    ALLOCATOR_PROPERTIES req{1, 1000, 16, 0}, actual;
    ASSERT_EQ(a->SetProperties(&req, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 4);
    EXPECT_EQ(actual.cbBuffer, 1000);
    ASSERT_EQ(a->Commit(), S_OK);
    EXPECT_EQ(a->SetProperties(&req, &actual), VFW_E_ALREADY_COMMITTED);
    ALLOCATOR_PROPERTIES bad{1, 100, 3, 0};
    // Decommitting first makes sure that the next refusal is about the alignment of 3, which is
    // not a power of two, and not about the committed state.
    a->Decommit();
    EXPECT_EQ(a->SetProperties(&bad, &actual), VFW_E_BADALIGN);
    // The refused request must leave the earlier grant in place: the loop still gets four buffers
    // of 1000 bytes, each aligned to 16.
    ASSERT_EQ(a->Commit(), S_OK);
    std::vector<IMediaSample*> out;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
        out.push_back(s);
        BYTE* p = nullptr;
        s->GetPointer(&p);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(s->GetSize(), 1000);
    }
    // All four buffers are out, so a plain GetBuffer would block this thread for good;
    // AM_GBF_NOWAIT makes it return instead.
    EXPECT_EQ(a->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(a->OutstandingSamples(), 4);
    // Every sample out holds the allocator: give them back, or neither is ever freed.
    for (IMediaSample* sample : out) sample->Release();
    EXPECT_EQ(a->OutstandingSamples(), 0);
}

// A thread blocks in GetBuffer on an empty pool, and each case ends that wait in its own way. Only
// a returned buffer gives success; decommit and flush give different errors.
TEST(AllocatorTest, WaitingGetBufferWakesOnReleaseDecommitAndFlush) {
    enum Wake { kRelease, kDecommit, kFlush };
    const struct {
        Wake wake;
        HRESULT expected;
    } cases[] = {{kRelease, S_OK}, {kDecommit, VFW_E_NOT_COMMITTED}, {kFlush, VFW_E_WRONG_STATE}};
    for (const auto& c : cases) {
        // A new allocator for each case, with a single buffer, so that the one held below empties
        // the pool and no flushing or decommitted state carries over.
        auto a = CommittedAllocator(1, 64);
        IMediaSample* held = nullptr;
        ASSERT_EQ(a->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
        // 1234 is none of the expected results, so finding it unchanged means that GetBuffer has
        // not returned yet.
        std::atomic<HRESULT> result{1234};
        IMediaSample* got = nullptr;
        std::thread waiter([&] { result = a->GetBuffer(&got, nullptr, nullptr, 0); });
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(result.load(), 1234) << "must wait while the only buffer is out";
        if (c.wake == kRelease) held->Release();
        if (c.wake == kDecommit) a->Decommit();
        if (c.wake == kFlush) a->SetFlushing(true);
        waiter.join();
        EXPECT_EQ(result.load(), c.expected) << static_cast<int>(c.wake);
        if (got) got->Release();
        // In the release case the sample was already given back to wake the waiter; releasing it
        // again would drop a reference this test no longer owns.
        if (c.wake != kRelease) held->Release();
    }
}

TEST(AllocatorTest, SamplePropertiesResetAndOutliveTheAllocatorReference) {
    // Declared outside the block so that the sample outlives the test's own reference to the
    // allocator.
    IMediaSample* s = nullptr;
    {
        auto a = CommittedAllocator(1, 32);
        REFERENCE_TIME t0 = 5, t1 = 9;
        ASSERT_EQ(a->GetBuffer(&s, &t0, &t1, 0), S_OK);
        REFERENCE_TIME a0 = 0, a1 = 0;
        EXPECT_EQ(s->GetTime(&a0, &a1), S_OK);
        EXPECT_EQ(a0, 5);
        EXPECT_EQ(a1, 9);
        // One byte more than the 32 byte buffer must be refused, not cut down.
        EXPECT_EQ(s->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
        s->SetDiscontinuity(TRUE);
        CMediaType mt = MakePcmType(2, 44100);
        s->SetMediaType(&mt);
        // A null stop time leaves only the start set, and GetTime reports that with a success code
        // of its own rather than an error.
        s->SetTime(&t0, nullptr);
        EXPECT_EQ(s->GetTime(&a0, &a1), VFW_S_NO_STOP_TIME);
        // The extra reference makes the first Release below harmless; only the second one drops
        // the last reference.
        s->AddRef();
        s->Release();
        s->Release();  // back to the pool
        // The pool has one buffer, so this is the same sample again. Its time, discontinuity mark
        // and media type must be gone, or they would leak into the next use.
        ASSERT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
        EXPECT_EQ(s->GetTime(&a0, &a1), VFW_E_SAMPLE_TIME_NOT_SET);
        EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
        CMediaType out;
        EXPECT_EQ(s->GetMediaType(&out), S_FALSE);
        EXPECT_EQ(s->GetActualDataLength(), 32);
        // Decommitting while a sample is out must not free its memory, since the sample is still
        // written to below.
        a->Decommit();
    }
    // The allocator is only referenced by the sample now; writing and releasing must be safe
    // (the address sanitizer build checks this).
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::memset(p, 0xAB, 32);
    s->Release();
}

// ---- Media types -------------------------------------------------------------------------------

TEST(MediaTypeTest, VideoInfoSizesAndRecords) {
    // YV12 takes 12 bits per pixel: 640 * 360 * 3 / 2 = 345600. RGB24 rows are padded to a
    // multiple of four bytes: 854 * 3 = 2562 becomes 2564, and 2564 * 480 = 1230720. A row of 0
    // skips the row check.
    const struct {
        GUID subtype;
        LONG w, h;
        DWORD image;
        LONG row;
    } cases[] = {
        {MEDIASUBTYPE_YV12, 640, 360, 345600, 0},
        {MEDIASUBTYPE_RGB24, 640, 360, 691200, 1920},
        {MEDIASUBTYPE_RGB24, 854, 480, 1230720, 2564},
    };
    for (const auto& c : cases) {
        CMediaType mt = MakeVideoInfoType(c.subtype, c.w, c.h);
        ASSERT_EQ(mt.FormatLength(), 88u);
        const auto* vih = mt.FormatAs<VIDEOINFOHEADER>();
        ASSERT_NE(vih, nullptr);
        EXPECT_EQ(vih->bmiHeader.biSizeImage, c.image);
        EXPECT_EQ(vih->bmiHeader.biSize, 40u);
        // The fixed offset guards the binary layout: two 16 byte rectangles, two 4 byte rates and
        // an 8 byte frame time make 48. The 40 byte bitmap header then brings the block to 88.
        EXPECT_EQ(reinterpret_cast<const BYTE*>(&vih->bmiHeader) - mt.Format(), 48);
        EXPECT_EQ(mt.VideoBitmapHeader(), &vih->bmiHeader);
        if (c.row) {
            EXPECT_EQ(DibRowBytes(c.w, 24), c.row);
        }
        EXPECT_EQ(mt.GetSampleSize(), c.image);
    }
    CMediaType pcm = MakePcmType(2, 44100);
    const auto* wfx = pcm.FormatAs<WAVEFORMATEX>();
    ASSERT_NE(wfx, nullptr);
    // 18 bytes is the packed size; ordinary alignment would pad the record to 20. Two channels of
    // 16 bits give 4 bytes per frame, and 4 * 44100 = 176400 bytes per second.
    EXPECT_EQ(pcm.FormatLength(), 18u);
    EXPECT_EQ(wfx->nBlockAlign, 4);
    EXPECT_EQ(wfx->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(pcm.FormatAs<VIDEOINFOHEADER>(), nullptr) << "short block must not be viewed as a longer record";
}

TEST(MediaTypeTest, EqualityCopiesAndPartialMatch) {
    CMediaType a = MakeVideoInfoType(MEDIASUBTYPE_YV12, 320, 240);
    CMediaType b = a;
    EXPECT_EQ(a, b);
    b.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth = 321;
    EXPECT_NE(a, b) << "format blocks are compared and copies are deep";
    // Only the major type is set, and what is left unset matches anything. Once a subtype is set
    // below, it has to agree as well.
    CMediaType partial(MEDIATYPE_Video);
    EXPECT_TRUE(a.MatchesPartial(&partial));
    partial.SetSubtype(&MEDIASUBTYPE_RGB24);
    EXPECT_FALSE(a.MatchesPartial(&partial));
    // A size of zero drops the existing block instead of keeping the old one.
    EXPECT_EQ(a.AllocFormatBuffer(0), nullptr);
    EXPECT_EQ(a.FormatLength(), 0u);
}

// ---- Source stream and pins --------------------------------------------------------------------

struct Pipeline {
    // One source stream and one sink that report to the same event recorder. Nothing is connected
    // yet, so a test can still adjust the sink.
    explicit Pipeline(TestStreamConfig config) : source({config}) {
        source.JoinFilterGraph(&events, L"Source");
        sink.JoinFilterGraph(&events, L"Sink");
    }
    // Also runs when an ASSERT leaves a test early. Both filters stop before the pins are
    // disconnected, as pins must not be taken apart while streaming, and each pin is told
    // separately.
    ~Pipeline() {
        sink.Stop();
        source.Stop();
        source.GetPin(0)->Disconnect();
        sink.pin.Disconnect();
    }
    HRESULT Connect() { return source.GetPin(0)->Connect(&sink.pin, nullptr); }
    void Start() {
        // The sink is paused first so that it is ready when pausing the source starts the delivery
        // thread. Samples flow in the paused state; no Run is needed.
        ASSERT_EQ(sink.Pause(), S_OK);
        ASSERT_EQ(source.Pause(), S_OK);
    }
    // Declared before the filters, so it is destroyed after them; both hold a pointer to it.
    CEventRecorder events;
    CTestSource source;
    CTestSink sink;
};

TEST(SourceStreamTest, ConnectAgreesOnTheFirstTypeTheSinkAccepts) {
    TestStreamConfig cfg;
    cfg.offer_rgb_first = true;
    Pipeline p(cfg);
    // The sink refuses the RGB type offered first, so the connection has to move on to a later
    // offer.
    p.sink.pin.accepted_subtype = MEDIASUBTYPE_YV12;
    ASSERT_EQ(p.Connect(), S_OK);
    CMediaType out, in;
    ASSERT_EQ(p.source.GetPin(0)->ConnectionMediaType(&out), S_OK);
    ASSERT_EQ(p.sink.pin.ConnectionMediaType(&in), S_OK);
    EXPECT_EQ(*out.Subtype(), MEDIASUBTYPE_YV12);
    EXPECT_EQ(out, in);
    EXPECT_EQ(p.Connect(), VFW_E_ALREADY_CONNECTED);

    Pipeline q(cfg);
    // A video source and a sink that wants PCM share no type. The failed attempt must leave
    // neither end half connected.
    q.sink.pin.accepted_subtype = MEDIASUBTYPE_PCM;
    EXPECT_TRUE(FAILED(q.Connect()));
    EXPECT_FALSE(q.source.GetPin(0)->IsConnected());
    EXPECT_FALSE(q.sink.pin.IsConnected());
}

TEST(ConnectionHelpersTest, PeerInputPinsAndDisconnectingBothEnds) {
    Pipeline p{TestStreamConfig{}};
    IPin* output = p.source.GetPin(0);
    // Before the connection: no peer, and breaking nothing is harmless.
    EXPECT_EQ(ConnectedPeer(output), nullptr);
    EXPECT_EQ(ConnectedPeer(nullptr), nullptr);
    // Called on an unconnected pin, so the helper has to cope with a missing peer.
    DisconnectBothEnds(output);
    EXPECT_EQ(InputPins(&p.source), std::vector<IPin*>{});
    EXPECT_EQ(InputPins(&p.sink), std::vector<IPin*>{&p.sink.pin});
    EXPECT_EQ(InputPins(nullptr), std::vector<IPin*>{});

    ASSERT_EQ(p.Connect(), S_OK);
    EXPECT_EQ(ConnectedPeer(output), &p.sink.pin);
    EXPECT_EQ(ConnectedPeer(&p.sink.pin), output);
    // From either end, both ends come apart.
    DisconnectBothEnds(&p.sink.pin);
    EXPECT_FALSE(p.sink.pin.IsConnected());
    EXPECT_EQ(ConnectedPeer(output), nullptr);
    ASSERT_EQ(p.Connect(), S_OK);
    DisconnectBothEnds(output);
    EXPECT_FALSE(p.sink.pin.IsConnected());
    EXPECT_EQ(ConnectedPeer(output), nullptr);
}

TEST(SourceStreamTest, DeliversEverySampleInOrderThenEndOfStream) {
    TestStreamConfig cfg;
    cfg.samples = 25;
    Pipeline p(cfg);
    ASSERT_EQ(p.Connect(), S_OK);
    p.Start();
    ASSERT_TRUE(p.sink.pin.WaitForEndOfStream(10000));
    const auto got = p.sink.pin.Samples();
    ASSERT_EQ(got.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(got[i].index, i);
        EXPECT_TRUE(got[i].has_time);
        // Sample times follow from the index, so sample 2 starts at two frame durations. Only the
        // first sample is marked as a discontinuity, and each holds one 64 x 48 YV12 picture of
        // 4608 bytes.
        EXPECT_EQ(got[i].start, i * cfg.frame_duration);
        EXPECT_EQ(got[i].discontinuity, i == 0);
        EXPECT_EQ(got[i].length, 64 * 48 * 3 / 2);
    }
    EXPECT_EQ(p.sink.pin.EndOfStreamCount(), 1);
    EXPECT_EQ(p.source.Stop(), S_OK);
}

TEST(SourceStreamTest, StopWakesADeliveryThreadWaitingForABuffer) {
    TestStreamConfig cfg;
    cfg.samples = 1000;
    // Two buffers for 1000 samples: once the sink holds both, the delivery thread must block in
    // GetBuffer.
    cfg.buffers = 2;
    Pipeline p(cfg);
    p.sink.pin.hold_samples = true;  // never gives buffers back while streaming
    ASSERT_EQ(p.Connect(), S_OK);
    p.Start();
    ASSERT_TRUE(p.sink.pin.WaitForSamples(2, 10000));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(p.sink.pin.Samples().size(), 2u) << "the delivery thread waits for a free buffer";
    const auto start = std::chrono::steady_clock::now();
    // Stop has to wake that blocked thread and wait for its end; if it only waited, it would never
    // return.
    EXPECT_EQ(p.source.Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(static_cast<CSourceStream*>(p.source.GetPin(0))->ThreadExists());
    // The sink still owns two samples, and each keeps the allocator alive until it is released.
    p.sink.pin.ReleaseHeld();
}

TEST(SourceStreamTest, FlushWakesAWaitingDeliveryAndSeekRestartsTheStream) {
    TestStreamConfig cfg;
    cfg.samples = 100;
    cfg.buffers = 1;
    Pipeline p(cfg);
    p.sink.pin.hold_samples = true;
    ASSERT_EQ(p.Connect(), S_OK);
    p.Start();
    ASSERT_TRUE(p.sink.pin.WaitForSamples(1, 10000));
    // A seek to sample 40: begin flush (the sink drops what it holds), stop, reposition, run.
    LONGLONG pos = 40 * cfg.frame_duration;
    auto* seeking = dynamic_cast<IMediaSeeking*>(p.source.GetPin(0));
    ASSERT_NE(seeking, nullptr);
    // Cleared before the seek, because with a single buffer the sink would otherwise keep sample
    // 40 and stall the stream again.
    p.sink.pin.hold_samples = false;
    EXPECT_EQ(seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(p.sink.pin.WaitForEndOfStream(10000));
    EXPECT_EQ(p.sink.pin.FlushCount(), 1);
    const auto got = p.sink.pin.Samples();
    // At least the one sample from before the seek plus the 60 samples from 40 to 99.
    ASSERT_GE(got.size(), 61u);
    // After the flush the stream continues at 40, marked as a discontinuity.
    std::size_t first_after = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i].index == 40) first_after = i;
    // Zero would mean that sample 40 was not found or that nothing came before it.
    ASSERT_GT(first_after, 0u);
    EXPECT_TRUE(got[first_after].discontinuity);
    EXPECT_EQ(got.back().index, 99);
    EXPECT_EQ(got.size() - first_after, 60u);
}

TEST(SourceStreamTest, FillBufferFailureEndsTheStreamAndReportsErrorAbort) {
    TestStreamConfig cfg;
    cfg.samples = 50;
    // Samples 0, 1 and 2 are delivered before the failure at index 3, which gives the three
    // samples expected below.
    cfg.fail_at = 3;
    Pipeline p(cfg);
    ASSERT_EQ(p.Connect(), S_OK);
    p.Start();
    ASSERT_TRUE(p.events.WaitFor(EC_ERRORABORT, 10000));
    EXPECT_TRUE(p.sink.pin.WaitForEndOfStream(10000));
    EXPECT_EQ(p.sink.pin.Samples().size(), 3u);
    const auto ev = p.events.Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].arg1, static_cast<LONG_PTR>(E_FAIL));
}

TEST(SourceSeekingTest, PositionsFlagsAndRate) {
    TestStreamConfig cfg;
    cfg.seekable = true;
    CTestSource src({cfg});
    auto* s = src.Stream(0);
    LONGLONG pos = 1000, stop = 0;
    EXPECT_EQ(s->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
    EXPECT_EQ(s->SetPositions(&pos, 7, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(s->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    EXPECT_EQ(s->change_start_calls.load(), 1);
    // A relative position is added to the current start: 1000 + 1000 = 2000, as GetPositions
    // confirms.
    EXPECT_EQ(s->SetPositions(&pos, AM_SEEKING_RelativePositioning, nullptr, 0), S_OK);
    LONGLONG cur = 0;
    s->GetPositions(&cur, &stop);
    EXPECT_EQ(cur, 2000);
    EXPECT_EQ(s->GetCurrentPosition(&cur), E_NOTIMPL);
    // A rate must be above zero, so neither standing still nor playing backwards is accepted.
    EXPECT_EQ(s->SetRate(0.0), E_INVALIDARG);
    EXPECT_EQ(s->SetRate(-1.0), E_INVALIDARG);
    EXPECT_EQ(s->SetTimeFormat(&TIME_FORMAT_NONE), E_INVALIDARG);
    EXPECT_EQ(s->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);

    TestStreamConfig fixed = cfg;
    fixed.seekable = false;
    CTestSource src2({fixed});
    // A stream that cannot seek answers E_NOTIMPL, the same code the graph tests expect when all
    // pins refuse.
    EXPECT_EQ(src2.Stream(0)->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_NOTIMPL);
}

}  // namespace
