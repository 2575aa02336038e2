#pragma once
// CPlayerCommands: every transport action of the player as a named command with its argument, and
// one table from command to handler. The keys (through the key table of the windows), the menu
// dispatcher, the skin buttons and sliders, the full-screen toolbar and MPRIS all carry out their
// actions here, so an action behaves the same whoever asks for it, and a new action is one row of
// kTable and one handler.
//
// Commands (the text form is what a key binding holds, "name" or "name argument"):
//   play-pause          the play button: pause or resume a loaded item, else play the active row
//   play                play-pause unless playing          pause   play-pause only while playing
//   stop                stop playback
//   previous, next, first, last    move in the playlist (debounced by the control center)
//   seek <seconds>      relative seek; seconds signed, with up to 7 decimals ("seek -10", "seek 1.5")
//   seek-to <seconds>   absolute seek
//   volume <step>       volume changed by step, clamped to 0..100     set-volume <0..100>
//   mute                toggle the mute flag                          set-mute <0|1>
//   fullscreen          toggle full screen; enter-fullscreen; leave-fullscreen (outside full screen
//                       it cancels an address that is still connecting, else does nothing)
//   frame-step          the next picture, then paused there (a playing item pauses first)
//   ab-loop             A-B loop: sets A at the position, then B (the two ordered), then clears
//                       it; each change is told on the video (the windows' message hook)
//   frame-back-step     the previous picture, likewise (decoded from the key frame before it)
//                       Both are exact seeks by one frame duration of the video, so they merge
//                       with other seeks (three steps in a row move three frames); false without
//                       a loaded item with video.
//   next-chapter        to the start of the next chapter of the loaded item (nothing after the last)
//   previous-chapter    to the start of the chapter playing, or of the one before within its first
//                       two seconds (playback/chapter_list.h)
//   chapter <n>         to the start of chapter n, counted from 1 as the Chapters menu lists them
//   sub-delay <seconds> the subtitle delay changed by seconds (positive: subtitles later)
//   set-sub-delay <seconds>   the subtitle delay set ("set-sub-delay 0" resets it)
//   audio-delay <seconds>     the audio delay changed by seconds (positive: the sound later than
//                       the picture, as mpv's audio-delay)    set-audio-delay <seconds>
//                       All four act on the loaded item (false without one), tell the new value
//                       on the video ("Subtitle delay: +200 ms", "Audio delay: -100 ms (sound
//                       earlier)") and have the control center remember it for the file.
//   screenshot          saves the picture on screen as a PNG (CPlaybackController::TakeScreenshot);
//                       the window's message hook says where once it is written
//   open-url            the "Open URL..." box of the main window
//   speed-up            the next playback rate step up (0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2,
//                       2.5, 3, 4; playback/playback_rate.h), at 4 it stays
//   speed-down          the next step down, at 0.25 it stays      speed-reset   back to 1
//   set-speed <rate>    the rate, up to 3 decimals, clamped to 0.25..4 ("set-speed 1.5")
//                       Each speed command tells the rate on the video ("Speed: 1.5x"), also
//                       while paused or with nothing loaded (the rate holds for every item).
// Time arguments are held in 100-ns units (REFERENCE_TIME) from the text on: "seek 12.345" is
// 123450000 exactly, never a rounded double. Seeks go to the controller's merged seek requests
// (SeekBy/SeekTo), so a burst of them becomes one seek.
//
// The full-screen commands belong to the main window: it hands its hooks over (SetWindowHooks);
// without them those commands do nothing and report false.
//
// Ownership: a member of the control center (by value), which it borrows and which outlives it.
// Threads: user-interface thread only; no lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CControlCenter;
struct ClipChapter;

enum class PlayerCommandId {
    PlayPause,
    Play,
    Pause,
    Stop,
    Previous,
    Next,
    First,
    Last,
    Seek,
    SeekTo,
    Volume,
    SetVolume,
    Mute,
    SetMute,
    FullScreen,
    EnterFullScreen,
    LeaveFullScreen,
    StartFromBeginning,
    FrameStep,
    FrameBackStep,
    ABLoop,
    NextChapter,
    PreviousChapter,
    Chapter,
    Screenshot,
    OpenUrl,
    SpeedUp,
    SpeedDown,
    SpeedReset,
    SetSpeed,
    SubtitleDelay,
    SetSubtitleDelay,
    AudioDelay,
    SetAudioDelay,
};

