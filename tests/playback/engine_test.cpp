// The engine and the controller over real media: loading, the media record, transport, seeking,
// the end of a stream, abort, volume and mute, the keyboard steps. Runs under offscreen Qt and
// SDL's dummy audio driver; every wait spins the event loop with a generous time-out.
#include "playback/engine_ds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <thread>

#include "platform/graph/filter_graph.h"
#include "app/misc_func.h"
#include "playback/clip_info.h"
#include "playback/engine_state.h"
#include "playback/playback_controller.h"
#include "playback/support/media_event_log.h"
#include "support/event_recorder.h"
#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

namespace {

// The recorder holds just the names it listens to, so the exact sequences expected in the tests
// below speak of these events and no others. An engine event left out here cannot make a test
// fail.
const std::vector<std::wstring> kEngineEvents = {L"Loaded",     L"LoadFailed",      L"Playing",       L"Paused",
                                                 L"Stopped",    L"Aborted",         L"Completed",     L"UserAbort",
                                                 L"ErrorAbort", L"PositionChanged", L"VolumeChanged", L"MuteChanged"};
const std::vector<std::wstring> kMediaEvents = {
    L"MediaLoading",   L"MediaLoaded",     L"MediaPlaying",         L"MediaPaused",   L"MediaStopped", L"MediaAborted",
    L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged", L"VolumeChanged", L"MuteChanged"};

class EngineTest : public ::testing::Test {
protected:
    // The recorders are attached last, so whatever Init raises is not part of any test's sequence.
    // The engine window gets a fixed 320 x 240, which the geometry checks of the video window rely
    // on.
    void SetUp() override {
        TestApp();
        parent_.resize(320, 240);
        parent_.show();
        ASSERT_TRUE(controller_.Init(&parent_));
        engine().GetWindowHandle()->setGeometry(0, 0, 320, 240);
        engineEvents_.Listen(engine(), kEngineEvents);
        mediaEvents_.Listen(controller_, {L"VolumeChanged", L"MuteChanged"});
        mediaLog_.Listen(controller_, kMediaEvents);
    }
    // Runs even when an assertion ended the test early, so playback is stopped before the
    // fixture's members are destroyed.
    void TearDown() override { controller_.GetEngine().Stop(); }

    CEngineDS& engine() { return controller_.GetEngine(); }

    // Sets just the path and leaves the other fields as the caller prepared them; a test can
    // therefore preset a field and see what the load does to it.
    bool LoadFixture(CClipInfo& clip, const std::string& name) {
        clip.path = FixturePathW(name);
        return controller_.Load(&clip);
    }
    // Counts what was recorded since the last Clear, so an event raised before the call satisfies
    // it at once. To wait for a new one, clear the recorder first or ask for a higher count.
    bool WaitFor(const std::wstring& engineEvent, int count = 1, int timeoutMs = 30000) {
        return WaitUntil([&] { return engineEvents_.Count(engineEvent) >= count; }, timeoutMs);
    }
    // Waits until the poll reports a position of at least `seconds`.
    bool WaitForPosition(int seconds, int timeoutMs = 30000) {
        return WaitUntil([&] { return engine().GetPosition() >= seconds; }, timeoutMs);
    }

    // The application must exist before the first widget member is constructed.
    struct AppFirst {
        // Members are constructed in the order of their declaration and before SetUp runs, so
        // calling TestApp there would be too late for parent_. This member must stay ahead of it.
        AppFirst() { TestApp(); }
    } appFirst_;
    QWidget parent_;
    CPlaybackController controller_;
    CEventRecorder engineEvents_;
    CEventRecorder mediaEvents_;
    // Built on mediaEvents_, so it has to be declared after it.
    CMediaEventLog mediaLog_{mediaEvents_};  // the controller's typed notifications, by name
};

TEST_F(EngineTest, MissingPathRaisesOnlyLoadFailed) {
    CClipInfo clip(L"/nonexistent/folder/missing.mkv");
    // The file is refused before anything is loaded, so the state stays "Stopped" and no
    // "MediaLoading" is told, although the log listens for it.
    EXPECT_FALSE(controller_.Load(&clip));
    EXPECT_EQ(clip.loadFailed, 1);
    EXPECT_EQ(JoinNames(engineEvents_.Names()), "LoadFailed");
    EXPECT_EQ(engineEvents_.Events()[0].arg1, 0);  // the record goes typed to the controller
    // The second argument identifies the engine that raised the event.
    EXPECT_EQ(engineEvents_.Events()[0].arg2, reinterpret_cast<EventArg>(&engine()));
    EXPECT_EQ(controller_.GetStateName(), L"Stopped");
    EXPECT_EQ(JoinNames(mediaEvents_.Names()), "MediaLoadFailed");
    // The typed failure carries the caller's own record, compared by address.
    EXPECT_EQ(mediaEvents_.Events()[0].arg1, reinterpret_cast<EventArg>(&clip));
}

TEST_F(EngineTest, MissingPathAfterPlayingRaisesStoppedThenLoadFailed) {
    CClipInfo good;
    ASSERT_TRUE(LoadFixture(good, "h264_aac.mkv"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Playing"));
    // Drops the events of the good item, so the sequence below starts with the second Load.
    engineEvents_.Clear();
    CClipInfo missing(L"/nonexistent/missing.mp4");
    EXPECT_FALSE(controller_.Load(&missing));
    // The running item is stopped before the new path is tried; a failed load therefore does not
    // leave the old item playing.
    EXPECT_EQ(JoinNames(engineEvents_.StatusNames()), "Stopped, LoadFailed");
    EXPECT_EQ(missing.loadFailed, 1);
    EXPECT_FALSE(engine().IsLoaded());
    // Nothing is left to play: the failed item must not start.
    controller_.TogglePlay();
    // Gives a late "Playing" 300 ms to arrive; checking at once could miss one raised from the
    // event loop.
    SpinFor(300);
    EXPECT_EQ(engineEvents_.Count(L"Playing"), 0);
    EXPECT_EQ(controller_.GetStateName(), L"Stopped");
}

TEST_F(EngineTest, DamagedFilesFailOrPlayWithoutHanging) {
    // One controller takes all the files in turn, so each load also has to cope with what the one
    // before left behind.
    for (const char* name : {"empty.mkv", "random.mkv", "truncated.mkv", "overwritten.mkv"}) {
        SCOPED_TRACE(name);
        engineEvents_.Clear();
        CClipInfo clip;
        // Either outcome is accepted for any of the files, as how much of a damaged file is usable
        // is not fixed. A failure must set the flag and raise the event exactly once; a success
        // must reach an end.
        if (!LoadFixture(clip, name)) {
            EXPECT_EQ(clip.loadFailed, 1);
            EXPECT_EQ(engineEvents_.Count(L"LoadFailed"), 1);
            continue;
        }
        controller_.TogglePlay();
        // Whatever it holds, the item ends on its own (completion or an error abort).
        EXPECT_TRUE(WaitFor(L"Completed", 1, 60000)) << JoinNames(engineEvents_.StatusNames());
    }
}

TEST_F(EngineTest, AFailedLoadSaysWhyInTheRecord) {
    const struct {
        std::wstring path;
        const wchar_t* reason;
    } cases[] = {
        {L"/nonexistent/folder/missing.mkv", L"Cannot open: file not found"},
        {FixturePathW("random.mkv"), L"Cannot open: invalid data"},
        {FixturePathW("empty.mkv"), nullptr},  // FFmpeg's own words; checked for the prefix only
        {FixturePathW("window"), L"Cannot open: not a regular file"},
    };
    // The path is the trace text, so a failing case can be told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToThreadAnsi(c.path));
        CClipInfo clip(c.path);
        EXPECT_FALSE(controller_.Load(&clip));
        EXPECT_EQ(clip.loadFailed, 1);
        if (c.reason)
            EXPECT_EQ(clip.failReason, c.reason);
        else
            EXPECT_EQ(clip.failReason.rfind(L"Cannot open: ", 0), 0u) << ToThreadAnsi(clip.failReason);
        // The prefix alone is not enough: some reason has to follow it.
        EXPECT_GT(clip.failReason.size(), std::wstring(L"Cannot open: ").size());
    }
    // The same record loaded well afterwards says nothing any more.
    CClipInfo clip(FixturePathW("random.mkv"));
    // Fails first to leave a reason in the record; without that, the empty reason at the end would
    // prove nothing.
    EXPECT_FALSE(controller_.Load(&clip));
    ASSERT_FALSE(clip.failReason.empty());
    clip.path = FixturePathW("h264_aac.mkv");
    ASSERT_TRUE(controller_.Load(&clip));
    EXPECT_EQ(clip.loadFailed, 0);
    EXPECT_EQ(clip.failReason, L"");
}

TEST_F(EngineTest, PathIsOpenedExactlyAsWritten) {
    CClipInfo mixed;
    EXPECT_TRUE(LoadFixture(mixed, "playback/MixedCase.MKV"));
    CClipInfo lower;
    // Differs from the file on disk in letter case alone, so the failure expected here needs a
    // case-sensitive file system.
    EXPECT_FALSE(LoadFixture(lower, "playback/mixedcase.mkv"));
    EXPECT_EQ(lower.loadFailed, 1);
}

// The record's display size: the native size times the pixel aspect ratio, turned as the display
// matrix says (the native size is that of the pictures the graph delivers, already turned).
TEST_F(EngineTest, TheRecordCarriesTheDisplaySize) {
    // The three cases separate the two effects. The first has wide pixels: 720 becomes 1024, a
    // pixel ratio of 64:45 as 720 * 64 / 45 = 1024, and the height stays. The rotated one already
    // has turned native sizes, so turning it again would wrongly give 64 x 32. The last has square
    // pixels and no rotation.
    const struct {
        const char* file;
        int width, height, displayWidth, displayHeight;
    } cases[] = {
        {"anamorphic_720x576.mpg", 720, 576, 1024, 576},
        {"rotated_90.mp4", 32, 64, 32, 64},
        {"h264_aac.mkv", 320, 240, 320, 240},
    };
    for (const auto& c : cases) {
        CClipInfo clip;
        ASSERT_TRUE(LoadFixture(clip, c.file)) << c.file;
        EXPECT_EQ(clip.width, c.width) << c.file;
        EXPECT_EQ(clip.height, c.height) << c.file;
        EXPECT_EQ(clip.displayWidth, c.displayWidth) << c.file;
        EXPECT_EQ(clip.displayHeight, c.displayHeight) << c.file;
        EXPECT_EQ(clip.ShownWidth(), c.displayWidth) << c.file;
    }
}

TEST_F(EngineTest, VideoFileFillsTheRecord) {
    CClipInfo clip;
    clip.loadFailed = 1;  // a successful load clears it
    ASSERT_TRUE(LoadFixture(clip, "h264_aac.mkv"));
    EXPECT_EQ(clip.loadFailed, 0);
    EXPECT_EQ(clip.noVideo, 0);
    EXPECT_EQ(clip.width, 320);
    EXPECT_EQ(clip.height, 240);
    // A tolerance, because a container's duration rarely is a round number of seconds: audio and
    // video frames do not end together.
    EXPECT_NEAR(clip.duration, 5.0, 0.2);
    EXPECT_EQ(clip.canSeekAbsolute, 1);
    EXPECT_EQ(clip.canSeekForward, 1);
    EXPECT_EQ(clip.canSeekBackward, 1);
    EXPECT_GT(clip.fileSize, 0u);
    EXPECT_GT(clip.lastAccessTime, 0);
    EXPECT_GT(clip.creationTime, 0);
    EXPECT_TRUE(engine().IsLoaded());
    EXPECT_EQ(engine().GetStatus(), L"Loaded");
    EXPECT_NE(engine().GetPlaybackInfo(), nullptr);
    // The video window lives inside the engine window and fills it.
    QWidget* window = engine().GetWindowHandle();
    EXPECT_EQ(window->objectName(), "Tavix Media Engine");
    // The engine window is disabled, so Qt delivers no mouse or keyboard input to it or its
    // children.
    EXPECT_FALSE(window->isEnabled());
    const auto children = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Exactly one direct child, so children[0] below is the video window.
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, 320, 240));
    // The child has to follow a later resize as well, not just take the size it finds at load.
    window->resize(200, 100);
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, 200, 100));
}

