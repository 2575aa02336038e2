// The player's commands: the text of each command and its argument (exact in 100-ns units), what
// each command does to the control center and the controller, and the merged seeks over a real
// item (a burst of relative seeks is one seek, an absolute one replaces what waits).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <optional>
#include <vector>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "platform/hresult.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"
#include "playlist/player_commands.h"
#include "platform/graph/video_renderer.h"
#include "subtitle/subtitle.h"
#include "playback/support/media_event_log.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

using Id = PlayerCommandId;

// A text and the command it must give; nullopt means that Parse has to refuse the text.
struct ParseCase {
    const wchar_t* text;
    std::optional<PlayerCommand> expected;
};

// The unit of the argument depends on the command: seeks and delays count 100 ns, speeds count
// thousandths, volume and chapter are plain integers, and commands without an argument carry 0. So
// "seek +1.5" gives 15000000 and "set-speed 1.5" gives 1500. Digits finer than the unit are
// refused, not rounded: "seek-to 0.0000001" is 1, but "seek-to 1.00000001" fails.
const ParseCase kParseCases[] = {
    {L"play-pause", PlayerCommand{Id::PlayPause, 0}},
    {L"  stop  ", PlayerCommand{Id::Stop, 0}},
    {L"previous", PlayerCommand{Id::Previous, 0}},
    {L"last", PlayerCommand{Id::Last, 0}},
    {L"seek 10", PlayerCommand{Id::Seek, 10 * UNITS}},
    {L"seek -10", PlayerCommand{Id::Seek, -10 * UNITS}},
    {L"seek +1.5", PlayerCommand{Id::Seek, 15000000}},
    {L"seek -0.25", PlayerCommand{Id::Seek, -2500000}},
    {L"seek-to 12.345", PlayerCommand{Id::SeekTo, 123450000}},
    {L"seek-to 0.0000001", PlayerCommand{Id::SeekTo, 1}},
    {L"seek-to\t3", PlayerCommand{Id::SeekTo, 3 * UNITS}},
    {L"volume -5", PlayerCommand{Id::Volume, -5}},
    {L"set-volume 80", PlayerCommand{Id::SetVolume, 80}},
    {L"set-mute 1", PlayerCommand{Id::SetMute, 1}},
    {L"fullscreen", PlayerCommand{Id::FullScreen, 0}},
    {L"leave-fullscreen", PlayerCommand{Id::LeaveFullScreen, 0}},
    {L"start-from-beginning", PlayerCommand{Id::StartFromBeginning, 0}},
    {L"frame-step", PlayerCommand{Id::FrameStep, 0}},
    {L"frame-back-step", PlayerCommand{Id::FrameBackStep, 0}},
    {L"frame-step 2", std::nullopt},
    {L"ab-loop", PlayerCommand{Id::ABLoop, 0}},
    {L"next-chapter", PlayerCommand{Id::NextChapter, 0}},
    {L"previous-chapter", PlayerCommand{Id::PreviousChapter, 0}},
    {L"chapter 3", PlayerCommand{Id::Chapter, 3}},
    {L"chapter", std::nullopt},
    {L"chapter 1.5", std::nullopt},
    {L"next-chapter 1", std::nullopt},
    {L"screenshot", PlayerCommand{Id::Screenshot, 0}},
    {L"speed-up", PlayerCommand{Id::SpeedUp, 0}},
    {L"speed-down", PlayerCommand{Id::SpeedDown, 0}},
    {L"speed-reset", PlayerCommand{Id::SpeedReset, 0}},
    {L"set-speed 1.5", PlayerCommand{Id::SetSpeed, 1500}},
    {L"set-speed 0.25", PlayerCommand{Id::SetSpeed, 250}},
    {L"set-speed 2", PlayerCommand{Id::SetSpeed, 2000}},
    {L"set-speed 1.0005", std::nullopt},  // thousandths at most
    {L"set-speed", std::nullopt},
    {L"speed-up 2", std::nullopt},
    {L"sub-delay -0.1", PlayerCommand{Id::SubtitleDelay, -UNITS / 10}},
    {L"sub-delay 0.1", PlayerCommand{Id::SubtitleDelay, UNITS / 10}},
    {L"set-sub-delay 0", PlayerCommand{Id::SetSubtitleDelay, 0}},
    {L"audio-delay +0.25", PlayerCommand{Id::AudioDelay, UNITS / 4}},
    {L"set-audio-delay -1.5", PlayerCommand{Id::SetAudioDelay, -15 * UNITS / 10}},
    {L"sub-delay", std::nullopt},
    {L"audio-delay later", std::nullopt},
    // Refused: unknown names, missing, extra or malformed arguments, beyond 100 ns.
    {L"", std::nullopt},
    {L"Stop", std::nullopt},  // names are exact
    {L"rewind", std::nullopt},
    {L"seek", std::nullopt},
    {L"seek ten", std::nullopt},
    {L"seek 1.2.3", std::nullopt},
    {L"seek -", std::nullopt},
    {L"seek .", std::nullopt},
    {L"seek-to 1.00000001", std::nullopt},
    {L"seek 99999999999999999999", std::nullopt},
    {L"stop now", std::nullopt},
    {L"volume 2.5", std::nullopt},
    {L"mute 1", std::nullopt},
};

TEST(PlayerCommandText, ParsesEachCommandAndItsExactArgument) {
    for (const ParseCase& c : kParseCases) {
        const std::optional<PlayerCommand> got = CPlayerCommands::Parse(c.text);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << ToThreadAnsi(c.text);
        // The mismatch above is not fatal, so the values are compared only when both exist.
        if (got && c.expected) {
            EXPECT_EQ(got->id, c.expected->id) << ToThreadAnsi(c.text);
            EXPECT_EQ(got->arg, c.expected->arg) << ToThreadAnsi(c.text);
        }
    }
}

