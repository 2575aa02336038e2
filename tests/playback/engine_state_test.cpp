// The engine states as a table: which engine operation each request becomes in each state, and
// the controller's transitions on the engine's events.
#include "playback/engine_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "aspect/aspect_ratio.h"
#include "playback/clip_info.h"
#include "playback/engine_ds.h"
#include "playback/playback_controller.h"
#include "playback/support/media_event_log.h"
#include "support/event_recorder.h"
#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

namespace {

// An engine that only records which transport operation was asked for.
class CRecordingEngine : public CEngineDS {
public:
    // Each override appends its name and a semicolon, so the string holds both the order and the
    // number of calls: a doubled request would read "Play;Play;" and fail the comparison with
    // "Play;".
    void Play() override { calls += "Play;"; }
    void Pause() override { calls += "Pause;"; }
    void Stop() override { calls += "Stop;"; }
    void Abort() override { calls += "Abort;"; }
    std::string calls;
};

// The order must match the expected[] array in RequestTable, which is indexed by these values; the
// loop there also relies on kToggle being the first and kAbort the last.
enum Request { kToggle, kPause, kResume, kStop, kAbort };

// The state gets the engine as an argument and decides whether to call it, so a state can be
// tested here without a controller.
void Send(IEngineState* state, Request r, CEngineDS& engine) {
    switch (r) {
        case kToggle: state->TogglePlay(engine); break;
        case kPause: state->Pause(engine); break;
        case kResume: state->Resume(engine); break;
        case kStop: state->Stop(engine); break;
        case kAbort: state->Abort(engine); break;
    }
}

// A row lists what the engine must be asked for in that state. An empty string means the request
// is swallowed: Pause while paused, for example, must not reach the engine, while TogglePlay in
// the same state becomes Play.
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
        // A fresh engine for each cell keeps calls from one request out of the next comparison.
        for (int r = kToggle; r <= kAbort; ++r) {
            CRecordingEngine engine;
            Send(row.state, static_cast<Request>(r), engine);
            EXPECT_EQ(engine.calls, expected[r]) << Narrow(row.name) << " request " << r;
        }
    }
}

// States are compared by address, so Instance() must hand out the same object on every call.
TEST(EngineState, SameStateIsTheSameObject) {
    EXPECT_EQ(CEngineStateLoaded::Instance(), CEngineStateLoaded::Instance());
    EXPECT_EQ(CEngineStatePlaying::Instance(), CEngineStatePlaying::Instance());
    EXPECT_EQ(CEngineStatePaused::Instance(), CEngineStatePaused::Instance());
    EXPECT_EQ(CEngineStateStopped::Instance(), CEngineStateStopped::Instance());
    EXPECT_EQ(CEngineStateAborted::Instance(), CEngineStateAborted::Instance());
    // The two classes are distinct types; the casts to the common base make their pointers
    // comparable.
    EXPECT_NE(static_cast<IEngineState*>(CEngineStateStopped::Instance()),
              static_cast<IEngineState*>(CEngineStateAborted::Instance()));
}

