#pragma once
// The end-to-end fixture of the playback tests: a shown parent widget, an initialised controller
// whose engine window fills it, and a recorder of every "Media" event. Split over several test
// executables so that each stays well under a minute: the items play in real time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "playback/clip_info.h"
#include "playback/engine_ds.h"
#include "playback/playback_controller.h"
#include "playback/support/media_event_log.h"
#include "support/event_recorder.h"
#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

class PlaybackE2E : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        parent_.resize(320, 240);
        parent_.show();
        ASSERT_TRUE(controller_.Init(&parent_));
        controller_.GetEngine().GetWindowHandle()->setGeometry(0, 0, 320, 240);
        mediaLog_.Listen(controller_, {L"MediaLoaded", L"MediaPlaying", L"MediaPaused", L"MediaStopped", L"MediaAborted",
                                     L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged"});
    }
    void TearDown() override { controller_.GetEngine().Stop(); }
    CEngineDS& engine() { return controller_.GetEngine(); }
    bool WaitFor(const std::wstring& name, int count = 1, int timeoutMs = 30000) {
        return WaitUntil([&] { return events_.Count(name) >= count; }, timeoutMs);
    }

    // Loads `name`, plays it from its start and waits for its end: the status events must be
    // exactly loaded, playing, stopped, completed, with the end's position report (duration,
    // duration) right before "MediaStopped". Pictures must have been shown when it has video.
    void PlayToEnd(const char* name) {
        SCOPED_TRACE(name);
        events_.Clear();
        CClipInfo clip(FixturePathW(name));
        ASSERT_TRUE(controller_.Load(&clip));
        const int duration = static_cast<int>(engine().GetDuration());
        // The renderers' figures, read while the graph still exists: the end's position report
        // comes before the engine stops and releases the graph.
        CEngineDS::RendererStats atEnd;
        events_.onEvent = [&](const CEventRecorder::Event& e) {
            if (e.name == L"MediaPositionChanged") atEnd = engine().GetRendererStats();
        };
        controller_.TogglePlay();
        const bool completed = WaitFor(L"MediaCompleted", 1, 60000);
        events_.onEvent = nullptr;
        ASSERT_TRUE(completed) << JoinNames(events_.StatusNames());
        EXPECT_EQ(JoinNames(events_.StatusNames()), "MediaLoaded, MediaPlaying, MediaStopped, MediaCompleted");
        const auto& ev = events_.Events();
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev[ev.size() - 3].name, L"MediaPositionChanged");
        EXPECT_EQ(ev[ev.size() - 3].arg1, duration);
        EXPECT_EQ(ev[ev.size() - 3].arg2, duration);
        EXPECT_EQ(controller_.GetStateName(), L"Stopped");
        if (!clip.noVideo) {
            EXPECT_GT(atEnd.framesPresented, 0);
        }
    }

    // The application must exist before the first widget member is constructed.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } appFirst_;
    QWidget parent_;
    CPlaybackController controller_;
    CEventRecorder events_;
    CMediaEventLog mediaLog_{events_};  // the controller's typed notifications, by name
};