TEST_F(EngineTest, AudioOnlyFileHasNoVideoAndAnEmptyWindow) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "audio.mp3"));
    EXPECT_EQ(clip.noVideo, 1);
    EXPECT_EQ(clip.width, 0);
    EXPECT_EQ(clip.height, 0);
    // Without video the engine window collapses to nothing; SetUp had given it 320 x 240, so the
    // load itself must have done this.
    EXPECT_EQ(engine().GetWindowHandle()->geometry(), QRect(0, 0, 0, 0));
    EXPECT_NEAR(clip.duration, 3.0, 0.3);
}

TEST_F(EngineTest, ControllerLoadPlayPauseSequence) {
    std::wstring stateAtLoaded;
    // Samples the controller's state inside the notification, as it can't be seen once Load has
    // returned.
    mediaEvents_.onEvent = [&](const CEventRecorder::Event& e) {
        if (e.name == L"MediaLoaded") stateAtLoaded = controller_.GetStateName();
    };
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "playback/long20.mkv"));
    // This order is the reverse of the transport events: "MediaPlaying" arrives with the state
    // already switched, "MediaLoaded" while the old state still stands. A listener must not
    // conclude from the state that nothing is loaded.
    EXPECT_EQ(stateAtLoaded, L"Stopped");  // switched only after Load returns
    EXPECT_EQ(controller_.GetStateName(), L"Loaded");
    controller_.Stop();  // ignored in the loaded state: the graph stays
    EXPECT_TRUE(engine().IsLoaded());
    EXPECT_EQ(engineEvents_.Count(L"Stopped"), 0);

    controller_.TogglePlay();
    EXPECT_EQ(controller_.GetStateName(), L"Playing");
    // Called on the engine directly, since TogglePlay in the playing state would pause.
    engine().Play();  // Play twice raises "Playing" once
    EXPECT_EQ(engineEvents_.Count(L"Playing"), 1);
    ASSERT_TRUE(WaitForPosition(1));
    controller_.TogglePlay();
    EXPECT_EQ(controller_.GetStateName(), L"Paused");
    engine().Pause();  // Pause while paused raises nothing
    EXPECT_EQ(engineEvents_.Count(L"Paused"), 1);
    // The poll keeps running while paused, and the position stands still.
    const int pollsBefore = engineEvents_.Count(L"PositionChanged");
    // Exact equality is meant below: while paused the position must not move at all, even though
    // polls continue to report it.
    const double pausedAt = engine().GetPosition();
    SpinFor(800);
    EXPECT_GT(engineEvents_.Count(L"PositionChanged"), pollsBefore);
    EXPECT_EQ(engine().GetPosition(), pausedAt);
    controller_.TogglePlay();
    EXPECT_EQ(controller_.GetStateName(), L"Playing");
    EXPECT_EQ(engineEvents_.Count(L"Playing"), 2);
    // Waits for a position past the pause point, so "Playing" is proved by progress and not by the
    // event alone.
    EXPECT_TRUE(WaitForPosition(static_cast<int>(pausedAt) + 1));
    EXPECT_EQ(JoinNames(mediaEvents_.StatusNames()), "MediaLoaded, MediaPlaying, MediaPaused, MediaPlaying");
}