// The controller's transitions, driven by raising the engine's events on its subject directly; the
// state must already be switched when the "Media" event is raised.
TEST(EngineState, ControllerTransitionsOnEngineEvents) {
    // The application has to exist before the QWidget below is constructed, as Qt requires.
    TestApp();
    QWidget parent;
    CPlaybackController controller;
    ASSERT_TRUE(controller.Init(&parent));
    EXPECT_EQ(controller.GetStateName(), L"Stopped");

    // through: the arguments arrive unchanged (the volume events; the position in whole seconds,
    // as no graph knows a better one); otherwise the state notifications carry no item, as no Load
    // runs. "Loaded" outside a Load names no record: nothing is told.
    struct Row {
        // The rows run in sequence on one controller, and an unchanged state means the one left by
        // the row before. That is why "Playing" is repeated: it brings the state away from Aborted
        // or Stopped, so that the next row has a real transition to show.
        const wchar_t* engineEvent;
        const wchar_t* raised;
        const wchar_t* stateAfter;  // nullptr: unchanged
        bool through;
    } rows[] = {
        {L"Loading", L"MediaLoading", nullptr, false},
        {L"Loaded", nullptr, nullptr, false},
        {L"Playing", L"MediaPlaying", L"Playing", false},
        {L"PositionChanged", L"MediaPositionChanged", nullptr, true},
        {L"Paused", L"MediaPaused", L"Paused", false},
        {L"VolumeChanged", L"VolumeChanged", nullptr, true},
        {L"MuteChanged", L"MuteChanged", nullptr, true},
        {L"Aborted", L"MediaAborted", L"Aborted", false},
        {L"Playing", L"MediaPlaying", L"Playing", false},
        {L"Stopped", L"MediaStopped", L"Stopped", false},
        {L"Playing", L"MediaPlaying", L"Playing", false},
        {L"Completed", L"MediaCompleted", L"Stopped", false},
        {L"Playing", L"MediaPlaying", L"Playing", false},
        // A failed load reaches the controller typed, with its record (the engine's load-outcome
        // call; see MediaListeners below and EngineTest.MissingPath*): the named event alone
        // carries no record and switches nothing.
        {L"LoadFailed", nullptr, nullptr, false},
        {L"UserAbort", nullptr, nullptr, false},
        {L"ErrorAbort", nullptr, nullptr, false},
    };
    // Both sources write into this one recorder: the volume and mute events by name, and the typed
    // media notifications through the CMediaEventLog. The size check below therefore counts them
    // together.
    CEventRecorder recorder;
    recorder.Listen(controller, {L"VolumeChanged", L"MuteChanged"});
    CMediaEventLog media(recorder);
    media.Listen(controller, {L"MediaLoading", L"MediaLoaded", L"MediaPlaying", L"MediaPaused", L"MediaStopped",
                              L"MediaAborted", L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged"});
    std::wstring stateAtRaise;
    // Samples the state at the moment of the notification. Reading it after Notify returns could
    // not tell whether the switch came before or after the listeners were told.
    recorder.onEvent = [&](const CEventRecorder::Event&) { stateAtRaise = controller.GetStateName(); };

    // Both values move after each row that raises something, so an argument kept from an earlier
    // row would not match. Rows that raise nothing skip the step: "Loading" uses 1234 and 5678,
    // "Playing" 1235 and 5677, and "PositionChanged" must then deliver 1236 and 5676.
    EventArg a1 = 1234, a2 = 5678;
    for (const Row& row : rows) {
        // Taken before the event, as the expected value for rows whose stateAfter is null.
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
        // Exactly one notification per engine event; the assertion also guards the indexing of
        // Events()[0] that follows.
        ASSERT_EQ(recorder.Events().size(), 1u) << Narrow(row.engineEvent);
        EXPECT_EQ(recorder.Events()[0].name, row.raised);
        // State notifications show 0 here because their clip pointer is null without a Load; the
        // engine's own arguments must not leak through in its place.
        EXPECT_EQ(recorder.Events()[0].arg1, row.through ? a1 : 0) << Narrow(row.engineEvent);
        EXPECT_EQ(recorder.Events()[0].arg2, row.through ? a2 : 0) << Narrow(row.engineEvent);
        EXPECT_EQ(stateAtRaise, expectedState) << "state not switched before " << Narrow(row.raised);
        ++a1;
        --a2;
    }
}

TEST(EngineState, InitMakesTheSourceFitCurrentAndTheStateStopped) {
    TestApp();
    QWidget parent;
    CPlaybackController controller;
    // Starts from a different ratio, so the check below proves that Init itself sets the source
    // fit.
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
    // Before Init the state name is empty, not "Stopped"; the requests below must cope with that.
    EXPECT_EQ(controller.GetStateName(), L"");
    CEventRecorder recorder;
    // Listens on the engine instead of the controller, to catch an operation that got through even
    // if the controller told nobody.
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
    // The recorder was attached before Init, so this also shows that Init raised none of the
    // listened events.
    EXPECT_TRUE(recorder.Events().empty()) << JoinNames(recorder.Names());
    EXPECT_EQ(controller.GetStateName(), L"Stopped");
}

}  // namespace

namespace {

// Writes what it is told into a shared journal, tagged with its name.
class CJournalListener : public IMediaListener {
public:
    // The journal is held by reference and shared, so the entries of several listeners fall into
    // one sequence and their relative order can be checked. It must outlive the listeners.
    CJournalListener(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    void OnMediaLoaded(CClipInfo& clip) override { Write("loaded " + Narrow(clip.path)); }
    // The state is written as its number, which is what the expected strings contain. The entry is
    // written before onState runs, so a listener that removes itself there has still recorded this
    // notification.
    void OnMediaState(MediaState state, CClipInfo*) override {
        Write("state " + std::to_string(static_cast<int>(state)));
        if (onState) onState();
    }
    void OnMediaPosition(const MediaPosition& p) override {
        Write("position " + std::to_string(p.position) + "/" + std::to_string(p.duration));
    }
    void OnMediaSeeked(REFERENCE_TIME position) override { Write("seeked " + std::to_string(position)); }
    // Optional hook, skipped while empty; a test uses it to change the listener list in the middle
    // of a round.
    std::function<void()> onState;

private:
    void Write(const std::string& what) { journal_.push_back(name_ + ": " + what); }
    std::string name_;
    std::vector<std::string>& journal_;
};

}  // namespace

// The playlist listener is registered first but must be told last: its place comes from
// SetPlaylistListener, not from the order of registration. The others follow the order in which
// they were added.
TEST(MediaListeners, TheControllerTellsEachListenerOnceInOrderAndThePlaylistLast) {
    TestApp();
    CPlaybackController controller;
    std::vector<std::string> journal;
    CJournalListener playlist("playlist", journal), first("first", journal), second("second", journal);
    controller.SetPlaylistListener(&playlist);
    controller.AddMediaListener(&first);
    controller.AddMediaListener(&second);
    controller.AddMediaListener(&first);  // a second add changes nothing

    CClipInfo clip(L"/media/a.mkv");
    controller.RaiseLoaded(clip);
    // Odd values, so that any rounding to whole seconds on the way would show up in the journal.
    controller.RaisePosition({123456789, 987654321});
    controller.RaiseSeeked(123450000);
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "first: loaded /media/a.mkv", "second: loaded /media/a.mkv", "playlist: loaded /media/a.mkv",
                           "first: position 123456789/987654321", "second: position 123456789/987654321",
                           "playlist: position 123456789/987654321", "first: seeked 123450000",
                           "second: seeked 123450000", "playlist: seeked 123450000"}));

    // A listener that leaves while it is told: the others are still told, it is not told again.
    journal.clear();
    // Removal happens while the controller is going through its listeners. In the Completed round
    // (5) all three still write; in the Stopped round (3) "first" is missing, and "second" must
    // not have been skipped because of the gap.
    first.onState = [&] { controller.RemoveMediaListener(&first); };
    controller.RaiseState(MediaState::Completed);
    controller.RaiseState(MediaState::Stopped);
    EXPECT_EQ(journal, (std::vector<std::string>{"first: state 5", "second: state 5", "playlist: state 5",
                                                 "second: state 3", "playlist: state 3"}));

    // Removing the playlist listener (or any) ends its notifications.
    journal.clear();
    // The playlist listener was set through its own call but leaves through the common one.
    // "first" already removed itself, so nobody is left afterwards.
    controller.RemoveMediaListener(&playlist);
    controller.RemoveMediaListener(&second);
    controller.RaiseState(MediaState::Paused);
    EXPECT_TRUE(journal.empty());
}