// Runs each command through ToText and Parse and expects an equal one back. The arguments include
// awkward ones: Seek -1 is a single unit below zero, whose sign must survive a whole part of 0,
// and SetSpeed 333 needs all three decimals.
TEST(PlayerCommandText, EveryCommandReadsBackFromItsText) {
    const PlayerCommand commands[] = {
        {Id::PlayPause, 0},
        {Id::Play, 0},
        {Id::Pause, 0},
        {Id::Stop, 0},
        {Id::Previous, 0},
        {Id::Next, 0},
        {Id::First, 0},
        {Id::Last, 0},
        {Id::Seek, -1},
        {Id::Seek, -123450000},
        {Id::SeekTo, 123450000},
        {Id::SeekTo, 7 * UNITS},
        {Id::Volume, -5},
        {Id::SetVolume, 100},
        {Id::Mute, 0},
        {Id::SetMute, 0},
        {Id::FullScreen, 0},
        {Id::EnterFullScreen, 0},
        {Id::LeaveFullScreen, 0},
        {Id::StartFromBeginning, 0},
        {Id::FrameStep, 0},
        {Id::FrameBackStep, 0},
        {Id::ABLoop, 0},
        {Id::NextChapter, 0},
        {Id::PreviousChapter, 0},
        {Id::Chapter, 2},
        {Id::Screenshot, 0},
        {Id::SpeedUp, 0},
        {Id::SpeedDown, 0},
        {Id::SpeedReset, 0},
        {Id::SetSpeed, 1250},
        {Id::SetSpeed, 333},
        {Id::SubtitleDelay, -UNITS / 10},
        {Id::SetSubtitleDelay, 0},
        {Id::AudioDelay, UNITS / 10},
        {Id::SetAudioDelay, -2 * UNITS},
    };
    for (const PlayerCommand& c : commands) {
        ASSERT_NE(CPlayerCommands::Name(c.id), nullptr);
        const std::wstring text = CPlayerCommands::ToText(c);
        const std::optional<PlayerCommand> back = CPlayerCommands::Parse(text);
        ASSERT_TRUE(back.has_value()) << ToThreadAnsi(text);
        EXPECT_EQ(*back, c) << ToThreadAnsi(text);
    }
    // Pins the exact text, which the round trip alone would not: trailing zeros are dropped, so
    // 123450000 reads 12.345 and 1500 thousandths read 1.5.
    EXPECT_EQ(CPlayerCommands::ToText({Id::SeekTo, 123450000}), L"seek-to 12.345");
    EXPECT_EQ(CPlayerCommands::ToText({Id::Seek, -UNITS / 2}), L"seek -0.5");
    EXPECT_EQ(CPlayerCommands::ToText({Id::SetSpeed, 1500}), L"set-speed 1.5");
}