// A load cues the graph: the first picture is decoded and shown while the item stands loaded, so
// the play that follows starts from a picture already there; the clock does not move until then.
TEST_F(EngineTest, LoadCuesTheFirstPictureWithoutPlaying) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "playback/long20.mkv"));
    ASSERT_TRUE(WaitUntil([&] { return engine().GetRendererStats().framesPresented > 0; }, 30000));
    // After the first picture, half a second more in which a running graph would present others;
    // the count must still be exactly 1 and the clock at 0.
    SpinFor(500);
    EXPECT_EQ(engine().GetRendererStats().framesPresented, 1);
    EXPECT_EQ(engine().GetPosition(), 0.0);
    EXPECT_EQ(engine().GetStatus(), L"Loaded");
    EXPECT_EQ(engineEvents_.Count(L"Playing"), 0);
    controller_.TogglePlay();
    EXPECT_TRUE(WaitForPosition(1));
    EXPECT_GT(engine().GetRendererStats().framesPresented, 1);
}

TEST_F(EngineTest, SetPositionTruncatesAndReports) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "playback/long20.mkv"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Playing"));
    // Paused first, so the clock does not move the position between the seek and the checks.
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Paused"));
    engineEvents_.Clear();
    engine().SetPosition(12.9);
    // The seek reports at once, without a turn of the event loop. 12.9 is cut to 12, and the
    // second argument is the duration in whole seconds.
    ASSERT_GE(engineEvents_.Events().size(), 1u);
    EXPECT_EQ(engineEvents_.Events()[0].name, L"PositionChanged");
    EXPECT_EQ(engineEvents_.Events()[0].arg1, 12);
    EXPECT_EQ(engineEvents_.Events()[0].arg2, 20);
    // The truncation applies to the seek itself, not just to the reported number: the engine
    // really stands at 12.0.
    EXPECT_EQ(engine().GetPosition(), 12.0);
    // Playing on from there.
    controller_.TogglePlay();
    EXPECT_TRUE(WaitForPosition(13));
    // An upper bound as well, because a jump to the end of the 20 s clip would also satisfy the
    // wait above.
    EXPECT_LT(engine().GetPosition(), 19.0);
}

