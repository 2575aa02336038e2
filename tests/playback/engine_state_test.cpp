// The engine states as a table: which engine operation each request becomes in each state, and
// the controller's transitions on the engine's events.
#include "playback/engine_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

extern "C" {
#include <libavutil/log.h>
}

#include "aspect/aspect_ratio.h"
#include "playback/engine_ds.h"
#include "playback/playback_controller.h"
#include "support/event_recorder.h"
#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

namespace {

// An engine that only records which transport operation was asked for.
class CRecordingEngine : public CEngineDS {
public:
    void Play() override { calls += "Play;"; }
    void Pause() override { calls += "Pause;"; }
    void Stop() override { calls += "Stop;"; }
    void Abort() override { calls += "Abort;"; }
    std::string calls;
};

enum Request { kToggle, kPause, kResume, kStop, kAbort };

void Send(IEngineState* state, Request r, CEngineDS& engine) {
    switch (r) {
        case kToggle: state->TogglePlay(engine); break;
        case kPause: state->Pause(engine); break;
        case kResume: state->Resume(engine); break;
        case kStop: state->Stop(engine); break;
        case kAbort: state->Abort(engine); break;
    }
}

TEST(EngineState, RequestTable) {
    struct Row {
        IEngineState* state;
        const wchar_t* name;
        const char* toggle;
        const char* pause;
        const char* resume;
        const char* stop;
        const char* abort;
    } rows[] = {
        {CEngineStateLoaded::Instance(), L"Loaded", "Play;", "", "", "", ""},
        {CEngineStatePlaying::Instance(), L"Playing", "Pause;", "Pause;", "", "Stop;", "Abort;"},
        {CEngineStatePaused::Instance(), L"Paused", "Play;", "", "Play;", "Stop;", "Abort;"},
        {CEngineStateStopped::Instance(), L"Stopped", "Play;", "", "", "", ""},
        {CEngineStateAborted::Instance(), L"Aborted", "Play;", "", "", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.state->GetName(), row.name);
        const char* expected[] = {row.toggle, row.pause, row.resume, row.stop, row.abort};
        for (int r = kToggle; r <= kAbort; ++r) {
            CRecordingEngine engine;
            Send(row.state, static_cast<Request>(r), engine);
            EXPECT_EQ(engine.calls, expected[r]) << Narrow(row.name) << " request " << r;
        }
    }
}

TEST(EngineState, SameStateIsTheSameObject) {
    EXPECT_EQ(CEngineStateLoaded::Instance(), CEngineStateLoaded::Instance());
    EXPECT_EQ(CEngineStatePlaying::Instance(), CEngineStatePlaying::Instance());
    EXPECT_EQ(CEngineStatePaused::Instance(), CEngineStatePaused::Instance());
    EXPECT_EQ(CEngineStateStopped::Instance(), CEngineStateStopped::Instance());
    EXPECT_EQ(CEngineStateAborted::Instance(), CEngineStateAborted::Instance());
    EXPECT_NE(static_cast<IEngineState*>(CEngineStateStopped::Instance()),
              static_cast<IEngineState*>(CEngineStateAborted::Instance()));
}

// The controller's transitions, driven by raising the engine's events on its subject directly; the
// state must already be switched when the "Media" event is raised.
TEST(EngineState, ControllerTransitionsOnEngineEvents) {
    TestApp();
    QWidget parent;
    CPlaybackController controller;
    ASSERT_TRUE(controller.Init(&parent));
    EXPECT_EQ(controller.GetStateName(), L"Stopped");

    struct Row {
        const wchar_t* engineEvent;
        const wchar_t* raised;
        const wchar_t* stateAfter;  // nullptr: unchanged
    } rows[] = {
        {L"Loading", L"MediaLoading", nullptr},    {L"Loaded", L"MediaLoaded", nullptr},
        {L"Playing", L"MediaPlaying", L"Playing"}, {L"PositionChanged", L"MediaPositionChanged", nullptr},
        {L"Paused", L"MediaPaused", L"Paused"},    {L"VolumeChanged", L"VolumeChanged", nullptr},
        {L"MuteChanged", L"MuteChanged", nullptr}, {L"Aborted", L"MediaAborted", L"Aborted"},
        {L"Playing", L"MediaPlaying", L"Playing"}, {L"Stopped", L"MediaStopped", L"Stopped"},
        {L"Playing", L"MediaPlaying", L"Playing"}, {L"Completed", L"MediaCompleted", L"Stopped"},
        {L"Playing", L"MediaPlaying", L"Playing"}, {L"LoadFailed", L"MediaLoadFailed", L"Stopped"},
        {L"UserAbort", nullptr, nullptr},          {L"ErrorAbort", nullptr, nullptr},
    };
    CEventRecorder recorder;
    recorder.Listen(controller,
                    {L"MediaLoading", L"MediaLoaded", L"MediaPlaying", L"MediaPaused", L"MediaStopped", L"MediaAborted",
                     L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged", L"VolumeChanged", L"MuteChanged"});
    std::wstring stateAtRaise;
    recorder.onEvent = [&](const CEventRecorder::Event&) { stateAtRaise = controller.GetStateName(); };

    EventArg a1 = 1234, a2 = 5678;
    for (const Row& row : rows) {
        const std::wstring before = controller.GetStateName();
        recorder.Clear();
        stateAtRaise.clear();
        controller.GetEngine().Notify(row.engineEvent, a1, a2);
        const std::wstring expectedState = row.stateAfter ? row.stateAfter : before;
        EXPECT_EQ(controller.GetStateName(), expectedState) << Narrow(row.engineEvent);
        if (!row.raised) {
            EXPECT_TRUE(recorder.Events().empty()) << Narrow(row.engineEvent);
            continue;
        }
        ASSERT_EQ(recorder.Events().size(), 1u) << Narrow(row.engineEvent);
        EXPECT_EQ(recorder.Events()[0].name, row.raised);
        EXPECT_EQ(recorder.Events()[0].arg1, a1);
        EXPECT_EQ(recorder.Events()[0].arg2, a2);
        EXPECT_EQ(stateAtRaise, expectedState) << "state not switched before " << Narrow(row.raised);
        ++a1;
        --a2;
    }
}

TEST(EngineState, InitMakesTheSourceFitCurrentAndTheStateStopped) {
    TestApp();
    QWidget parent;
    CPlaybackController controller;
    SetCurrentAspectRatio(CAspectRatioFit16_9::Instance());
    ASSERT_TRUE(controller.Init(&parent));
    EXPECT_EQ(GetCurrentAspectRatio(), static_cast<IAspectRatio*>(CAspectRatioFitSource::Instance()));
    EXPECT_EQ(controller.GetStateName(), L"Stopped");
    EXPECT_EQ(controller.GetEngine().GetWindowHandle()->parentWidget(), &parent);
    EXPECT_TRUE(av_log_get_flags() & AV_LOG_SKIP_REPEATED) << "FFmpeg skips repeated log lines";
    // Without a parent there is no engine window and no usable playback.
    CPlaybackController orphan;
    EXPECT_FALSE(orphan.Init(nullptr));
}

TEST(EngineState, RequestsBeforeInitAndWithoutGraphDoNothing) {
    TestApp();
    CPlaybackController controller;
    EXPECT_EQ(controller.GetStateName(), L"");
    CEventRecorder recorder;
    recorder.Listen(controller.GetEngine(), {L"Playing", L"Paused", L"Stopped", L"Aborted", L"PositionChanged"});
    controller.TogglePlay();
    controller.Stop();
    controller.Abort();
    EXPECT_TRUE(recorder.Events().empty());

    QWidget parent;
    ASSERT_TRUE(controller.Init(&parent));
    // Stopped state, no graph: Play finds no graph; Stop and Abort are ignored by the state.
    controller.TogglePlay();
    controller.Stop();
    controller.Abort();
    controller.SetPosition(5.0);
    EXPECT_TRUE(recorder.Events().empty()) << JoinNames(recorder.Names());
    EXPECT_EQ(controller.GetStateName(), L"Stopped");
}

}  // namespace