TEST(MediaListeners, ALoadTellsTheRecordItWasGivenAndAFailureNamesIt) {
    TestApp();
    QWidget parent;
    CPlaybackController controller;
    ASSERT_TRUE(controller.Init(&parent));
    std::vector<CClipInfo*> loaded, failed;
    // Collects addresses, not copies, so the checks below prove that the notifications name the
    // very record passed to Load.
    struct Listener : IMediaListener {
        std::vector<CClipInfo*>& loaded;
        std::vector<CClipInfo*>& failed;
        Listener(std::vector<CClipInfo*>& l, std::vector<CClipInfo*>& f) : loaded(l), failed(f) {}
        void OnMediaLoaded(CClipInfo& clip) override { loaded.push_back(&clip); }
        void OnMediaState(MediaState state, CClipInfo* clip) override {
            // Other states arrive here too, such as those around the loads; they are filtered out.
            if (state == MediaState::LoadFailed) failed.push_back(clip);
        }
    } listener(loaded, failed);
    controller.AddMediaListener(&listener);

    CClipInfo good(FixturePathW("playback/long20.mkv"));
    ASSERT_TRUE(controller.Load(&good));
    // Checked before the second load: one successful load tells exactly one record.
    EXPECT_EQ(loaded, (std::vector<CClipInfo*>{&good}));
    CClipInfo missing(L"/nonexistent/tavix-missing.mkv");
    EXPECT_FALSE(controller.Load(&missing));
    EXPECT_EQ(failed, (std::vector<CClipInfo*>{&missing}));
    // The listener and its vectors are declared after the controller and so are destroyed before
    // it. It has to be unregistered first, or the controller would keep a pointer to a dead
    // object.
    controller.RemoveMediaListener(&listener);
    controller.GetEngine().Stop();
}