TEST_F(EngineTest, EndOfStreamOrder) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "h264_aac.mkv"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Completed", 1, 60000)) << JoinNames(engineEvents_.StatusNames());
    // The last three engine events: PositionChanged (d, d), Stopped, Completed (100).
    const auto& ev = engineEvents_.Events();
    // Guards the indexing from the back; how many polls came before depends on timing, so the
    // order is checked from the end.
    ASSERT_GE(ev.size(), 3u);
    const auto& pos = ev[ev.size() - 3];
    EXPECT_EQ(pos.name, L"PositionChanged");
    EXPECT_EQ(pos.arg1, 5);
    EXPECT_EQ(pos.arg2, 5);
    EXPECT_EQ(ev[ev.size() - 2].name, L"Stopped");
    EXPECT_EQ(ev[ev.size() - 1].name, L"Completed");
    EXPECT_EQ(ev[ev.size() - 1].arg1, 100);
    // The controller passes the three on in the same order. "MediaStopped" comes before
    // "MediaCompleted", so a stop alone does not tell a listener whether the item ran to its end.
    const auto& media = mediaEvents_.Events();
    ASSERT_GE(media.size(), 3u);
    EXPECT_EQ(media[media.size() - 3].name, L"MediaPositionChanged");
    EXPECT_EQ(media[media.size() - 2].name, L"MediaStopped");
    EXPECT_EQ(media[media.size() - 1].name, L"MediaCompleted");
    EXPECT_EQ(controller_.GetStateName(), L"Stopped");
    // The engine keeps its own status, apart from the controller's state: "Completed" here, while
    // the state is "Stopped".
    EXPECT_EQ(engine().GetStatus(), L"Completed");
    // A further Stop does nothing.
    engineEvents_.Clear();
    engine().Stop();
    EXPECT_TRUE(engineEvents_.Events().empty());
    // The poll ended with the item.
    SpinFor(600);
    // A poll that kept running would have reported positions during the spin.
    EXPECT_EQ(engineEvents_.Count(L"PositionChanged"), 0);
}

