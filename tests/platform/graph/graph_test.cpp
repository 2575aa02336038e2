// The graph manager with the real renderers and a synthetic source: state changes on one clock,
// events and their announcement, positions, seeking, volume, and the audio clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/graph/audio_renderer.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/video_renderer.h"
#include "support/test_filters.h"

using namespace std::chrono_literals;

namespace {

constexpr long kNotifyMessage = 32778;

class CEventCounter : public QObject {
public:
    int received = 0;
    int off_thread = 0;              // announcements that arrived on another thread than the receiver's
    std::function<void()> on_event;  // run at each announcement, after counting it

protected:
    bool event(QEvent* e) override {
        if (e->type() == static_cast<QEvent::Type>(kNotifyMessage)) {
            ++received;
            if (QThread::currentThread() != thread()) ++off_thread;
            if (on_event) on_event();
            return true;
        }
        return QObject::event(e);
    }
};

TestStreamConfig Video(int frames, REFERENCE_TIME duration = 400000) {
    TestStreamConfig c;
    c.video = true;
    c.samples = frames;
    c.frame_duration = duration;
    return c;
}

TestStreamConfig Audio(int samples, bool seekable = true) {
    TestStreamConfig c;
    c.video = false;
    c.samples = samples;
    c.seekable = seekable;
    return c;
}

// A graph as the engine builds it: source, renderers for the pins present, default clock.
struct Graph {
    explicit Graph(std::vector<TestStreamConfig> configs) {
        TestApp();
        graph = CFilterGraph::Create();
        auto src = std::make_shared<CTestSource>(configs);
        source = src.get();
        EXPECT_EQ(graph->SetDefaultSyncSource(), S_OK);
        EXPECT_EQ(graph->AddFilter(src, nullptr), S_OK);
        for (int i = 0; i < source->GetPinCount(); ++i) {
            CTestStream* pin = source->Stream(i);
            if (pin->config.video) {
                auto r = std::make_shared<CVideoRenderer>();
                video = r.get();
                EXPECT_EQ(graph->AddFilter(r, L"Video Renderer"), S_OK);
                EXPECT_EQ(graph->Connect(pin, r->GetPin(0)), S_OK);
            } else {
                auto r = std::make_shared<CAudioRenderer>();
                audio = r.get();
                EXPECT_EQ(graph->AddFilter(r, L"Audio Renderer"), S_OK);
                EXPECT_EQ(graph->Connect(pin, r->GetPin(0)), S_OK);
            }
        }
        control = std::dynamic_pointer_cast<IMediaControl>(graph);
        seeking = std::dynamic_pointer_cast<IMediaSeeking>(graph);
        events = std::dynamic_pointer_cast<IMediaEventEx>(graph);
    }
    // Next event within the time-out, or -1.
    long NextEvent(int timeout_ms) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, timeout_ms) != S_OK) return -1;
        events->FreeEventParams(code, p1, p2);
        return code;
    }
    double Position() {
        LONGLONG pos = -1;
        EXPECT_EQ(seeking->GetCurrentPosition(&pos), S_OK);
        return static_cast<double>(pos) / UNITS;
    }
    std::shared_ptr<CFilterGraph> graph;
    std::shared_ptr<IMediaControl> control;
    std::shared_ptr<IMediaSeeking> seeking;
    std::shared_ptr<IMediaEventEx> events;
    CTestSource* source = nullptr;
    CVideoRenderer* video = nullptr;
    CAudioRenderer* audio = nullptr;
};