// A millisecond is 10000 units, so 2 * UNITS / 10 = 2000000 units read as +200 ms. Zero has
// neither a sign nor, for audio, the remark about earlier or later sound.
TEST(PlayerCommandText, DelayMessagesSayTheDelayInMillisecondsWithItsSign) {
    const struct {
        std::int64_t delay;
        const wchar_t* subtitle;
        const wchar_t* audio;
    } cases[] = {
        {2 * UNITS / 10, L"Subtitle delay: +200 ms", L"Audio delay: +200 ms (sound later)"},
        {-UNITS / 10, L"Subtitle delay: -100 ms", L"Audio delay: -100 ms (sound earlier)"},
        {0, L"Subtitle delay: 0 ms", L"Audio delay: 0 ms"},
        {-125 * UNITS / 10, L"Subtitle delay: -12500 ms", L"Audio delay: -12500 ms (sound earlier)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPlayerCommands::SubtitleDelayMessage(c.delay), c.subtitle) << c.delay;
        EXPECT_EQ(CPlayerCommands::AudioDelayMessage(c.delay), c.audio) << c.delay;
    }
}

// Runs command texts against a real control center with its own window and an in-memory playlist.
// Tests send text through Commands(), read the result from Controller() and count notifications in
// log_, which receives the volume and mute events directly and the seek reports through media_.
class PlayerCommandsTest : public ::testing::Test {
protected:
    // Init has to succeed before anything else, as the listeners attach to the controller obtained
    // from the center.
    void SetUp() override {
        parent_.resize(320, 240);
        ASSERT_TRUE(center_.Init(&parent_, &list_, 500));
        log_.Listen(*center_.GetController(), {L"VolumeChanged", L"MuteChanged"});
        media_.Listen(*center_.GetController(), {L"MediaSeeked"});
    }
    void TearDown() override {
        // The hooks go first: tests install lambdas that refer to their local variables, which no
        // longer exist here, so stopping playback must not be able to call them.
        center_.GetCommands().SetWindowHooks({});
        center_.StopPlayback();
        center_.ReleaseGraph();
    }
    CPlayerCommands& Commands() { return center_.GetCommands(); }
    CPlaybackController& Controller() { return *center_.GetController(); }
    // Loads a fixture (under the fixtures folder) and leaves it paused at 0.
    void LoadPausedItem(const wchar_t* name) {
        center_.AddFiles({FromFsPath(TVX_FIXTURES_DIR) + L"/" + name}, true);
        // Adding files with true does not start them, so the play command is needed.
        ASSERT_TRUE(Commands().Run(L"play"));
        // Playing is reached some time after the command, and pause is refused while nothing
        // plays, so each state is waited for before the next command.
        ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Playing"; }));
        ASSERT_TRUE(Commands().Run(L"pause"));
        ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Paused"; }));
        // The item has moved on a little between play and pause. This seek reports itself too,
        // which is why the log is cleared after it.
        Controller().SetPosition(0);
        log_.Clear();
    }
    // The 120 s item.
    void LoadPaused() { LoadPausedItem(L"playback/long120.mkv"); }
    // The 30 s item with chapters at 0, 10 and 20 s.
    void LoadChaptersPaused() { LoadPausedItem(L"chapters/chapters.mkv"); }

    QWidget parent_;
    CMemoryPlaylist list_;
    CControlCenter center_;
    // Must be declared before media_, which is constructed from it.
    CEventRecorder log_;
    CMediaEventLog media_{log_};  // the controller's typed notifications, by name
};

// The rows run in order on one controller, each starting from the volume the row before left. A
// relative change is clamped and succeeds: 55 - 60 gives 0, and 0 + 200 gives 100. An absolute
// value outside 0 to 100 is refused and changes nothing, so both refused rows still expect 100.
TEST_F(PlayerCommandsTest, VolumeAndMuteCommandsClampAndRefuse) {
    struct Case {
        const wchar_t* text;
        bool done;
        int volume;
    } cases[] = {
        {L"set-volume 50", true, 50}, {L"volume 5", true, 55},         {L"volume -60", true, 0},
        {L"volume 200", true, 100},   {L"set-volume 101", false, 100}, {L"set-volume -1", false, 100},
        {L"set-volume 0", true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Commands().Run(c.text), c.done) << ToThreadAnsi(c.text);
        EXPECT_EQ(Controller().GetVolume(), c.volume) << ToThreadAnsi(c.text);
    }
    EXPECT_TRUE(Commands().Run(L"mute"));
    EXPECT_EQ(Controller().GetMute(), 1);
    EXPECT_TRUE(Commands().Run(L"mute"));
    EXPECT_EQ(Controller().GetMute(), 0);
    EXPECT_TRUE(Commands().Run(L"set-mute 1"));
    EXPECT_EQ(Controller().GetMute(), 1);
    // set-mute takes 0 or 1 only; a refused value leaves the sound muted as it was.
    EXPECT_FALSE(Commands().Run(L"set-mute 2"));
    EXPECT_EQ(Controller().GetMute(), 1);
}

TEST_F(PlayerCommandsTest, FullScreenCommandsNeedTheWindowsHooks) {
    EXPECT_FALSE(Commands().Run(L"fullscreen"));
    bool full = false;
    int toggles = 0;
    // By position the hooks are toggle, enter, leave and a query for the current state; the fifth,
    // left empty here, receives the messages told on the video.
    Commands().SetWindowHooks(
        {[&] { ++toggles, full = !full; }, [&] { full = true; }, [&] { full = false; }, [&] { return full; }, {}});
    EXPECT_FALSE(Commands().Run(L"leave-fullscreen"));  // not in full screen: nothing
    EXPECT_TRUE(Commands().Run(L"fullscreen"));
    EXPECT_TRUE(full);
    EXPECT_TRUE(Commands().Run(L"leave-fullscreen"));
    EXPECT_FALSE(full);
    EXPECT_TRUE(Commands().Run(L"enter-fullscreen"));
    EXPECT_TRUE(full);
    // Only "fullscreen" goes through the toggle hook; entering and leaving have hooks of their
    // own, so the count stays at one.
    EXPECT_EQ(toggles, 1);
}

TEST_F(PlayerCommandsTest, SeeksNeedALoadedItem) {
    EXPECT_FALSE(Commands().Run(L"seek 10"));
    EXPECT_FALSE(Commands().Run(L"seek-to 3"));
    EXPECT_FALSE(Controller().HasPendingSeek());
    // Gives a seek that was queued in spite of the refusal time to run and be reported.
    SpinFor(50);
    EXPECT_EQ(log_.Count(L"MediaSeeked"), 0);
}

// Follows one seek to 12.345 s, or 123450000 units, from request to report. The target must stay
// exact in GetPositionTime and in the report, whereas GetPosition drops the fraction and answers
// 12.
TEST_F(PlayerCommandsTest, ASeekLandsExactlyBelowTheSecond) {
    LoadPaused();
    ASSERT_TRUE(Commands().Run(L"seek-to 12.345"));
    // While it waits the position is its target; after it has run the paused graph is there.
    EXPECT_EQ(Controller().GetPositionTime(), 123450000);
    ASSERT_TRUE(WaitUntil([&] { return log_.Count(L"MediaSeeked") == 1; }));
    EXPECT_FALSE(Controller().HasPendingSeek());
    EXPECT_EQ(log_.Args1(L"MediaSeeked").back(), 123450000);
    EXPECT_EQ(Controller().GetPositionTime(), 123450000);
    EXPECT_EQ(Controller().GetPosition(), 12.0);  // the whole-second call of the design
}

TEST_F(PlayerCommandsTest, SeeksArrivingTogetherAreMergedIntoOne) {
    LoadPaused();
    // In the third case "seek 4" is dropped by the absolute seek, 2.5 is replaced by 7.25, and 0.5
    // is added: 7.75 s, or 77500000. In the fourth, 5 - 3 - 3 would be -1 and becomes 0. In the
    // last, 100 + 60 lies beyond the 120 s item and becomes its duration.
    struct Case {
        const char* what;
        int start;  // whole seconds
        std::vector<const wchar_t*> burst;
        REFERENCE_TIME landed;  // -1: the duration
    } cases[] = {
        {"relative seeks add up", 0, {L"seek 10", L"seek 10", L"seek 10", L"seek 10", L"seek -10"}, 30 * UNITS},
        {"relative seeks count from where the item is", 2, {L"seek 1.5", L"seek 1.5"}, 5 * UNITS},
        {"the last absolute wins, later relative ones add to it",
         5,
         {L"seek 4", L"seek-to 2.5", L"seek-to 7.25", L"seek 0.5"},
         77500000},
        {"clamped to the start", 5, {L"seek -3", L"seek -3"}, 0},
        {"clamped to the end", 5, {L"seek-to 100", L"seek 60"}, -1},
    };
    for (const Case& c : cases) {
        Controller().SetPosition(c.start);
        // SetPosition produces a seek report itself, which must not count towards the single one
        // expected from the burst.
        log_.Clear();
        for (const wchar_t* text : c.burst) ASSERT_TRUE(Commands().Run(text)) << c.what;
        // The end is read from the controller, so the table need not know the exact length of the
        // file.
        const REFERENCE_TIME expected = c.landed < 0 ? Controller().GetDurationTime() : c.landed;
        // Checked before any event has been processed: the merged target has to be the answer
        // while the seek still waits.
        EXPECT_EQ(Controller().GetPositionTime(), expected) << c.what;
        ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); })) << c.what;
        // Lets a surplus seek show up before the reports are counted.
        SpinFor(30);
        EXPECT_EQ(log_.Count(L"MediaSeeked"), 1) << c.what;
        EXPECT_EQ(Controller().GetPositionTime(), expected) << c.what;
    }
}