TEST_F(EngineTest, SourceWithoutStreamsLoadsWithNothingConnectedAndEndsAtOnce) {
    // A raw H.264 stream without a duration: the source offers neither pin.
    CClipInfo clip;
    // The load succeeds even though there is nothing to render. Callers must not take a successful
    // load as proof of a picture, a sound or a duration.
    ASSERT_TRUE(LoadFixture(clip, "no_duration.h264"));
    EXPECT_EQ(clip.loadFailed, 0);
    EXPECT_EQ(clip.noVideo, 1);
    EXPECT_EQ(engine().GetWindowHandle()->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(engine().GetDuration(), 0.0);
    const auto stats = engine().GetRendererStats();
    EXPECT_FALSE(stats.hasAudio);
    EXPECT_FALSE(stats.hasBasicAudio);
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Completed", 1, 20000)) << JoinNames(engineEvents_.StatusNames());
    // StatusNames leaves out the position events, so the varying number of polls does not disturb
    // the comparison; the position is checked separately below.
    EXPECT_EQ(JoinNames(engineEvents_.StatusNames()), "Loaded, Playing, Stopped, Completed");
    const auto& ev = engineEvents_.Events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[ev.size() - 3].name, L"PositionChanged");
    // With no duration, both the position and the duration in the closing report are 0.
    EXPECT_EQ(ev[ev.size() - 3].arg1, 0);
    EXPECT_EQ(ev[ev.size() - 3].arg2, 0);
    EXPECT_EQ(controller_.GetStateName(), L"Stopped");
}