TEST(FilterGraphTest, BuildsEnumeratesAndChoosesTheAudioClock) {
    Graph g({Video(5), Audio(3)});
    std::vector<IBaseFilter*> filters;
    ASSERT_EQ(g.graph->EnumFilters(&filters), S_OK);
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0], g.source);
    IBaseFilter* found = nullptr;
    EXPECT_EQ(g.graph->FindFilterByName(L"Audio Renderer", &found), S_OK);
    EXPECT_EQ(found, static_cast<IBaseFilter*>(g.audio));
    // A second filter under a taken name gets a suffix.
    auto extra = std::make_shared<CTestSink>();
    EXPECT_EQ(g.graph->AddFilter(extra, L"Audio Renderer"), S_OK);
    EXPECT_EQ(g.graph->FindFilterByName(L"Audio Renderer 0001", &found), S_OK);
    EXPECT_EQ(g.graph->AddFilter(nullptr, L"x"), E_POINTER);
    EXPECT_EQ(g.graph->RemoveFilter(extra.get()), S_OK);

    ASSERT_EQ(g.control->Pause(), S_OK);
    EXPECT_EQ(g.graph->GetSyncSource(), static_cast<IReferenceClock*>(g.audio));
    long w = 0, h = 0;
    EXPECT_EQ(g.graph->GetVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(g.graph->AddFilter(std::make_shared<CTestSink>(), L"late"), VFW_E_NOT_STOPPED);
    EXPECT_EQ(g.control->Stop(), S_OK);

    Graph videoOnly({Video(3)});
    ASSERT_EQ(videoOnly.control->Pause(), S_OK);
    EXPECT_NE(videoOnly.graph->GetSyncSource(), nullptr);
    EXPECT_EQ(dynamic_cast<CAudioRenderer*>(videoOnly.graph->GetSyncSource()), nullptr);
    EXPECT_EQ(videoOnly.graph->put_Volume(0), E_NOINTERFACE);
}

TEST(FilterGraphTest, PauseCompletesThenCompleteComesOnceAfterBothRenderersEnd) {
    // Video runs 1.2 s, audio 0.3 s: completion waits for the video.
    Graph g({Video(30, 400000), Audio(3)});
    CEventCounter counter;
    ASSERT_EQ(g.events->SetNotifyWindow(&counter, kNotifyMessage, 0), S_OK);
    ASSERT_EQ(g.control->Pause(), S_OK);
    EXPECT_EQ(g.NextEvent(10000), EC_PAUSED);
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_EQ(g.NextEvent(20000), EC_COMPLETE);
    // The last frame starts at 1.16 s of stream time; completion cannot come before it.
    EXPECT_GE(g.Position(), 1.16);
    const auto stats = g.video->GetStats();
    EXPECT_EQ(stats.presented + stats.dropped, 30);
    EXPECT_GE(g.audio->PlayedFrames(), 3 * 4800);
    EXPECT_EQ(g.NextEvent(300), -1) << "exactly one EC_COMPLETE";
    // Every queued event was announced to the receiver.
    EXPECT_TRUE(WaitUntil([&] { return counter.received == 2; }, 5000));
    g.events->SetNotifyWindow(nullptr, 0, 0);
    // Never past the duration, even while the clock runs on.
    std::this_thread::sleep_for(200ms);
    LONGLONG duration = 0;
    ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 30 * 400000);
    EXPECT_LE(g.Position(), 1.2);
    EXPECT_EQ(g.control->Stop(), S_OK);
}

TEST(FilterGraphTest, GraphWithoutRenderersCompletesAtOnceWhenRun) {
    // A source that offers no stream: nothing is connected, so nothing will ever report an end
    // of stream; the graph must still complete, once per run, or the item would never end.
    Graph g(std::vector<TestStreamConfig>{});
    CEventCounter counter;
    ASSERT_EQ(g.events->SetNotifyWindow(&counter, kNotifyMessage, 0), S_OK);
    ASSERT_EQ(g.control->Pause(), S_OK);
    EXPECT_EQ(g.NextEvent(0), EC_PAUSED);
    EXPECT_EQ(g.NextEvent(0), -1) << "no completion before running";
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);
    EXPECT_EQ(g.NextEvent(200), -1) << "exactly one EC_COMPLETE";
    EXPECT_TRUE(WaitUntil([&] { return counter.received == 2; }, 5000));
    // Stopped and run again: complete again.
    ASSERT_EQ(g.control->Stop(), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_EQ(g.NextEvent(0), EC_PAUSED);
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);
    g.events->SetNotifyWindow(nullptr, 0, 0);
    g.control->Stop();
}