TEST_F(PlayerCommandsTest, AStormOfSeeksWhileSeeksRunIsMergedAndEveryQueryAnswersTheTarget) {
    // Key repeats of a held Right: requests keep coming while earlier ones run. Each event-loop
    // pass carries out what waits; the requests of the same pass become one seek.
    LoadPaused();
    Controller().SetPosition(2);
    log_.Clear();
    // 12 rounds of 3 requests of 1.5 s add 54 s, so the storm ends at 56 s. That stays well inside
    // the 120 s item, and clamping cannot hide a lost request.
    REFERENCE_TIME expected = 2 * UNITS;
    int requests = 0;
    for (int round = 0; round < 12; ++round) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            ASSERT_TRUE(Commands().Run(L"seek 1.5"));
            expected += 15000000;
            ++requests;
            // The position asked for during the storm is where the requests so far lead.
            EXPECT_EQ(Controller().GetPositionTime(), expected) << "request " << requests;
        }
        // Lets a waiting seek start, so the requests of the next round arrive while it may still
        // be running.
        QCoreApplication::processEvents();
        EXPECT_EQ(Controller().GetPositionTime(), expected) << "after round " << round;
    }
    ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); }));
    SpinFor(30);
    EXPECT_EQ(Controller().GetPositionTime(), expected);
    EXPECT_EQ(log_.Args1(L"MediaSeeked").back(), expected);
    const int seeks = log_.Count(L"MediaSeeked");
    EXPECT_GE(seeks, 1);
    // One seek for each of the 12 passes is the upper limit. Fewer are fine, because requests that
    // arrive during a running seek may be merged further.
    EXPECT_LE(seeks, 12) << "requests of one pass must not each seek the file";
}

TEST_F(PlayerCommandsTest, AWholeSecondSeekDropsTheRequestThatWaits) {
    LoadPaused();
    ASSERT_TRUE(Commands().Run(L"seek 10"));
    // Takes effect at once and cuts 3.9 down to second 3. If the waiting "seek 10" survived, a
    // second report would appear and the position would not end at 30000000.
    Controller().SetPosition(3.9);  // the seek bar of the design: second 3, at once
    SpinFor(50);
    EXPECT_EQ(log_.Count(L"MediaSeeked"), 1);
    EXPECT_EQ(Controller().GetPositionTime(), 3 * UNITS);
}

