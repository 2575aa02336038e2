/*
 * Turns a command, given as text or as an id with a number, into a call on the playback
 * controller, the control center or a window hook. Text passes through Parse, which splits off the
 * name, finds its row in kTable and scales the argument to an integer; Run then looks the row up
 * again by id and calls its handler. Handlers keep no playback state: they read the current value
 * from the controller, act, and return false when they refuse. Changes the user should see go
 * through Say, and the window must have supplied its hooks before the messages and window actions
 * can work.
 */
#include "playlist/player_commands.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include "app/misc_func.h"
#include "app/translation.h"
#include "events/event_names.h"
#include "platform/hresult.h"
#include "playback/playback_rate.h"
#include "playlist/control_center.h"

namespace {

// FormatTime pads to this many digits, so it has to agree with UNITS, which it divides by.
constexpr int kTimeDecimals = 7;  // 100-ns units in a second: 10^7
// ToText divides by 1000.0 and SetSpeed does the same, so a change here has to be made in both.
constexpr int kRateDecimals = 3;  // set-speed holds thousandths

// Narrows the range [a, b) from both ends. Text that is empty or all blank ends with a equal to b
// and gives an empty string; the a < b tests keep the indexing in range.
std::wstring Trim(const std::wstring& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::iswspace(text[a])) ++a;
    while (b > a && std::iswspace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// A signed decimal with at most `decimals` digits after the point, scaled by 10^decimals, exactly.
std::optional<std::int64_t> ParseScaled(const std::wstring& text, int decimals) {
    // Index of the next unread character. Each part below moves it on, and the number is accepted
    // only if it ends exactly at the end of the text.
    std::size_t i = 0;
    bool negative = false;
    // At most one sign is taken. With "--5" the second minus is no digit, so i stops there and the
    // final check refuses the text.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    std::int64_t whole = 0;
    int digits = 0;
    // The largest whole part allowed is 92233720. Even scaled by 10^7 it stays near 9.2 * 10^14,
    // so neither the multiplication nor the sum below can overflow 64 bits.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100000000000LL;
    for (; i < text.size() && std::iswdigit(text[i]); ++i, ++digits) {
        whole = whole * 10 + (text[i] - L'0');
        // Checked after each digit, so whole itself cannot overflow however long the run of digits
        // is.
        if (whole > kLimit) return std::nullopt;  // far beyond any position or volume
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    if (i < text.size() && text[i] == L'.') {
        for (++i; i < text.size() && std::iswdigit(text[i]); ++i, ++fractionDigits) {
            // A digit too many is refused, not rounded: "set-speed 1.2345" fails at the 4, and
            // "volume 1.5" fails at the 5 because integers allow no decimals.
            if (fractionDigits >= decimals) return std::nullopt;
            fraction = fraction * 10 + (text[i] - L'0');
        }
    }
    // Trailing characters refuse the text, and so does a number without digits, such as an empty
    // argument, "-" or ".". One side of the point is enough: ".5" and "5." both pass.
    if (i != text.size() || digits + fractionDigits == 0) return std::nullopt;
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    // Pads the fraction to full width. For "12.345" with 7 decimals, 345 has three digits, becomes
    // 3450000 after four rounds, and the value is 12 * 10000000 + 3450000 = 123450000.
    for (int d = fractionDigits; d < decimals; ++d) fraction *= 10;
    const std::int64_t value = whole * scale + fraction;
    // The sign is applied last, to the whole sum, so "-1.5" gives -15000000 and not -1 second plus
    // a half.
    return negative ? -value : value;
}

// Writes 100-ns units as seconds with integer arithmetic alone, in the form ParseScaled reads:
// -15000000 becomes "-1.5" and 20000000 becomes "2".
std::wstring FormatTime(std::int64_t units) {
    const bool negative = units < 0;
    // Negated as an unsigned value, because the smallest 64-bit integer has no positive
    // counterpart and negating it as signed would be undefined.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::wstring text = std::to_wstring(magnitude / UNITS);
    std::uint64_t fraction = magnitude % UNITS;
    if (fraction) {
        std::wstring digits = std::to_wstring(fraction);
        // Restores the leading zeros that to_wstring drops. A fraction of 500000 is 0.05 s: it is
        // padded to "0500000" and then trimmed to "05"; without the padding it would read as 0.5
        // s.
        digits.insert(0, kTimeDecimals - digits.size(), L'0');
        while (!digits.empty() && digits.back() == L'0') digits.pop_back();
        text += L"." + digits;
    }
    return negative ? L"-" + text : text;
}

}  // namespace

// One row per command: its name, its argument and its handler.
const CPlayerCommands::Entry CPlayerCommands::kTable[] = {
    {L"play-pause", PlayerCommandId::PlayPause, ArgKind::None, &CPlayerCommands::PlayPause},
    {L"play", PlayerCommandId::Play, ArgKind::None, &CPlayerCommands::Play},
    {L"pause", PlayerCommandId::Pause, ArgKind::None, &CPlayerCommands::Pause},
    {L"stop", PlayerCommandId::Stop, ArgKind::None, &CPlayerCommands::Stop},
    {L"previous", PlayerCommandId::Previous, ArgKind::None, &CPlayerCommands::Previous},
    {L"next", PlayerCommandId::Next, ArgKind::None, &CPlayerCommands::Next},
    {L"first", PlayerCommandId::First, ArgKind::None, &CPlayerCommands::First},
    {L"last", PlayerCommandId::Last, ArgKind::None, &CPlayerCommands::Last},
    {L"seek", PlayerCommandId::Seek, ArgKind::Time, &CPlayerCommands::Seek},
    {L"seek-to", PlayerCommandId::SeekTo, ArgKind::Time, &CPlayerCommands::SeekTo},
    {L"volume", PlayerCommandId::Volume, ArgKind::Integer, &CPlayerCommands::Volume},
    {L"set-volume", PlayerCommandId::SetVolume, ArgKind::Integer, &CPlayerCommands::SetVolume},
    {L"mute", PlayerCommandId::Mute, ArgKind::None, &CPlayerCommands::Mute},
    {L"set-mute", PlayerCommandId::SetMute, ArgKind::Integer, &CPlayerCommands::SetMute},
    {L"fullscreen", PlayerCommandId::FullScreen, ArgKind::None, &CPlayerCommands::FullScreen},
    {L"enter-fullscreen", PlayerCommandId::EnterFullScreen, ArgKind::None, &CPlayerCommands::EnterFullScreen},
    {L"leave-fullscreen", PlayerCommandId::LeaveFullScreen, ArgKind::None, &CPlayerCommands::LeaveFullScreen},
    {L"start-from-beginning", PlayerCommandId::StartFromBeginning, ArgKind::None,
     &CPlayerCommands::StartFromBeginning},
    {L"frame-step", PlayerCommandId::FrameStep, ArgKind::None, &CPlayerCommands::FrameStep},
    {L"frame-back-step", PlayerCommandId::FrameBackStep, ArgKind::None, &CPlayerCommands::FrameBackStep},
    {L"ab-loop", PlayerCommandId::ABLoop, ArgKind::None, &CPlayerCommands::CycleABLoop},
    {L"next-chapter", PlayerCommandId::NextChapter, ArgKind::None, &CPlayerCommands::NextChapter},
    {L"previous-chapter", PlayerCommandId::PreviousChapter, ArgKind::None, &CPlayerCommands::PreviousChapter},
    {L"chapter", PlayerCommandId::Chapter, ArgKind::Integer, &CPlayerCommands::Chapter},
    {L"screenshot", PlayerCommandId::Screenshot, ArgKind::None, &CPlayerCommands::Screenshot},
    {L"open-url", PlayerCommandId::OpenUrl, ArgKind::None, &CPlayerCommands::OpenUrl},
    {L"speed-up", PlayerCommandId::SpeedUp, ArgKind::None, &CPlayerCommands::SpeedUp},
    {L"speed-down", PlayerCommandId::SpeedDown, ArgKind::None, &CPlayerCommands::SpeedDown},
    {L"speed-reset", PlayerCommandId::SpeedReset, ArgKind::None, &CPlayerCommands::SpeedReset},
    {L"set-speed", PlayerCommandId::SetSpeed, ArgKind::Rate, &CPlayerCommands::SetSpeed},
    {L"sub-delay", PlayerCommandId::SubtitleDelay, ArgKind::Time, &CPlayerCommands::SubtitleDelay},
    {L"set-sub-delay", PlayerCommandId::SetSubtitleDelay, ArgKind::Time, &CPlayerCommands::SetSubtitleDelay},
    {L"audio-delay", PlayerCommandId::AudioDelay, ArgKind::Time, &CPlayerCommands::AudioDelay},
    {L"set-audio-delay", PlayerCommandId::SetAudioDelay, ArgKind::Time, &CPlayerCommands::SetAudioDelay},
};

// Linear search by id. The pointer leads into the static table, so it stays valid and the caller
// must not free it; an id without a row gives null, which the callers test.
const CPlayerCommands::Entry* CPlayerCommands::Find(PlayerCommandId id) {
    for (const Entry& e : kTable)
        if (e.id == id) return &e;
    return nullptr;
}

const wchar_t* CPlayerCommands::Name(PlayerCommandId id) {
    const Entry* e = Find(id);
    return e ? e->name : nullptr;
}

// The name ends at the first space or tab, and the rest is trimmed, so "seek   -10" parses like
// "seek -10". Names are compared exactly, including case. The first row with the name decides the
// result, whether or not its argument parses.
std::optional<PlayerCommand> CPlayerCommands::Parse(const std::wstring& text) {
    const std::wstring line = Trim(text);
    const std::size_t space = line.find_first_of(L" \t");
    const std::wstring name = line.substr(0, space);
    // Without a separator the argument is empty. That suits a command without an argument, while
    // the others are refused later, when ParseScaled finds no digit.
    const std::wstring arg = space == std::wstring::npos ? std::wstring() : Trim(line.substr(space));
    for (const Entry& e : kTable) {
        if (name != e.name) continue;
        if (e.arg == ArgKind::None) {
            if (!arg.empty()) return std::nullopt;
            return PlayerCommand{e.id, 0};
        }
        // The kind of argument sets the scale: "seek 1.5" yields 15000000, "set-speed 1.5" yields
        // 1500 and "volume 5" yields 5.
        const int decimals = e.arg == ArgKind::Time ? kTimeDecimals : e.arg == ArgKind::Rate ? kRateDecimals : 0;
        const std::optional<std::int64_t> value = ParseScaled(arg, decimals);
        if (!value) return std::nullopt;
        return PlayerCommand{e.id, *value};
    }
    return std::nullopt;
}

// The table row decides how the number is written, so {Seek, -15000000} becomes "seek -1.5". An id
// without a row gives an empty string, which Parse refuses.
std::wstring CPlayerCommands::ToText(const PlayerCommand& command) {
    const Entry* e = Find(command.id);
    if (!e) return std::wstring();
    switch (e->arg) {
        case ArgKind::None: return e->name;
        case ArgKind::Time: return std::wstring(e->name) + L" " + FormatTime(command.arg);
        case ArgKind::Integer: return std::wstring(e->name) + L" " + std::to_wstring(command.arg);
        // The rate is written without WithLocaleDecimalPoint, unlike the on-screen message,
        // because ParseScaled accepts only a point.
        case ArgKind::Rate: return std::wstring(e->name) + L" " + FormatPlaybackRate(command.arg / 1000.0);
    }
    return std::wstring();
}

// The handler is a member pointer, hence the call through this. The argument goes to each handler,
// and those without a use for it leave the parameter unnamed.
bool CPlayerCommands::Run(const PlayerCommand& command) {
    const Entry* e = Find(command.id);
    return e && (this->*e->handler)(command.arg);
}

bool CPlayerCommands::Run(const std::wstring& text) {
    const std::optional<PlayerCommand> command = Parse(text);
    return command && Run(*command);
}

// ---------------------------------------------------------------------------------------------
// Transport (the control center decides what a request means for the playlist)

bool CPlayerCommands::PlayPause(std::int64_t) {
    center_.Play();
    return true;
}

bool CPlayerCommands::Play(std::int64_t) {
    // The center's Play is a toggle, so calling it on a playing item would pause it. This check
    // makes the command one-directional, and a repeated "play" reports false.
    if (center_.GetController()->GetStateName() == event_names::kPlaying) return false;
    center_.Play();
    return true;
}

bool CPlayerCommands::Pause(std::int64_t) {
    // The play button toggles: only a playing item pauses.
    if (center_.GetController()->GetStateName() != event_names::kPlaying) return false;
    center_.Play();
    return true;
}

bool CPlayerCommands::Stop(std::int64_t) {
    center_.StopPlayback();
    return true;
}

bool CPlayerCommands::Previous(std::int64_t) {
    center_.PlayPrevious();
    return true;
}

bool CPlayerCommands::Next(std::int64_t) {
    center_.PlayNext();
    return true;
}

bool CPlayerCommands::First(std::int64_t) {
    center_.PlayFirst();
    return true;
}

bool CPlayerCommands::Last(std::int64_t) {
    center_.PlayLast();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Position, volume, mute

bool CPlayerCommands::Seek(std::int64_t delta) {
    CPlaybackController& c = *center_.GetController();
    if (!c.IsLoaded()) return false;
    c.SeekBy(delta);
    return true;
}

bool CPlayerCommands::SeekTo(std::int64_t position) {
    CPlaybackController& c = *center_.GetController();
    if (!c.IsLoaded()) return false;
    c.SeekTo(position);
    return true;
}

bool CPlayerCommands::FrameStep(std::int64_t) { return StepFrames(1); }
bool CPlayerCommands::FrameBackStep(std::int64_t) { return StepFrames(-1); }

// Moves by whole frames as a relative seek. With a frame of 400000 units (25 pictures a second),
// one step back is a SeekBy of -400000.
bool CPlayerCommands::StepFrames(int frames) {
    CPlaybackController& c = *center_.GetController();
    const REFERENCE_TIME frame = c.FrameDuration();
    // A duration of zero or less means there is no frame length to step by, and a seek by it would
    // not reach another picture.
    if (!c.IsLoaded() || frame <= 0) return false;
    // A step stays on its picture: a playing item pauses first, on the picture it shows (the
    // position the step counts from).
    if (c.GetStateName() == event_names::kPlaying) center_.Play();
    c.SeekBy(frames * frame);
    return true;
}

void CPlayerCommands::Say(const std::wstring& text) {
    // An empty std::function throws when called, so without a hook the message is dropped and the
    // command still counts as done.
    if (hooks_.showMessage) hooks_.showMessage(text);
}

// Positions in messages: minutes and seconds with tenths, as a loop's ends are set to them.
static std::wstring LoopClock(REFERENCE_TIME t) {
    // Tenths are cut off, not rounded: 754900000 units are 754 tenths, so the clock is given 75
    // seconds and ".4" is appended.
    const long long tenths = t / (UNITS / 10);
    std::wstring text = CMiscFunc::FormatClock(static_cast<int>(tenths / 10));
    return text + L"." + std::to_wstring(tenths % 10);
}

// The loop held by the controller is the only record of which step comes next: a negative A means
// nothing is set, a negative B means only A is set, and otherwise the loop is complete and gets
// cleared. There is no separate counter to keep in step with it.
bool CPlayerCommands::CycleABLoop(std::int64_t) {
    CPlaybackController& c = *center_.GetController();
    if (!c.IsLoaded()) return false;
    const REFERENCE_TIME position = c.GetPositionTime();
    CPlaybackController::ABLoop loop = c.GetABLoop();
    if (loop.a < 0) {
        c.SetABLoop({position, -1});
        Say(TvxFormat(TvxTr("CPlayerCommands", "A-B loop: A %1"), {LoopClock(position)}));
        return true;
    }
    if (loop.b < 0) {
        // A keeps its value here, so the command can be given again once the position has moved.
        if (position == loop.a) return false;  // an empty loop
        // The second point may lie before the first after a seek back: with A at 10 s and the
        // position at 4 s, the loop becomes 4 s to 10 s.
        c.SetABLoop({std::min(loop.a, position), std::max(loop.a, position)});
        // The ends are read back from the controller, so the message shows the loop it holds and
        // not the one requested.
        Say(TvxFormat(TvxTr("CPlayerCommands", "A-B loop: %1 - %2"),
                      {LoopClock(c.GetABLoop().a), LoopClock(c.GetABLoop().b)}));
        return true;
    }
    c.SetABLoop({});
    Say(TvxTr("CPlayerCommands", "A-B loop: off"));
    return true;
}

bool CPlayerCommands::Volume(std::int64_t step) {
    CPlaybackController& c = *center_.GetController();
    // Clamped in 64 bits before the cast, so a large step cannot be cut to a wrong int. A volume
    // of 95 with a step of 10 gives 105 and is set to 100.
    c.SetVolume(static_cast<int>(std::clamp<std::int64_t>(c.GetVolume() + step, 0, 100)));
    return true;
}

bool CPlayerCommands::SetVolume(std::int64_t volume) {
    // An absolute volume out of range is refused, whereas a relative step is clamped, so
    // "set-volume 120" leaves the volume alone.
    if (volume < 0 || volume > 100) return false;
    center_.GetController()->SetVolume(static_cast<int>(volume));
    return true;
}

bool CPlayerCommands::Mute(std::int64_t) {
    CPlaybackController& c = *center_.GetController();
    c.SetMute(c.GetMute() ? 0 : 1);
    return true;
}

bool CPlayerCommands::SetMute(std::int64_t flag) {
    if (flag != 0 && flag != 1) return false;
    center_.GetController()->SetMute(static_cast<int>(flag));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Full screen (the main window's)

bool CPlayerCommands::FullScreen(std::int64_t) {
    if (!hooks_.toggleFullScreen) return false;
    hooks_.toggleFullScreen();
    return true;
}

bool CPlayerCommands::EnterFullScreen(std::int64_t) {
    if (!hooks_.enterFullScreen) return false;
    hooks_.enterFullScreen();
    return true;
}

// An opening address is stopped only when the window is not in full screen; a missing isFullScreen
// hook counts as not. While opening in full screen, the first call therefore leaves full screen
// and a second one gives up the address.
bool CPlayerCommands::LeaveFullScreen(std::int64_t) {
    // Escape outside full screen: an address still connecting is given up.
    if (center_.GetController()->IsOpening() && !(hooks_.isFullScreen && hooks_.isFullScreen())) {
        center_.StopPlayback();
        return true;
    }
    if (!hooks_.leaveFullScreen || !hooks_.isFullScreen || !hooks_.isFullScreen()) return false;
    hooks_.leaveFullScreen();
    return true;
}

bool CPlayerCommands::StartFromBeginning(std::int64_t) { return center_.StartFromBeginning(); }

// ---------------------------------------------------------------------------------------------
// Chapters: absolute seeks to a chapter's start, merged like any other seek request

bool CPlayerCommands::SeekToChapter(ChapterRule rule) {
    CPlaybackController& c = *center_.GetController();
    if (!c.IsLoaded()) return false;
    const std::optional<REFERENCE_TIME> target = rule(c.GetChapters(), c.GetPositionTime());
    if (!target) return false;
    c.SeekTo(*target);
    return true;
}

bool CPlayerCommands::NextChapter(std::int64_t) { return SeekToChapter(&NextChapterStart); }

bool CPlayerCommands::PreviousChapter(std::int64_t) { return SeekToChapter(&PreviousChapterStart); }

bool CPlayerCommands::Chapter(std::int64_t number) {
    CPlaybackController& c = *center_.GetController();
    if (!c.IsLoaded()) return false;
    const std::vector<ClipChapter>& chapters = c.GetChapters();
    // Compared in 64 bits before the index is narrowed. An empty chapter list refuses each number,
    // and chapter 1 is element 0.
    if (number < 1 || number > static_cast<std::int64_t>(chapters.size())) return false;
    c.SeekTo(chapters[static_cast<std::size_t>(number - 1)].start);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Screenshot

bool CPlayerCommands::Screenshot(std::int64_t) {
    // The hook is looked up when the answer arrives: the window may have handed over other hooks
    // (or none) meanwhile. The controller's writer dies with the control center, and with it any
    // answer still posted, so `this` is alive whenever the answer runs.
    return center_.GetController()->TakeScreenshot([this](const ScreenshotResult& result) {
        if (hooks_.showMessage) hooks_.showMessage(ScreenshotMessage(result, HomeFolderPath()));
    });
}
bool CPlayerCommands::OpenUrl(std::int64_t) {
    if (!hooks_.openUrl) return false;
    hooks_.openUrl();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Speed: the controller holds the rate (for every item of the run); each change is told

bool CPlayerCommands::ChangeSpeed(double rate) {
    CPlaybackController& c = *center_.GetController();
    c.SetRate(rate);
    Say(TvxFormat(TvxTr("CPlayerCommands", "Speed: %1x"), {WithLocaleDecimalPoint(FormatPlaybackRate(c.GetRate()))}));
    return true;
}

bool CPlayerCommands::SpeedUp(std::int64_t) {
    return ChangeSpeed(FasterPlaybackRate(center_.GetController()->GetRate()));
}

bool CPlayerCommands::SpeedDown(std::int64_t) {
    return ChangeSpeed(SlowerPlaybackRate(center_.GetController()->GetRate()));
}

bool CPlayerCommands::SpeedReset(std::int64_t) { return ChangeSpeed(1.0); }

bool CPlayerCommands::SetSpeed(std::int64_t thousandths) {
    // Zero and negative rates are refused before they reach the controller. Otherwise thousandths
    // become a factor: 1500 gives 1.5.
    if (thousandths <= 0) return false;
    return ChangeSpeed(static_cast<double>(thousandths) / 1000.0);
}

// ---------------------------------------------------------------------------------------------
// Audio and subtitle delays

namespace {

// "+200 ms", "-100 ms", "0 ms": whole milliseconds of a delay in 100-ns units.
std::wstring SignedMilliseconds(std::int64_t delay) {
    // Division cuts toward zero: 2000000 units give "+200 ms", and -9999 units give "0 ms".
    // Negative numbers bring their own minus from to_wstring, so only the plus is added.
    const std::int64_t ms = delay / 10000;
    return (ms > 0 ? L"+" : L"") + std::to_wstring(ms) + L" ms";
}

}  // namespace

std::wstring CPlayerCommands::SubtitleDelayMessage(std::int64_t delay) {
    return TvxFormat(TvxTr("CPlayerCommands", "Subtitle delay: %1"), {SignedMilliseconds(delay)});
}

// The whole sentence is chosen before the number is filled in, so each of the three forms is a
// translatable text of its own.
std::wstring CPlayerCommands::AudioDelayMessage(std::int64_t delay) {
    // Which way the sound moves is not obvious from the sign alone: the message says it.
    const std::wstring pattern = delay > 0   ? TvxTr("CPlayerCommands", "Audio delay: %1 (sound later)")
                                 : delay < 0 ? TvxTr("CPlayerCommands", "Audio delay: %1 (sound earlier)")
                                             : TvxTr("CPlayerCommands", "Audio delay: %1");
    return TvxFormat(pattern, {SignedMilliseconds(delay)});
}

// A relative change becomes an absolute one here, so ApplyDelay handles both kinds: a delay of
// 2000000 with a delta of -1000000 is set as 1000000. Whether an item is loaded is checked there,
// before anything is set.
bool CPlayerCommands::SubtitleDelay(std::int64_t delta) {
    return ApplyDelay(false, center_.GetController()->GetSubtitleDelay() + delta);
}

bool CPlayerCommands::SetSubtitleDelay(std::int64_t delay) { return ApplyDelay(false, delay); }

bool CPlayerCommands::AudioDelay(std::int64_t delta) {
    return ApplyDelay(true, center_.GetController()->GetAudioDelay() + delta);
}

bool CPlayerCommands::SetAudioDelay(std::int64_t delay) { return ApplyDelay(true, delay); }

bool CPlayerCommands::ApplyDelay(bool audio, std::int64_t delay) {
    CPlaybackController& c = *center_.GetController();
    if (!c.IsLoaded()) return false;
    if (audio) {
        c.SetAudioDelay(delay);
        // The delay is read back from the controller, so the message tells the value in force.
        Say(AudioDelayMessage(c.GetAudioDelay()));
    } else {
        c.SetSubtitleDelay(delay);
        Say(SubtitleDelayMessage(c.GetSubtitleDelay()));
    }
    // Comes after the setters because the call passes no values: the new delay must already be in
    // place when the center is asked to remember it.
    center_.RememberDelays();
    return true;
}