// A pin's error and a user abort reported by the graph end the item: the engine stops, raises the
// abort's own event, then "Completed" (100); the controller forwards the stop and the completion.
TEST_F(EngineTest, GraphAbortEventsEndTheItem) {
    struct {
        long code;
        const char* engineOrder;
        const wchar_t* abortEvent;
    } cases[] = {
        {EC_ERRORABORT, "Stopped, ErrorAbort, Completed", L"ErrorAbort"},
        {EC_USERABORT, "Stopped, UserAbort, Completed", L"UserAbort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.abortEvent));
        CClipInfo clip;
        ASSERT_TRUE(LoadFixture(clip, "playback/long20.mkv"));
        controller_.TogglePlay();
        ASSERT_TRUE(WaitForPosition(1));
        engineEvents_.Clear();
        mediaEvents_.Clear();
        // The sink belongs to the graph of this round. It is fetched anew after each load, because
        // the end of an item releases the graph.
        IMediaEventSink* sink = engine().GetGraphEventSink();
        ASSERT_NE(sink, nullptr);
        // Reported from another thread, as a delivery thread would.
        std::thread([sink, code = c.code] { sink->Notify(code, static_cast<LONG_PTR>(E_FAIL), 0); }).join();
        // The other thread has been joined by now, so the report is delivered but not yet handled.
        // The wait turns the event loop, in which the engine acts on it.
        ASSERT_TRUE(WaitFor(L"Completed", 1, 20000)) << JoinNames(engineEvents_.StatusNames());
        EXPECT_EQ(JoinNames(engineEvents_.StatusNames()), c.engineOrder);
        EXPECT_EQ(engineEvents_.Last(c.abortEvent)->arg1, 0);
        EXPECT_EQ(engineEvents_.Last(L"Completed")->arg1, 100);
        // The controller tells no abort of its own here: its listeners see the same two
        // notifications as at a natural end.
        EXPECT_EQ(JoinNames(mediaEvents_.StatusNames()), "MediaStopped, MediaCompleted");
        EXPECT_EQ(controller_.GetStateName(), L"Stopped");
        EXPECT_EQ(engine().GetGraphEventSink(), nullptr) << "the graph is released";
    }
}

TEST_F(EngineTest, AbortRewindsAndReportsPercentAfterTheRewind) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "playback/long120.mkv"));
    EXPECT_NEAR(clip.duration, 120.0, 0.5);
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Playing"));
    engine().SetPosition(30.0);
    // The seek has to be visible before the percentage is read.
    ASSERT_TRUE(WaitForPosition(30));
    // 30 s of 120 s: a quarter, before the rewind.
    EXPECT_EQ(engine().PercentPlayed(), 25);
    engineEvents_.Clear();
    controller_.Abort();
    // Names instead of StatusNames, as the position event of the rewind is part of what is
    // checked. The event loop does not run between Clear and this line, so no poll can slip in.
    ASSERT_EQ(JoinNames(engineEvents_.Names()), "PositionChanged, Aborted");
    EXPECT_EQ(engineEvents_.Events()[0].arg1, 0);
    EXPECT_EQ(engineEvents_.Events()[0].arg2, 120);
    // The percentage comes from position 0 and so is 0, not the 25 seen above. A caller who wants
    // to know how far the item got must ask PercentPlayed before the abort.
    EXPECT_EQ(engineEvents_.Events()[1].arg1, 0);  // computed after the rewind
    EXPECT_EQ(controller_.GetStateName(), L"Aborted");
    // An aborted item no longer counts as loaded, although its graph is kept; IsLoaded therefore
    // does not answer whether Play would work.
    EXPECT_FALSE(engine().IsLoaded());
    EXPECT_EQ(engine().GetPosition(), 0.0);
    // The graph stays: Play restarts the item from its beginning.
    controller_.TogglePlay();
    EXPECT_EQ(controller_.GetStateName(), L"Playing");
    EXPECT_TRUE(WaitForPosition(1));
    // Would fail if playing resumed near the 30 s mark instead of from the start.
    EXPECT_LT(engine().GetPosition(), 10.0);
    // The next load stops the aborted item first.
    engineEvents_.Clear();
    CClipInfo next;
    ASSERT_TRUE(LoadFixture(next, "h264_aac.mkv"));
    // "Stopped" appears in between because the restarted item is still playing when the next load
    // begins.
    EXPECT_EQ(JoinNames(engineEvents_.StatusNames()), "Stopped, Loaded");
}

TEST_F(EngineTest, PercentPlayedArithmetic) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "playback/long120.mkv"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Playing"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Paused"));
    // Whole seconds, then a cut quotient: 1 s of 120 s is 0.83 and gives 0, 2 s is 1.67 and gives
    // 1. The seek to 59.9 lands on 59, and 59 * 100 / 120 = 49.17 gives 49. At 119 s the result is
    // 99, so 100 is not shown before the end.
    struct {
        double seek;
        int percent;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {30, 25}, {59.9, 49}, {90, 75}, {119, 99}};
    for (const auto& c : cases) {
        engine().SetPosition(c.seek);
        EXPECT_EQ(engine().PercentPlayed(), c.percent) << c.seek;
    }
}