// Frame steps: each moves by one picture of the video's own rate and leaves the item paused on
// it; steps in a row add up; a playing item pauses first; without video there is nothing to step.
TEST_F(PlayerCommandsTest, FrameStepsMoveOnePictureAndStayPaused) {
    const std::wstring fixtures = FromFsPath(TVX_FIXTURES_DIR);
    // A step adds the length of one picture to the current target. At 25 fps that is 400000 units:
    // 5000000 + 3 * 400000 = 6200000, and 5100000 goes to 5500000 without being aligned to
    // anything. At 5 fps it is 2000000, so two steps forward and one back from 20000000 end at
    // 22000000.
    struct Case {
        const char* what;
        std::wstring file;
        REFERENCE_TIME start;
        std::vector<const wchar_t*> steps;
        REFERENCE_TIME landed;
    } cases[] = {
        {"three steps at 25 fps move 0.12 s", fixtures + L"/dialogs/av_sub.mkv", 5000000,
         {L"frame-step", L"frame-step", L"frame-step"}, 6200000},
        {"a step back at 25 fps", fixtures + L"/dialogs/av_sub.mkv", 5000000, {L"frame-back-step"}, 4600000},
        {"from inside a picture: the next one, one frame on", fixtures + L"/dialogs/av_sub.mkv", 5100000,
         {L"frame-step"}, 5500000},
        {"at 5 fps a step is 0.2 s; forward and back", fixtures + L"/playback/long120.mkv", 20000000,
         {L"frame-step", L"frame-step", L"frame-back-step"}, 22000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is emptied so that the file added next is the one that play starts.
        center_.StopPlayback();
        center_.Clear();
        center_.AddFiles({c.file}, true);
        ASSERT_TRUE(Commands().Run(L"play"));
        ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Playing"; }));
        ASSERT_TRUE(Commands().Run(L"pause"));
        ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Paused"; }));
        // SeekTo is used because it accepts fractions of a second, such as the 0.5 s start, where
        // SetPosition keeps whole seconds. It only queues the seek, hence the wait.
        Controller().SeekTo(c.start);
        ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); }));
        log_.Clear();
        // Sent without processing events in between, so later steps have to build on the target
        // that still waits.
        for (const wchar_t* step : c.steps) ASSERT_TRUE(Commands().Run(step));
        ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); }));
        SpinFor(100);
        EXPECT_EQ(Controller().GetPositionTime(), c.landed);
        EXPECT_EQ(Controller().GetStateName(), L"Paused");
    }

    // Playing: the step pauses, then moves one picture on from where it paused.
    ASSERT_TRUE(Commands().Run(L"play"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Playing"; }));
    ASSERT_TRUE(Commands().Run(L"frame-step"));
    // Checked with no wait: the pause belongs to the command itself and does not come with the
    // later seek.
    EXPECT_EQ(Controller().GetStateName(), L"Paused");
    ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); }));
    EXPECT_EQ(Controller().GetStateName(), L"Paused");

    // No video: refused, nothing moves.
    center_.StopPlayback();
    center_.Clear();
    center_.AddFiles({fixtures + L"/dialogs/audio_only.mp3"}, true);
    ASSERT_TRUE(Commands().Run(L"play"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Playing"; }));
    // The refusal has to come before the pause, so the audio item goes on playing.
    EXPECT_FALSE(Commands().Run(L"frame-step"));
    EXPECT_FALSE(Controller().HasPendingSeek());
    EXPECT_EQ(Controller().GetStateName(), L"Playing");
}

// The A-B loop: the first press sets A, the second B (the two ordered), the third clears it; each
// is told on the video; playing into B goes back to A, again and again, until it is cleared; a
// new item starts without it.
TEST_F(PlayerCommandsTest, ABLoopSetsAThenBThenClearsAndRepeats) {
    std::vector<std::wstring> told;
    // Only the message hook is filled in; it collects each text told on the video.
    Commands().SetWindowHooks({{}, {}, {}, {}, [&](const std::wstring& text) { told.push_back(text); }});
    using Loop = CPlaybackController::ABLoop;
    EXPECT_FALSE(Commands().Run(L"ab-loop"));  // nothing loaded
    LoadPaused();
    // The ab-loop command takes its point from the current position, so the item is brought there
    // and the seek finished first.
    auto seekTo = [&](REFERENCE_TIME t) {
        Controller().SeekTo(t);
        ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); }));
    };
    // A loop of {t, -1} has A but no B yet, and {} is no loop. The steps build on each other: A at
    // 3.5 s, a refused B on the same spot, then B at 2.0 s, which is ordered into 2.0 to 3.5. The
    // next press clears the loop, and the last two set the same range again for the playback that
    // follows.
    struct Step {
        REFERENCE_TIME at;
        bool done;
        Loop loop;
        const wchar_t* message;  // null: nothing told
    } steps[] = {
        {35000000, true, {35000000, -1}, L"A-B loop: A 00:03.5"},
        {35000000, false, {35000000, -1}, nullptr},  // B on A: an empty loop is refused
        {20000000, true, {20000000, 35000000}, L"A-B loop: 00:02.0 - 00:03.5"},  // B before A: ordered
        {50000000, true, {}, L"A-B loop: off"},
        {20000000, true, {20000000, -1}, L"A-B loop: A 00:02.0"},
        {35000000, true, {20000000, 35000000}, L"A-B loop: 00:02.0 - 00:03.5"},
    };
    for (const Step& step : steps) {
        seekTo(step.at);
        // Remembered so that a refused press can be shown to tell nothing.
        const std::size_t before = told.size();
        EXPECT_EQ(Commands().Run(L"ab-loop"), step.done) << step.at;
        EXPECT_EQ(Controller().GetABLoop(), step.loop) << step.at;
        if (step.message) {
            ASSERT_EQ(told.size(), before + 1) << step.at;
            EXPECT_EQ(told.back(), step.message);
        } else {
            EXPECT_EQ(told.size(), before) << step.at;
        }
    }

    // Playing from 3 s: at 3.5 s it goes back to 2 s, and again after that.
    seekTo(30000000);
    // Removes the reports of the test's own seeks; some of them also landed on 20000000 and would
    // count as returns to A.
    log_.Clear();
    ASSERT_TRUE(Commands().Run(L"play"));
    // Counts the reported seeks that landed exactly on A, which is how a jump back from B shows in
    // the log.
    auto loopsBack = [&] {
        int n = 0;
        for (const auto value : log_.Args1(L"MediaSeeked")) n += value == 20000000;
        return n;
    };
    // Two returns prove that the loop repeats and does not just jump once. The item plays from 3 s
    // to B at 3.5 s, then 1.5 s for each further round.
    ASSERT_TRUE(WaitUntil([&] { return loopsBack() >= 2; }, 15000));
    EXPECT_LT(Controller().GetPositionTime(), 40000000);

    // Cleared: it plays on past B.
    ASSERT_TRUE(Commands().Run(L"ab-loop"));
    EXPECT_EQ(Controller().GetABLoop(), Loop());
    // A jump back may still be under way when the loop is cleared. It has to finish before the log
    // is emptied, or it would be taken for a new one.
    ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); }));
    log_.Clear();
    // 4.5 s is a full second past B, and getting there without any seek report shows that the loop
    // is off.
    ASSERT_TRUE(WaitUntil([&] { return Controller().GetPositionTime() >= 45000000; }, 15000));
    EXPECT_EQ(log_.Count(L"MediaSeeked"), 0);

    // A new item starts without a loop.
    ASSERT_TRUE(Commands().Run(L"ab-loop"));
    // A single press sets only A, which already differs from having no loop; that is enough to see
    // whether the next item drops it.
    EXPECT_NE(Controller().GetABLoop(), Loop());
    center_.AddFiles({FromFsPath(TVX_FIXTURES_DIR) + L"/playback/long20.mkv"}, true);
    ASSERT_TRUE(Commands().Run(L"next"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().LoadedMediaPath().find(L"long20") != std::wstring::npos; }));
    EXPECT_EQ(Controller().GetABLoop(), Loop());
}

