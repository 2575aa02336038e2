// Seeks run on the engine's seek thread: the user-interface thread hands a seek over and goes on;
// requests arriving while one runs are merged into the next one; a position asked for meanwhile
// is answered at once; a stop, a load or a release during a seek does not wait for its disk part.
// The source's disk part is held back on purpose (the test delay, which an abandon cuts short),
// standing in for a slow disk.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "support/playback_fixture.h"

namespace {

using namespace std::chrono_literals;

class AsyncSeek : public PlaybackE2E {
protected:
    void SetUp() override {
        PlaybackE2E::SetUp();
        seekLog_.Listen(controller_, {L"MediaSeeked"});
    }
    // Loads the 120 s item, plays it and pauses it at its start.
    void LoadPaused(CClipInfo& clip) {
        clip.path = FixturePathW("playback/long120.mkv");
        ASSERT_TRUE(controller_.Load(&clip));
        controller_.TogglePlay();
        ASSERT_TRUE(WaitUntil([&] { return controller_.GetStateName() == L"Playing"; }));
        controller_.TogglePlay();
        ASSERT_TRUE(WaitUntil([&] { return controller_.GetStateName() == L"Paused"; }));
        seeks_.Clear();
    }
    // Hands the waiting request to the seek thread (the posted call).
    void Pass() { QCoreApplication::processEvents(); }

    CEventRecorder seeks_;
    CMediaEventLog seekLog_{seeks_};
};

TEST_F(AsyncSeek, RequestsDuringARunningSeekMergeAndQueriesAnswerAtOnce) {
    engine().SetSeekDelayForTest(1500ms);
    CClipInfo clip;
    LoadPaused(clip);

    controller_.SeekTo(5 * UNITS);
    Pass();
    ASSERT_TRUE(engine().SeekInFlight());
    EXPECT_EQ(controller_.GetPositionTime(), 5 * UNITS);

    // The window keeps working while the seek reads: a timer fires and events are handled.
    bool fired = false;
    QTimer::singleShot(20, &parent_, [&] { fired = true; });
    ASSERT_TRUE(WaitUntil([&] { return fired; }, 1000));
    EXPECT_TRUE(engine().SeekInFlight()) << "the seek should still be held back";

    // Four Right and one Left arrive while the first seek runs: each query answers where they
    // lead, without waiting for the seek (which is still running after every answer).
    const REFERENCE_TIME steps[] = {10 * UNITS, 10 * UNITS, 10 * UNITS, 10 * UNITS, -10 * UNITS};
    REFERENCE_TIME expected = 5 * UNITS;
    for (const REFERENCE_TIME step : steps) {
        controller_.SeekBy(step);
        Pass();
        expected += step;
        EXPECT_EQ(controller_.GetPositionTime(), expected);
        EXPECT_TRUE(engine().SeekInFlight());
    }
    EXPECT_EQ(seeks_.Count(L"MediaSeeked"), 0);

    ASSERT_TRUE(WaitUntil([&] { return !controller_.HasPendingSeek(); }, 10000));
    // The first seek, then one for all that arrived while it ran: 30 s on from where it landed.
    ASSERT_EQ(seeks_.Count(L"MediaSeeked"), 2);
    EXPECT_EQ(seeks_.Events()[0].arg1, 5 * UNITS);
    EXPECT_EQ(seeks_.Events()[1].arg1, 35 * UNITS);
    EXPECT_EQ(controller_.GetPositionTime(), 35 * UNITS);
    // The paused picture is shown and stands for the target.
    ASSERT_TRUE(WaitUntil([&] { return engine().GetRendererStats().hasFirstPicture; }, 5000));
    EXPECT_EQ(controller_.GetPositionTime(), 35 * UNITS);
}

TEST_F(AsyncSeek, StopLoadOrReleaseDuringASeekDoNotWaitForItsDisk) {
    // Without the abandon, each of these would wait out the whole delay.
    constexpr auto kDelay = 20s;
    engine().SetSeekDelayForTest(kDelay);
    struct Case {
        const char* what;
        void (*act)(CPlaybackController&, CClipInfo& next);
        const wchar_t* state;
    } cases[] = {
        {"stop", [](CPlaybackController& c, CClipInfo&) { c.Stop(); }, L"Stopped"},
        {"load the next item", [](CPlaybackController& c, CClipInfo& next) { ASSERT_TRUE(c.Load(&next)); }, L"Loaded"},
        {"release the graph", [](CPlaybackController& c, CClipInfo&) { c.ReleaseGraph(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CClipInfo clip;
        LoadPaused(clip);
        controller_.SeekTo(50 * UNITS);
        Pass();
        ASSERT_TRUE(engine().SeekInFlight());
        engine().SetSeekDelayForTest(0ms);  // for the next item: only this seek is held back
        CClipInfo next(FixturePathW("playback/long20.mkv"));
        const auto began = std::chrono::steady_clock::now();
        c.act(controller_, next);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_LT(took, kDelay / 4);
        EXPECT_FALSE(engine().SeekInFlight());
        EXPECT_FALSE(controller_.HasPendingSeek());
        if (c.state) EXPECT_EQ(controller_.GetStateName(), c.state);
        // The abandoned seek is never announced, not even when its result comes in late.
        SpinFor(100);
        EXPECT_EQ(seeks_.Count(L"MediaSeeked"), 0);
        engine().Stop();
        engine().SetSeekDelayForTest(kDelay);
    }
}

}  // namespace