TEST(FilterGraphTest, ErrorAbortFromAPinReachesTheApplication) {
    TestStreamConfig v = Video(20);
    v.fail_at = 2;
    Graph g({v});
    ASSERT_EQ(g.control->Run(), S_OK);
    long code = -1;
    LONG_PTR p1 = 0, p2 = 0;
    // The renderer's end of stream after the error may also complete the graph; the abort
    // must be there either way.
    bool sawAbort = false;
    while (g.events->GetEvent(&code, &p1, &p2, 10000) == S_OK) {
        if (code == EC_ERRORABORT) {
            sawAbort = true;
            EXPECT_EQ(p1, static_cast<LONG_PTR>(E_FAIL));
            break;
        }
    }
    EXPECT_TRUE(sawAbort);
    EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_ERRORABORT, false);
    g.control->Stop();
}

// Events reported on other threads reach the receiver as one announcement each, on the receiver's
// own thread. Unregistering stops even the announcements already on their way, registering again
// announces each event still waiting, and a handler that unregisters ends its batch there.
TEST(FilterGraphTest, AnnouncesEachEventOnTheReceiversThreadUntilUnregistered) {
    Graph g(std::vector<TestStreamConfig>{});
    // Reported from three threads at once, as renderers and pins do; the test thread (the
    // receiver's) runs no event loop meanwhile, so all of them are owed before any is delivered.
    auto report = [&](int perThread) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) g.graph->Notify(EC_ERRORABORT, E_FAIL, 0);
            });
        for (auto& t : threads) t.join();
    };
    CEventCounter counter;
    ASSERT_EQ(g.events->SetNotifyWindow(&counter, kNotifyMessage, 0), S_OK);
    report(20);
    EXPECT_TRUE(WaitUntil([&] { return counter.received >= 60; }));
    SpinFor(100);
    EXPECT_EQ(counter.received, 60) << "one announcement per event";
    EXPECT_EQ(counter.off_thread, 0);
    int drained = 0;
    while (g.NextEvent(0) == EC_ERRORABORT) ++drained;
    EXPECT_EQ(drained, 60);

    report(2);  // six more, their wake-up queued but not yet run
    ASSERT_EQ(g.events->SetNotifyWindow(nullptr, 0, 0), S_OK);
    SpinFor(200);
    EXPECT_EQ(counter.received, 60) << "announced after unregistering";

    ASSERT_EQ(g.events->SetNotifyWindow(&counter, kNotifyMessage, 0), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return counter.received >= 66; }));
    SpinFor(100);
    EXPECT_EQ(counter.received, 66) << "each waiting event once";

    counter.on_event = [&] { g.events->SetNotifyWindow(nullptr, 0, 0); };
    report(1);  // three more in one batch; the first handler unregisters
    SpinFor(200);
    EXPECT_EQ(counter.received, 67);
    EXPECT_EQ(counter.off_thread, 0);
    counter.on_event = nullptr;
    // Registered and let go with announcements owed: nothing arrives, nothing is left behind
    // (the address sanitizer build checks the latter).
    ASSERT_EQ(g.events->SetNotifyWindow(&counter, kNotifyMessage, 0), S_OK);
    ASSERT_EQ(g.events->SetNotifyWindow(&counter, kNotifyMessage, 0), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return counter.received >= 67 + 9; }));
    SpinFor(100);
    EXPECT_EQ(counter.received, 67 + 9) << "a second registration replaces the first";
    ASSERT_EQ(g.events->SetNotifyWindow(nullptr, 0, 0), S_OK);
}