// The speed commands: ] and [ walk the steps and stay at the ends, Backspace goes back to 1, a
// rate between steps goes to its neighbours; each command tells the rate on the video, with
// nothing loaded and while paused as well; the rate holds for the next item.
TEST_F(PlayerCommandsTest, SpeedCommandsStepClampTellAndHoldForTheNextItem) {
    std::vector<std::wstring> told;
    Commands().SetWindowHooks({{}, {}, {}, {}, [&](const std::wstring& text) { told.push_back(text); }});
    EXPECT_DOUBLE_EQ(Controller().GetRate(), 1.0);
    // Each row starts from the rate the row before left, and none needs a loaded item. From 1.1,
    // which is not a step, up goes to 1.25 and down to 1. Values outside 0.25 to 4 are clamped,
    // but 0 is refused without a message. At either end the command still succeeds and tells the
    // unchanged rate.
    const struct {
        const wchar_t* command;
        bool done;
        double rate;
        const wchar_t* message;
    } steps[] = {
        {L"speed-up", true, 1.25, L"Speed: 1.25x"},   {L"speed-up", true, 1.5, L"Speed: 1.5x"},
        {L"speed-reset", true, 1.0, L"Speed: 1x"},    {L"speed-down", true, 0.75, L"Speed: 0.75x"},
        {L"speed-down", true, 0.5, L"Speed: 0.5x"},   {L"speed-down", true, 0.25, L"Speed: 0.25x"},
        {L"speed-down", true, 0.25, L"Speed: 0.25x"},  // stays at the lowest
        {L"set-speed 3", true, 3.0, L"Speed: 3x"},    {L"speed-up", true, 4.0, L"Speed: 4x"},
        {L"speed-up", true, 4.0, L"Speed: 4x"},       // stays at the highest
        {L"set-speed 9", true, 4.0, L"Speed: 4x"},    // clamped
        {L"set-speed 0.1", true, 0.25, L"Speed: 0.25x"},
        {L"set-speed 0", false, 0.25, nullptr},       // no rate: refused
        {L"set-speed 1.1", true, 1.1, L"Speed: 1.1x"}, {L"speed-up", true, 1.25, L"Speed: 1.25x"},
        {L"set-speed 1.1", true, 1.1, L"Speed: 1.1x"}, {L"speed-down", true, 1.0, L"Speed: 1x"},
    };
    for (const auto& step : steps) {
        const std::size_t before = told.size();
        EXPECT_EQ(Commands().Run(step.command), step.done) << ToThreadAnsi(step.command);
        EXPECT_DOUBLE_EQ(Controller().GetRate(), step.rate) << ToThreadAnsi(step.command);
        if (step.message) {
            ASSERT_EQ(told.size(), before + 1) << ToThreadAnsi(step.command);
            EXPECT_EQ(told.back(), step.message);
        } else {
            EXPECT_EQ(told.size(), before) << ToThreadAnsi(step.command);
        }
    }

    // While paused, and then for the next item of the playlist.
    LoadPaused();
    ASSERT_TRUE(Commands().Run(L"set-speed 2"));
    EXPECT_EQ(told.back(), L"Speed: 2x");
    EXPECT_EQ(Controller().GetStateName(), L"Paused");
    center_.AddFiles({FromFsPath(TVX_FIXTURES_DIR) + L"/playback/long20.mkv"}, true);
    ASSERT_TRUE(Commands().Run(L"next"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().LoadedMediaPath().find(L"long20") != std::wstring::npos; }));
    // The rate belongs to the controller and not to the item, so loading another file keeps it.
    EXPECT_DOUBLE_EQ(Controller().GetRate(), 2.0);
    ASSERT_TRUE(Commands().Run(L"speed-reset"));
}