// The values follow 3000 * log10(volume / 100), in hundredths of a decibel and cut toward zero: 50
// gives -903.09 and so -903, 95 gives -66.8 and so -66, 3 gives -4568.6 and so -4568. Volume 0 has
// no logarithm and needs its own case, the floor of -10000, which is silence.
TEST(EngineVolume, DecibelMapping) {
    struct {
        int volume;
        int db;
    } cases[] = {{100, 0}, {50, -903}, {10, -3000}, {1, -6000}, {0, -10000}, {95, -66}, {3, -4568}};
    for (const auto& c : cases) EXPECT_EQ(CEngineDS::VolumeToDecibels(c.volume), c.db) << c.volume;
}

TEST_F(EngineTest, VolumeAndMute) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "h264_aac.mkv"));
    // Reads back what the renderer was really given, as opposed to the stored volume that
    // GetVolume returns. The two differ while muted.
    auto applied = [&] {
        auto s = engine().GetRendererStats();
        EXPECT_TRUE(s.hasBasicAudio);
        return s.appliedVolume;
    };
    EXPECT_EQ(applied(), 0);  // volume 100
    controller_.SetVolume(0);
    EXPECT_EQ(applied(), -10000);  // silent without mute
    // Volume 0 and mute apply the same level but are separate settings; one must not switch on the
    // other.
    EXPECT_EQ(controller_.GetMute(), 0);
    controller_.SetVolume(50);
    EXPECT_EQ(applied(), -903);
    controller_.SetMute(1);
    EXPECT_EQ(applied(), -10000);
    // Mute leaves the stored volume alone, so that it can be restored afterwards.
    EXPECT_EQ(controller_.GetVolume(), 50);
    controller_.SetVolume(80);  // stored, not applied while muted
    EXPECT_EQ(applied(), -10000);
    controller_.SetMute(0);
    EXPECT_EQ(applied(), CEngineDS::VolumeToDecibels(80));
    // Each call tells its listeners once, including the volume change made while muted, so a
    // volume display stays right although nothing is heard.
    EXPECT_EQ(JoinNames(mediaEvents_.StatusNames()),
              "MediaLoaded, VolumeChanged, VolumeChanged, MuteChanged, "
              "VolumeChanged, MuteChanged");
    const auto mute = mediaEvents_.Last(L"MuteChanged");
    // Checked before the value is dereferenced.
    ASSERT_TRUE(mute.has_value());
    EXPECT_EQ(mute->arg1, 0);
    EXPECT_EQ(mute->arg2, 0);
    EXPECT_EQ(mediaEvents_.Last(L"VolumeChanged")->arg1, 80);
}

// Volume and mute are set before any graph exists, so the engine must keep them and apply them to
// each graph it builds. A second load is tried during playback, as the new graph would otherwise
// start at its default level.
TEST_F(EngineTest, LoadingWhileMutedStaysSilent) {
    controller_.SetVolume(70);
    controller_.SetMute(1);
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "h264_aac.mkv"));
    EXPECT_EQ(engine().GetRendererStats().appliedVolume, -10000);
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Playing"));
    CClipInfo next;
    ASSERT_TRUE(LoadFixture(next, "audio.wav"));
    EXPECT_EQ(engine().GetRendererStats().appliedVolume, -10000);
    controller_.SetMute(0);
    // The volume stored before the first load survives both loads and takes effect on unmuting.
    EXPECT_EQ(engine().GetRendererStats().appliedVolume, CEngineDS::VolumeToDecibels(70));
}