struct PlayerCommand {
    PlayerCommandId id = PlayerCommandId::PlayPause;
    // 100-ns units for the time commands; thousandths for set-speed; the plain number otherwise
    std::int64_t arg = 0;
    bool operator==(const PlayerCommand&) const = default;
};

// What the main window does for the full-screen commands.
struct PlayerWindowHooks {
    std::function<void()> toggleFullScreen;
    std::function<void()> enterFullScreen;
    std::function<void()> leaveFullScreen;
    std::function<bool()> isFullScreen;
    // A short text on the video (on-screen message); may be empty.
    std::function<void(const std::wstring&)> showMessage;
    std::function<void()> openUrl;
};

class CPlayerCommands {
public:
    explicit CPlayerCommands(CControlCenter& center) : center_(center) {}
    CPlayerCommands(const CPlayerCommands&) = delete;
    CPlayerCommands& operator=(const CPlayerCommands&) = delete;

    // Carries out the command. False when it could not act now (nothing loaded for a seek, no
    // window for full screen, a refused argument); nothing happened then.
    bool Run(const PlayerCommand& command);
    // Parses and runs a command's text; false when it does not parse or cannot act.
    bool Run(const std::wstring& text);

    // "name" or "name argument" (spaces around are ignored) -> the command; nothing when the name
    // is unknown, an argument is missing, extra or malformed.
    static std::optional<PlayerCommand> Parse(const std::wstring& text);
    // The command's name as Parse reads it; null for an id without a row.
    static const wchar_t* Name(PlayerCommandId id);
    // The text Parse turns back into the same command.
    static std::wstring ToText(const PlayerCommand& command);

    void SetWindowHooks(PlayerWindowHooks hooks) { hooks_ = std::move(hooks); }

    // What the delay commands say: "Subtitle delay: +200 ms", "Audio delay: -100 ms (sound
    // earlier)", "Audio delay: 0 ms" (whole milliseconds, the sign always written but for 0).
    static std::wstring SubtitleDelayMessage(std::int64_t delay);
    static std::wstring AudioDelayMessage(std::int64_t delay);

private:
    enum class ArgKind { None, Time, Integer, Rate };
    using Handler = bool (CPlayerCommands::*)(std::int64_t arg);
    struct Entry {
        const wchar_t* name;
        PlayerCommandId id;
        ArgKind arg;
        Handler handler;
    };
    static const Entry kTable[];
    static const Entry* Find(PlayerCommandId id);

    bool PlayPause(std::int64_t);
    bool Play(std::int64_t);
    bool Pause(std::int64_t);
    bool Stop(std::int64_t);
    bool Previous(std::int64_t);
    bool Next(std::int64_t);
    bool First(std::int64_t);
    bool Last(std::int64_t);
    bool Seek(std::int64_t delta);
    bool SeekTo(std::int64_t position);
    bool Volume(std::int64_t step);
    bool SetVolume(std::int64_t volume);
    bool Mute(std::int64_t);
    bool SetMute(std::int64_t flag);
    bool FullScreen(std::int64_t);
    bool EnterFullScreen(std::int64_t);
    bool LeaveFullScreen(std::int64_t);
    bool StartFromBeginning(std::int64_t);
    bool FrameStep(std::int64_t);
    bool FrameBackStep(std::int64_t);
    bool StepFrames(int frames);
    bool CycleABLoop(std::int64_t);
    void Say(const std::wstring& text);
    bool NextChapter(std::int64_t);
    bool PreviousChapter(std::int64_t);
    bool Chapter(std::int64_t number);
    bool Screenshot(std::int64_t);
    // Seeks to where `rule` (chapter_list.h) leads from the position now; false when nowhere.
    using ChapterRule = std::optional<std::int64_t> (*)(const std::vector<ClipChapter>&, std::int64_t);
    bool SeekToChapter(ChapterRule rule);
    bool OpenUrl(std::int64_t);
    bool SpeedUp(std::int64_t);
    bool SpeedDown(std::int64_t);
    bool SpeedReset(std::int64_t);
    bool SetSpeed(std::int64_t thousandths);
    bool ChangeSpeed(double rate);  // sets it and tells it on the video
    bool SubtitleDelay(std::int64_t delta);
    bool SetSubtitleDelay(std::int64_t delay);
    bool AudioDelay(std::int64_t delta);
    bool SetAudioDelay(std::int64_t delay);
    // Sets the delays of the loaded item, says the changed one and has the center remember both.
    bool ApplyDelay(bool audio, std::int64_t delay);

    CControlCenter& center_;
    PlayerWindowHooks hooks_;
};