// The position follows the rate: at 2x an item moves about 6 s in 3 s of wall time, at 0.5x about
// 1.5 s; with sound (the audio renderer's clock) and without (the system clock). A band, not a
// timing benchmark: it shows the clock follows the rate.
TEST_F(PlayerCommandsTest, ThePositionMovesAtTheRate) {
    const struct {
        const wchar_t* file;
        const wchar_t* rate;
        double moved;  // seconds in 3 s
    } cases[] = {
        {L"playback/long120.mkv", L"set-speed 2", 6.0},
        {L"playback/long120.mkv", L"set-speed 0.5", 1.5},
        {L"playback/video_only20.mkv", L"set-speed 2", 6.0},
    };
    for (const auto& c : cases) {
        // Set before the file is added; the rate holds for the next item, so playback starts with
        // it.
        ASSERT_TRUE(Commands().Run(c.rate));
        const std::wstring path = FromFsPath(TVX_FIXTURES_DIR) + L"/" + c.file;
        center_.AddFiles({path}, false);  // replaces the playlist and plays it
        // The path is compared too: when the video-only case begins, the item of the case before
        // it may still be playing.
        ASSERT_TRUE(WaitUntil([&] {
            return Controller().LoadedMediaPath() == path && Controller().GetStateName() == L"Playing";
        }));
        // From the first second on (the sound device has started), for three seconds.
        ASSERT_TRUE(WaitUntil([&] { return Controller().GetPositionTime() >= UNITS / 2; }, 10000));
        const REFERENCE_TIME p0 = Controller().GetPositionTime();
        const auto t0 = std::chrono::steady_clock::now();
        // The condition is never true, so this simply lets the full 3000 ms pass.
        WaitUntil([] { return false; }, 3000);
        const REFERENCE_TIME p1 = Controller().GetPositionTime();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Scaled to exactly 3 s, because the wait may take longer on a loaded machine: 6.4 s moved
        // in 3.2 s of wall time count as 6.0. The 20 % band is 4.8 to 7.2 at double speed and 1.2
        // to 1.8 at half speed, so an item that ignored the rate and moved 3 s would fail both.
        const double moved = static_cast<double>(p1 - p0) / UNITS * 3.0 / wall;
        EXPECT_NEAR(moved, c.moved, c.moved * 0.2) << ToThreadAnsi(c.file) << " " << ToThreadAnsi(c.rate);
        ASSERT_TRUE(Commands().Run(L"speed-reset"));
    }
}

// Each step of the keys' commands moves the delay by 100 ms and says the new value; the set
// forms reset; a new item starts at 0 (nothing remembered here: no resume file).
TEST_F(PlayerCommandsTest, DelayCommandsStepSetAndSayTheDelays) {
    std::vector<std::wstring> told;
    Commands().SetWindowHooks({{}, {}, {}, {}, [&](const std::wstring& text) { told.push_back(text); }});
    EXPECT_FALSE(Commands().Run(L"sub-delay 0.1"));  // nothing loaded
    EXPECT_FALSE(Commands().Run(L"audio-delay 0.1"));
    EXPECT_TRUE(told.empty());
    LoadPaused();
    // Both delays are checked after every step, so a command that changed the other one would be
    // noticed. The last step asks for 9999 s and is clamped to kMaxDelay, 600000 ms or ten
    // minutes.
    const struct {
        const wchar_t* command;
        REFERENCE_TIME audio, subtitle;
        const wchar_t* message;
    } steps[] = {
        {L"sub-delay 0.1", 0, UNITS / 10, L"Subtitle delay: +100 ms"},
        {L"sub-delay 0.1", 0, 2 * UNITS / 10, L"Subtitle delay: +200 ms"},
        {L"sub-delay -0.1", 0, UNITS / 10, L"Subtitle delay: +100 ms"},
        {L"audio-delay -0.1", -UNITS / 10, UNITS / 10, L"Audio delay: -100 ms (sound earlier)"},
        {L"audio-delay 0.1", 0, UNITS / 10, L"Audio delay: 0 ms"},
        {L"audio-delay 0.1", UNITS / 10, UNITS / 10, L"Audio delay: +100 ms (sound later)"},
        {L"set-sub-delay 0", UNITS / 10, 0, L"Subtitle delay: 0 ms"},
        {L"set-audio-delay 0", 0, 0, L"Audio delay: 0 ms"},
        {L"set-audio-delay 9999", CPlaybackController::kMaxDelay, 0, L"Audio delay: +600000 ms (sound later)"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(Commands().Run(step.command)) << ToThreadAnsi(step.command);
        EXPECT_EQ(Controller().GetAudioDelay(), step.audio) << ToThreadAnsi(step.command);
        EXPECT_EQ(Controller().GetSubtitleDelay(), step.subtitle) << ToThreadAnsi(step.command);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), step.message);
    }
    // The video renderer of the item plays with the delay the controller holds.
    EXPECT_EQ(Controller().GetEngine().GetVideoRenderer()->GetAudioDelay(), CPlaybackController::kMaxDelay);
    // Makes the subtitle delay non-zero as well, so that the change of item has two delays to
    // reset.
    ASSERT_TRUE(Commands().Run(L"sub-delay 0.3"));
    center_.AddFiles({FromFsPath(TVX_FIXTURES_DIR) + L"/playback/long20.mkv"}, true);
    ASSERT_TRUE(Commands().Run(L"next"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().LoadedMediaPath().find(L"long20") != std::wstring::npos; }));
    // Unlike the speed, the delays do not carry over. The reset has to reach the subtitle code and
    // the new item's renderer too, not just the values the controller holds.
    EXPECT_EQ(Controller().GetAudioDelay(), 0);
    EXPECT_EQ(Controller().GetSubtitleDelay(), 0);
    EXPECT_EQ(SubtitleDelay(), 0);
    EXPECT_EQ(Controller().GetEngine().GetVideoRenderer()->GetAudioDelay(), 0);
}