TEST_F(EngineTest, StepLimits) {
    // The step is 5 and is clamped to 0..100: 97 + 5 = 102 becomes 100, and 3 - 5 = -2 becomes 0.
    // The starts 95 and 5 land exactly on a limit, 100 and 0 already stand on it.
    struct {
        int start;
        bool up;
        int expected;
    } volumeCases[] = {{97, true, 100}, {95, true, 100}, {50, true, 55},  {100, true, 100},
                       {3, false, 0},   {5, false, 0},   {50, false, 45}, {0, false, 0}};
    for (const auto& c : volumeCases) {
        controller_.SetVolume(c.start);
        if (c.up)
            controller_.VolumeUp();
        else
            controller_.VolumeDown();
        EXPECT_EQ(controller_.GetVolume(), c.expected) << c.start << (c.up ? " up" : " down");
    }

    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "playback/long20.mkv"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Playing"));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"Paused"));
    // The step is 10 s, clamped to the start and to the 20 s duration: 15 - 10 = 5, 7 - 10 becomes
    // 0, 12 + 10 = 22 becomes 20. The item is paused, so the clock adds nothing to the positions.
    struct {
        double at;
        bool forward;
        int expected;
    } seekCases[] = {{7, false, 0}, {15, false, 5}, {10, false, 0}, {3, true, 13}, {12, true, 20}, {19, true, 20}};
    for (const auto& c : seekCases) {
        engine().SetPosition(c.at);
        // SetPosition raises a "PositionChanged" of its own; cleared here, so the event looked up
        // below comes from the step.
        engineEvents_.Clear();
        if (c.forward)
            controller_.SeekForward();
        else
            controller_.SeekBackward();
        const auto pos = engineEvents_.Last(L"PositionChanged");
        ASSERT_TRUE(pos.has_value());
        EXPECT_EQ(pos->arg1, c.expected) << c.at << (c.forward ? " forward" : " backward");
    }
}

TEST_F(EngineTest, TransportWithoutGraphIsIgnored) {
    // The engine is called directly, past the controller's states, so its own checks for a missing
    // graph are what is tested. Queries answer with zero, false or null.
    engine().Play();
    engine().Pause();
    engine().Run();
    engine().Stop();
    engine().SetPosition(3);
    EXPECT_EQ(engine().GetPosition(), 0.0);
    EXPECT_EQ(engine().GetDuration(), 0.0);
    EXPECT_EQ(engine().PercentPlayed(), 0);
    std::vector<int> list;
    int current = 0;
    EXPECT_FALSE(engine().AudioStreams(list, current));
    EXPECT_FALSE(engine().SubtitleStreams(list, current));
    EXPECT_FALSE(engine().OpenAudioStream(0));
    EXPECT_FALSE(engine().LoadSubtitleFile(FixturePathW("side/movie.srt"), false));
    EXPECT_EQ(engine().GetPlaybackInfo(), nullptr);
    EXPECT_TRUE(engineEvents_.Events().empty()) << JoinNames(engineEvents_.Names());
    // A null record raises nothing either.
    EXPECT_FALSE(engine().Load(nullptr));
    EXPECT_TRUE(engineEvents_.Events().empty());
}

TEST_F(EngineTest, StreamPassThrough) {
    CClipInfo clip;
    ASSERT_TRUE(LoadFixture(clip, "two_audio.mkv"));
    std::vector<int> audio;
    int current = -1;
    ASSERT_TRUE(engine().AudioStreams(audio, current));
    ASSERT_EQ(audio.size(), 2u);
    // The first audio stream is the open one after a load. The entries are stream identifiers, so
    // the test passes on values from the list instead of assuming 0 and 1.
    EXPECT_EQ(current, audio[0]);
    EXPECT_FALSE(engine().OpenAudioStream(-1));
    // The rejected -1 before this must not have changed the selection; this call then switches to
    // the second stream, which the list has to confirm.
    EXPECT_TRUE(engine().OpenAudioStream(audio[1]));
    ASSERT_TRUE(engine().AudioStreams(audio, current));
    EXPECT_EQ(current, audio[1]);

    CClipInfo subs;
    ASSERT_TRUE(LoadFixture(subs, "h264_aac.mkv"));
    std::vector<int> list;
    ASSERT_TRUE(engine().SubtitleStreams(list, current));
    ASSERT_EQ(list.size(), 1u);
    // The embedded subtitle stream is open right after the load.
    EXPECT_EQ(current, list[0]);
    EXPECT_TRUE(engine().CloseSubtitleStream());
    ASSERT_TRUE(engine().SubtitleStreams(list, current));
    // With the stream closed, current is -1 but the list keeps its entry, so the stream can be
    // opened again by the same identifier.
    EXPECT_EQ(current, -1);
    EXPECT_TRUE(engine().OpenSubtitleStream(list[0]));
    // An external file is accepted while an embedded stream is open; a file that does not exist
    // returns false.
    EXPECT_TRUE(engine().LoadSubtitleFile(FixturePathW("side/movie.srt"), false));
    EXPECT_FALSE(engine().LoadSubtitleFile(FixturePathW("side/none.srt"), false));
    engine().HideSubtitleFile();
}

}  // namespace
