// End to end: pause and resume, and seeks forward and back while playing and while paused, over
// a long item with audio, a video-only item (the system clock drives it) and an MPEG-TS item.
#include "support/playback_fixture.h"

namespace {

TEST_F(PlaybackE2E, PauseResumeAndSeeksWhilePlayingAndPaused) {
    for (const char* name : {"playback/long20.mkv", "playback/video_only20.mkv", "mpeg2_mp2.ts"}) {
        SCOPED_TRACE(name);
        events_.Clear();
        CClipInfo clip(FixturePathW(name));
        ASSERT_TRUE(controller_.Load(&clip));
        const double duration = engine().GetDuration();
        controller_.TogglePlay();
        ASSERT_TRUE(WaitUntil([&] { return engine().GetPosition() >= 1; }));

        // Forward while playing, then it keeps advancing from there.
        const int forward = static_cast<int>(duration * 0.6);
        engine().SetPosition(forward);
        ASSERT_TRUE(WaitUntil([&] { return engine().GetPosition() >= forward + 1; }));
        // Back while playing.
        engine().SetPosition(1);
        const double afterBack = engine().GetPosition();
        EXPECT_LT(afterBack, forward);
        ASSERT_TRUE(WaitUntil([&] { return engine().GetPosition() >= 2; }));

        // Pause: the position freezes; seeks while paused move it and it stays put.
        controller_.TogglePlay();
        ASSERT_EQ(controller_.GetStateName(), L"Paused");
        engine().SetPosition(forward);
        EXPECT_EQ(engine().GetPosition(), forward);
        engine().SetPosition(1);
        EXPECT_EQ(engine().GetPosition(), 1.0);
        SpinFor(600);
        EXPECT_EQ(engine().GetPosition(), 1.0);
        engine().SetPosition(forward);
        // Resume: it plays on from the paused seek and reaches the end.
        controller_.TogglePlay();
        ASSERT_EQ(controller_.GetStateName(), L"Playing");
        ASSERT_TRUE(
            WaitUntil([&] { return engine().GetPosition() >= forward + 1 || events_.Count(L"MediaCompleted"); }));
        ASSERT_TRUE(WaitFor(L"MediaCompleted", 1, 60000)) << JoinNames(events_.StatusNames());
        EXPECT_EQ(events_.Count(L"MediaStopped"), 1);
    }
}

}  // namespace