TEST(FilterGraphTest, PauseFreezesTheAudioClockAndThePosition) {
    Graph g({Audio(40)});  // 4 s of tone
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return g.Position() > 0.3; }, 10000));
    ASSERT_EQ(g.control->Pause(), S_OK);
    REFERENCE_TIME c1 = 0, c2 = 0;
    g.audio->GetTime(&c1);
    const double p1 = g.Position();
    std::this_thread::sleep_for(300ms);
    g.audio->GetTime(&c2);
    EXPECT_EQ(c1, c2) << "the audio clock stands still while paused";
    EXPECT_EQ(p1, g.Position());
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return g.Position() > p1 + 0.2; }, 10000));
    EXPECT_LT(g.Position(), p1 + 3.0) << "resumes from where it paused";
    g.control->Stop();
}

TEST(FilterGraphTest, SeekWhileRunningRestartsStreamTimeAtTheTarget) {
    // 8 s of video; the audio pin does not seek (E_NOTIMPL), the video pin does.
    Graph g({Video(200, 400000), Audio(80, /*seekable=*/false)});
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return g.Position() > 0.2; }, 10000));
    LONGLONG target = 5 * UNITS;
    ASSERT_EQ(g.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(g.source->Stream(0)->set_positions_calls.load(), 1);
    EXPECT_EQ(g.source->Stream(1)->set_positions_calls.load(), 0) << "the source is asked once";
    const double after = g.Position();
    EXPECT_GE(after, 5.0);
    EXPECT_LT(after, 6.0);
    FILTER_STATE state{};
    g.control->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    // Frames after the seek are stamped from 0 again and still shown, not dropped as late.
    g.video->ResetStats();
    ASSERT_TRUE(WaitUntil([&] { return g.video->GetStats().presented >= 3; }, 10000));
    EXPECT_GE(g.source->Stream(0)->time_base_index.load(), 125);
    g.control->Stop();

    // A pin that refuses does not count as the source's answer: the one that seeks is still asked.
    Graph second({Audio(40, false), Video(100, 400000)});
    ASSERT_EQ(second.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    EXPECT_EQ(second.source->Stream(1)->set_positions_calls.load(), 1);
    // Two pins that can both seek: only one of them is asked.
    Graph both({Video(100, 400000), Audio(40, true)});
    ASSERT_EQ(both.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    EXPECT_EQ(both.source->Stream(0)->set_positions_calls.load() + both.source->Stream(1)->set_positions_calls.load(),
              1);

    // A graph whose pins all refuse reports the failure.
    Graph none({Audio(5, false)});
    EXPECT_EQ(none.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_NOTIMPL);
}

TEST(FilterGraphTest, SeekWhilePausedShowsTheNewPictureAndKeepsThePosition) {
    Graph g({Video(100, 400000)});
    ASSERT_EQ(g.control->Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return g.video->GetStats().presented == 1; }, 10000));
    LONGLONG target = 2 * UNITS;
    ASSERT_EQ(g.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return g.video->GetStats().presented == 2; }, 10000)) << "poster frame after the seek";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(g.video->GetStats().presented, 2);
    EXPECT_DOUBLE_EQ(g.Position(), 2.0);
    DWORD caps = 0;
    EXPECT_EQ(g.seeking->GetCapabilities(&caps), S_OK);
    EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);
    g.control->Stop();
}

TEST(FilterGraphTest, VolumeReachesTheAudioRenderer) {
    Graph g({Audio(2)});
    EXPECT_EQ(g.graph->put_Volume(-903), S_OK);
    long v = 0;
    EXPECT_EQ(g.graph->get_Volume(&v), S_OK);
    EXPECT_EQ(v, -903);
    EXPECT_EQ(g.graph->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(g.graph->put_Volume(-10001), E_INVALIDARG);
    long w = 0, h = 0;
    EXPECT_EQ(g.graph->GetVideoSize(&w, &h), E_NOINTERFACE);
}

TEST(FilterGraphTest, ReleasingARunningGraphEndsEveryThread) {
    for (int i = 0; i < 3; ++i) {
        Graph g({Video(1000, 400000), Audio(1000)});
        ASSERT_EQ(g.control->Run(), S_OK);
        std::this_thread::sleep_for(100ms);
        // No Stop: the last reference stops, disconnects and frees everything.
    }
}

}  // namespace
