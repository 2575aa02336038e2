// End to end over every media fixture: each loads, plays to its end with the events in order;
// pause/resume and seeks forward and back while playing and while paused; and a long run of
// loads, seeks, pauses and item changes that must never hang or race (run it under the thread
// and address sanitizer builds as well).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <random>

#include "playback/clip_info.h"
#include "playback/engine_ds.h"
#include "playback/playback_controller.h"
#include "support/test_app.h"

namespace {

class PlaybackE2E : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        parent_.resize(320, 240);
        parent_.show();
        ASSERT_TRUE(controller_.Init(&parent_));
        controller_.GetEngine().GetWindowHandle()->setGeometry(0, 0, 320, 240);
        events_.Listen(controller_, {L"MediaLoaded", L"MediaPlaying", L"MediaPaused", L"MediaStopped",
                                     L"MediaAborted", L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged"});
    }
    void TearDown() override { controller_.GetEngine().Stop(); }
    CEngineDS& engine() { return controller_.GetEngine(); }
    bool WaitFor(const std::wstring& name, int count = 1, int timeoutMs = 30000) {
        return SpinUntil([&] { return events_.Count(name) >= count; }, timeoutMs);
    }

    // The application must exist before the first widget member is constructed.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } appFirst_;
    QWidget parent_;
    CPlaybackController controller_;
    CEventRecorder events_;
};

TEST_F(PlaybackE2E, EveryFixturePlaysToItsEndWithEventsInOrder) {
    const char* fixtures[] = {"h264_aac.mkv",   "h264_aac.mp4",  "mpeg4_mp3.avi", "mpeg2_mp2.ts", "audio.mp3",
                              "audio.flac",     "audio.wav",     "audio.ogg",     "audio.opus",   "ac3_51.mkv",
                              "two_audio.mkv",  "no_duration.h264", "side/movie.mp4", "playback/video_only20.mkv"};
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        events_.Clear();
        CClipInfo clip(FixturePathW(name));
        ASSERT_TRUE(controller_.Load(&clip));
        const int duration = static_cast<int>(engine().GetDuration());
        controller_.TogglePlay();
        ASSERT_TRUE(WaitFor(L"MediaCompleted", 1, 60000)) << JoinNames(events_.StatusNames());
        EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaLoaded, MediaPlaying, MediaStopped, MediaCompleted");
        // The end of the stream reports the duration as the position, just before "MediaStopped".
        const auto& ev = events_.events;
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev[ev.size() - 3].name, L"MediaPositionChanged");
        EXPECT_EQ(ev[ev.size() - 3].arg1, duration);
        EXPECT_EQ(ev[ev.size() - 3].arg2, duration);
        EXPECT_EQ(controller_.GetStateName(), L"Stopped");
    }
}

TEST_F(PlaybackE2E, PauseResumeAndSeeksWhilePlayingAndPaused) {
    for (const char* name : {"playback/long20.mkv", "playback/video_only20.mkv", "mpeg2_mp2.ts"}) {
        SCOPED_TRACE(name);
        events_.Clear();
        CClipInfo clip(FixturePathW(name));
        ASSERT_TRUE(controller_.Load(&clip));
        const double duration = engine().GetDuration();
        controller_.TogglePlay();
        ASSERT_TRUE(SpinUntil([&] { return engine().GetPosition() >= 1; }));

        // Forward while playing, then it keeps advancing from there.
        const int forward = static_cast<int>(duration * 0.6);
        engine().SetPosition(forward);
        ASSERT_TRUE(SpinUntil([&] { return engine().GetPosition() >= forward + 1; }));
        // Back while playing.
        engine().SetPosition(1);
        const double afterBack = engine().GetPosition();
        EXPECT_LT(afterBack, forward);
        ASSERT_TRUE(SpinUntil([&] { return engine().GetPosition() >= 2; }));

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
        ASSERT_TRUE(SpinUntil([&] { return engine().GetPosition() >= forward + 1 || events_.Count(L"MediaCompleted"); }));
        ASSERT_TRUE(WaitFor(L"MediaCompleted", 1, 60000)) << JoinNames(events_.StatusNames());
        EXPECT_EQ(events_.Count(L"MediaStopped"), 1);
    }
}

TEST_F(PlaybackE2E, ManyLoadsSeeksAndPausesNeverHang) {
    const char* files[] = {"h264_aac.mkv", "audio.mp3", "playback/long20.mkv", "mpeg4_mp3.avi",
                           "two_audio.mkv", "mpeg2_mp2.ts", "audio.opus", "playback/video_only20.mkv"};
    std::mt19937 rng(20261216);
    std::vector<std::unique_ptr<CClipInfo>> clips;
    for (int i = 0; i < 40; ++i) {
        clips.push_back(std::make_unique<CClipInfo>(FixturePathW(files[i % std::size(files)])));
        CClipInfo* clip = clips.back().get();
        ASSERT_TRUE(controller_.Load(clip)) << i;
        controller_.TogglePlay();
        SpinFor(std::uniform_int_distribution<int>(30, 250)(rng));
        const int duration = static_cast<int>(engine().GetDuration());
        switch (i % 4) {
            case 0:
                engine().SetPosition(duration / 2);
                break;
            case 1:
                controller_.TogglePlay();  // pause
                engine().SetPosition(duration > 2 ? duration - 2 : 0);
                engine().SetPosition(0);
                controller_.TogglePlay();  // resume
                break;
            case 2:
                controller_.Abort();
                controller_.TogglePlay();
                break;
            case 3:
                engine().SetPosition(duration);  // right at the end
                break;
        }
        SpinFor(std::uniform_int_distribution<int>(0, 150)(rng));
    }
    // After all that the last item still plays to its end.
    events_.Clear();
    CClipInfo last(FixturePathW("h264_aac.mkv"));
    ASSERT_TRUE(controller_.Load(&last));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"MediaCompleted", 1, 60000)) << JoinNames(events_.StatusNames());
}

}  // namespace