TEST_F(PlayerCommandsTest, TransportCommandsDriveTheControlCenter) {
    center_.AddFiles({FromFsPath(TVX_FIXTURES_DIR) + L"/playback/long20.mkv",
                      FromFsPath(TVX_FIXTURES_DIR) + L"/playlist/short_c.mp4"},
                     true);
    EXPECT_FALSE(Commands().Run(L"pause"));  // nothing plays
    ASSERT_TRUE(Commands().Run(L"play-pause"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Playing"; }));
    // play refuses a playing item where play-pause would pause it, so repeating the command cannot
    // stop the playback.
    EXPECT_FALSE(Commands().Run(L"play"));  // already playing: no toggle
    EXPECT_EQ(Controller().GetStateName(), L"Playing");
    ASSERT_TRUE(Commands().Run(L"next"));
    // The state alone would not do: the first item may still report Playing just after the
    // command, so the active row is waited for as well.
    ASSERT_TRUE(WaitUntil([&] { return list_.GetActive() == 1 && Controller().GetStateName() == L"Playing"; }));
    ASSERT_TRUE(Commands().Run(L"first"));
    ASSERT_TRUE(WaitUntil([&] { return list_.GetActive() == 0 && Controller().GetStateName() == L"Playing"; }));
    ASSERT_TRUE(Commands().Run(L"stop"));
    ASSERT_TRUE(WaitUntil([&] { return Controller().GetStateName() == L"Stopped"; }));
}

}  // namespace

TEST_F(PlayerCommandsTest, ChapterCommandsGoToTheContainersChapters) {
    EXPECT_FALSE(Commands().Run(L"next-chapter"));  // nothing loaded
    LoadChaptersPaused();
    const std::vector<ClipChapter> expected = {{0, L"Opening"}, {10 * UNITS, L"Middle"}, {20 * UNITS, L"Ending"}};
    ASSERT_EQ(Controller().GetChapters(), expected);
    // Going back depends on how far into the chapter the item is. At 21.9 s, 1.9 s after the start
    // at 20 s, it goes to the chapter before, at 10 s; at 22 s, exactly 2 s in, it returns to 20
    // s. The first chapter has none before it, so 1 s goes to 0. Going forward takes a start
    // strictly after the position, so 10 s leads to 20 s. Numbers count from 1, and 0 and 4 are
    // refused.
    struct Case {
        const char* what;
        REFERENCE_TIME from;
        const wchar_t* command;
        REFERENCE_TIME landed;  // -1: refused, nothing seeks
    } cases[] = {
        {"next from 2 s", 2 * UNITS, L"next-chapter", 10 * UNITS},
        {"next from exactly a start", 10 * UNITS, L"next-chapter", 20 * UNITS},
        {"next after the last", 25 * UNITS, L"next-chapter", -1},
        {"previous well inside a chapter goes to its start", 15 * UNITS, L"previous-chapter", 10 * UNITS},
        {"previous just after a start goes to the one before", 11 * UNITS, L"previous-chapter", 0},
        {"previous at 1.9 s into the last", 219000000, L"previous-chapter", 10 * UNITS},
        {"previous at 2 s into a chapter stays in it", 22 * UNITS, L"previous-chapter", 20 * UNITS},
        {"previous in the first chapter goes to its start", 1 * UNITS, L"previous-chapter", 0},
        {"chapter 2 by number", 25 * UNITS, L"chapter 2", 10 * UNITS},
        {"chapter 3 by number", 0, L"chapter 3", 20 * UNITS},
        {"no chapter 4", 5 * UNITS, L"chapter 4", -1},
        {"no chapter 0", 5 * UNITS, L"chapter 0", -1},
    };
    for (const Case& c : cases) {
        Controller().SeekTo(c.from);
        // Starts the waiting seek at once instead of leaving it to the event loop.
        Controller().RunPendingSeek();
        ASSERT_EQ(Controller().GetPositionTime(), c.from) << c.what;
        // The seek to the starting point ends on the seek thread; its report must come first.
        ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); })) << c.what;
        // The report of the starting seek may arrive after the seek itself is done; clearing the
        // log too early would count it for the command.
        SpinFor(30);
        log_.Clear();
        EXPECT_EQ(Commands().Run(c.command), c.landed >= 0) << c.what;
        ASSERT_TRUE(WaitUntil([&] { return !Controller().HasPendingSeek(); })) << c.what;
        SpinFor(30);
        if (c.landed < 0) {
            EXPECT_EQ(log_.Count(L"MediaSeeked"), 0) << c.what;
            EXPECT_EQ(Controller().GetPositionTime(), c.from) << c.what;
        } else {
            // Exactly one report: a chapter command is a single seek straight to the start of the
            // chapter.
            ASSERT_EQ(log_.Count(L"MediaSeeked"), 1) << c.what;
            EXPECT_EQ(log_.Args1(L"MediaSeeked").back(), c.landed) << c.what;
        }
    }
    // The media information names the chapter playing.
    Controller().SeekTo(12 * UNITS);
    Controller().RunPendingSeek();
    MediaInfoFacts facts;
    ASSERT_TRUE(Controller().GetMediaFacts(facts));
    // 12 s lies between the starts at 10 s and 20 s, so the second chapter is the one named.
    EXPECT_EQ(facts.chapter, L"Middle");
}

// An item without chapters is not treated as one big chapter: even "chapter 1" is refused, and the
// media information leaves the chapter name empty.
TEST_F(PlayerCommandsTest, AnItemWithoutChaptersHasNoChapterCommands) {
    LoadPaused();
    EXPECT_TRUE(Controller().GetChapters().empty());
    for (const wchar_t* text : {L"next-chapter", L"previous-chapter", L"chapter 1"})
        EXPECT_FALSE(Commands().Run(text)) << ToThreadAnsi(text);
    MediaInfoFacts facts;
    ASSERT_TRUE(Controller().GetMediaFacts(facts));
    EXPECT_EQ(facts.chapter, L"");
}
