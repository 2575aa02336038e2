#include "playback/playback_controller.h"

#include <QTimer>
#include <algorithm>

#include "app/misc_func.h"
#include "aspect/aspect_ratio.h"
#include "events/event_names.h"
#include "pipeline/media_prefetch.h"
#include "pipeline/playback_info.h"
#include "platform/graph/audio_renderer.h"
#include "platform/graph/video_renderer.h"
#include "playback/audio_device_state.h"
#include "playback/clip_info.h"
#include "playback/engine_state.h"
#include "playback/screenshot_writer.h"
#include "subtitle/subtitle.h"

CPlaybackController::CPlaybackController() = default;

CPlaybackController::~CPlaybackController() {
    // The engine is destroyed right after this body; it must not call back into a half-destroyed
    // controller, and it raises nothing from its destructor.
    engine_.DetachAll(this);
}

bool CPlaybackController::Init(QWidget* parent) {
    parent_ = parent;
    SetCurrentAspectRatio(CAspectRatioFitSource::Instance());
    if (!engine_.Create(parent)) return false;
    state_ = CEngineStateStopped::Instance();
    audioDevice_ = RememberedAudioDevice();
    engine_.SetAudioDevice(ToAnsiCopy(audioDevice_));
    if (!subscribed_) {
        // A second Init must not subscribe twice: every event would then be forwarded twice.
        subscribed_ = true;
        Subscribe(engine_, event_names::kLoading, &CPlaybackController::OnLoading);
        Subscribe(engine_, event_names::kPlaying, &CPlaybackController::OnPlaying);
        Subscribe(engine_, event_names::kPaused, &CPlaybackController::OnPaused);
        Subscribe(engine_, event_names::kStopped, &CPlaybackController::OnStopped);
        Subscribe(engine_, event_names::kAborted, &CPlaybackController::OnAborted);
        Subscribe(engine_, event_names::kCompleted, &CPlaybackController::OnCompleted);
        Subscribe(engine_, event_names::kPositionChanged, &CPlaybackController::OnPositionChanged);
        Subscribe(engine_, event_names::kVolumeChanged, &CPlaybackController::OnVolumeChanged);
        Subscribe(engine_, event_names::kMuteChanged, &CPlaybackController::OnMuteChanged);
        engine_.SetLoadOutcomeHandler([this](CClipInfo& clip, bool loaded) {
            if (loaded)
                OnLoaded(clip);
            else
                OnLoadFailed(clip);
        });
        engine_.SetSeekDoneHandler(
            [this](REFERENCE_TIME landed, REFERENCE_TIME fileEnd) { OnSeekDone(landed, fileEnd); });
        Subscribe(engine_, CEngineDS::kBufferingEvent, &CPlaybackController::OnBuffering);
    }
    // FFmpeg once for the process: repeated log lines are skipped. Codecs and formats need no
    // registration any more.
    ConfigureFfmpegLog();
    return true;
}

void CPlaybackController::ReleaseGraph() { engine_.ReleaseGraph(); }

bool CPlaybackController::Load(CClipInfo* clip) {
    // A seek asked for the previous item must not land in this one, nor its loop, nor its delays
    // (the playlist logic restores this item's own when it hears that it loaded).
    DropPendingSeek();
    if (abLoop_ != ABLoop()) SetABLoop(ABLoop());
    audioDelay_ = subtitleDelay_ = 0;
    engine_.SetAudioDelay(0);
    ::SetSubtitleDelay(0);
    // The engine raises Loading, Loaded or LoadFailed from inside its Load: this is their item.
    // An address keeps its record here until its load ends (later, on this thread).
    loading_ = clip;
    inLoad_ = true;
    const bool loaded = engine_.Load(clip);
    inLoad_ = false;
    if (!engine_.IsOpening()) loading_ = nullptr;
    if (!loaded) return false;
    state_ = CEngineStateLoaded::Instance();
    return true;
}

void CPlaybackController::TogglePlay() {
    if (state_) state_->TogglePlay(engine_);
}

void CPlaybackController::Stop() {
    // An address still connecting has the loaded state, which stops nothing: the engine cancels.
    if (engine_.IsOpening()) {
        engine_.Stop();
        return;
    }
    if (state_) state_->Stop(engine_);
}

void CPlaybackController::Abort() {
    if (state_) state_->Abort(engine_);
}

std::wstring CPlaybackController::GetStateName() const { return state_ ? state_->GetName() : std::wstring(); }

void CPlaybackController::OnLoading(ISubject*, EventArg, EventArg) { RaiseState(MediaState::Loading, loading_); }
void CPlaybackController::OnLoaded(CClipInfo& clip) {
    if (!inLoad_) loading_ = nullptr;  // the end of an address's load
    RaiseLoaded(clip);
}
void CPlaybackController::OnPlaying(ISubject*, EventArg, EventArg) {
    state_ = CEngineStatePlaying::Instance();
    RaiseState(MediaState::Playing);
}
void CPlaybackController::OnPaused(ISubject*, EventArg, EventArg) {
    state_ = CEngineStatePaused::Instance();
    RaiseState(MediaState::Paused);
}
void CPlaybackController::OnStopped(ISubject*, EventArg, EventArg) {
    if (!inLoad_) loading_ = nullptr;  // a cancelled address
    state_ = CEngineStateStopped::Instance();
    RaiseState(MediaState::Stopped);
}
void CPlaybackController::OnAborted(ISubject*, EventArg, EventArg) {
    state_ = CEngineStateAborted::Instance();
    RaiseState(MediaState::Aborted);
}
void CPlaybackController::OnCompleted(ISubject*, EventArg, EventArg) {
    state_ = CEngineStateStopped::Instance();
    RaiseState(MediaState::Completed);
}
void CPlaybackController::OnLoadFailed(CClipInfo& clip) {
    state_ = CEngineStateStopped::Instance();
    if (!inLoad_) loading_ = nullptr;
    RaiseState(MediaState::LoadFailed, &clip);
}
void CPlaybackController::OnPositionChanged(ISubject*, EventArg seconds, EventArg durationSeconds) {
    // The engine counts whole seconds; the graph knows the exact time. The exact figure is taken
    // where it falls in the same second, so the windows' whole-second display stays as it was.
    MediaPosition p{static_cast<REFERENCE_TIME>(seconds) * UNITS, static_cast<REFERENCE_TIME>(durationSeconds) * UNITS};
    const REFERENCE_TIME exact = engine_.GetPositionTime();
    if (exact / UNITS == static_cast<REFERENCE_TIME>(seconds)) p.position = exact;
    const REFERENCE_TIME duration = engine_.GetDurationTime();
    if (duration / UNITS == static_cast<REFERENCE_TIME>(durationSeconds)) p.duration = duration;
    RaisePosition(p);
    CheckABLoop();
}

void CPlaybackController::SetABLoop(const ABLoop& loop) {
    abLoop_ = loop;
    TellListeners([&](IMediaListener& l) { l.OnMediaABLoop(loop.a, loop.b); });
    CheckABLoop();
}

void CPlaybackController::SetRate(double rate) {
    const double before = engine_.GetRate();
    engine_.SetRate(rate);
    const double now = engine_.GetRate();
    if (now != before) TellListeners([&](IMediaListener& l) { l.OnMediaRate(now); });
}

void CPlaybackController::SetAudioDelay(REFERENCE_TIME delay) {
    audioDelay_ = std::clamp(delay, -kMaxDelay, kMaxDelay);
    engine_.SetAudioDelay(audioDelay_);
}

void CPlaybackController::SetSubtitleDelay(REFERENCE_TIME delay) {
    delay = std::clamp(delay, -kMaxDelay, kMaxDelay);
    if (delay == subtitleDelay_) return;
    subtitleDelay_ = delay;
    ::SetSubtitleDelay(delay);
    // The subtitles are drawn into the decoded picture: a paused one is decoded again where it
    // stands, quietly (no seek message), so the subtitle on screen moves now. A request that
    // waits decodes its picture with the new delay anyway (and keeps its own message); one that
    // runs may have decoded it already, so the redraw follows it.
    if (engine_.IsLoaded() && loadedHasVideo_ && GetStateName() == event_names::kPaused && !pending_.active)
        SeekTo(GetPositionTime(), true);
}

void CPlaybackController::CheckABLoop() {
    if (abLoop_.a < 0 || abLoop_.b <= abLoop_.a || !engine_.IsLoaded() || HasPendingSeek()) return;
    const REFERENCE_TIME position = engine_.GetPositionTime();
    if (position >= abLoop_.b) {
        SeekTo(abLoop_.a);
        return;
    }
    // B falls before the next poll: look again when it is due (only while playing; a paused
    // item's next poll comes after it plays again).
    // Media time to B passes at the playback rate.
    const REFERENCE_TIME left = static_cast<REFERENCE_TIME>(static_cast<double>(abLoop_.b - position) / GetRate());
    QWidget* context = engine_.GetWindowHandle();
    if (!context || abCheckPosted_ || GetStatus() != event_names::kPlaying ||
        left > static_cast<REFERENCE_TIME>(CEngineDS::kPositionPollMs) * 10000)
        return;
    abCheckPosted_ = true;
    QTimer::singleShot(static_cast<int>(left / 10000) + 1, context, [this] {
        abCheckPosted_ = false;
        CheckABLoop();
    });
}
void CPlaybackController::OnVolumeChanged(ISubject*, EventArg a1, EventArg a2) {
    Notify(event_names::kVolumeChanged, a1, a2);
}
void CPlaybackController::OnBuffering(ISubject*, EventArg a1, EventArg a2) { Notify(CEngineDS::kBufferingEvent, a1, a2); }
void CPlaybackController::OnMuteChanged(ISubject*, EventArg a1, EventArg a2) {
    Notify(event_names::kMuteChanged, a1, a2);
}

// ---------------------------------------------------------------------------------------------
// Media listeners

void CPlaybackController::AddMediaListener(IMediaListener* listener) {
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
}

void CPlaybackController::RemoveMediaListener(IMediaListener* listener) {
    if (playlistListener_ == listener) playlistListener_ = nullptr;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    // While a telling runs, the slot is emptied rather than erased, so the loop's index stays good.
    if (telling_ > 0) {
        *it = nullptr;
    } else {
        listeners_.erase(it);
    }
}

template <class Tell>
void CPlaybackController::TellListeners(const Tell& tell) {
    ++telling_;
    // The count is read again before each step: a listener added while telling is told too.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (IMediaListener* listener = listeners_[i]) tell(*listener);
    if (playlistListener_) tell(*playlistListener_);
    if (--telling_ == 0) listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
}

void CPlaybackController::RaiseLoaded(CClipInfo& clip) {
    chapters_ = clip.chapters;
    loadedHasVideo_ = !clip.noVideo;
    TellListeners([&](IMediaListener& l) { l.OnMediaLoaded(clip); });
}
void CPlaybackController::RaiseState(MediaState state, CClipInfo* clip) {
    TellListeners([&](IMediaListener& l) { l.OnMediaState(state, clip); });
}
void CPlaybackController::RaisePosition(const MediaPosition& position) {
    TellListeners([&](IMediaListener& l) { l.OnMediaPosition(position); });
}
void CPlaybackController::RaiseSeeked(REFERENCE_TIME position) {
    TellListeners([&](IMediaListener& l) { l.OnMediaSeeked(position); });
}

// ---------------------------------------------------------------------------------------------
// Seeks

REFERENCE_TIME CPlaybackController::Clamp(REFERENCE_TIME position) {
    const REFERENCE_TIME duration = engine_.GetDurationTime();
    if (duration > 0) position = std::min(position, duration);
    return std::max<REFERENCE_TIME>(position, 0);
}

REFERENCE_TIME CPlaybackController::PendingTarget() {
    // Relative requests count from where the seek that runs leads (the engine answers its target).
    const REFERENCE_TIME base = pending_.absolute ? pending_.target : engine_.GetPositionTime();
    return Clamp(base + pending_.delta);
}

REFERENCE_TIME CPlaybackController::GetPositionTime() {
    return pending_.active ? PendingTarget() : engine_.GetPositionTime();
}

void CPlaybackController::OnSeekDone(REFERENCE_TIME target, REFERENCE_TIME fileEnd) {
    quietSeek_ = runningQuiet_;
    runningQuiet_ = false;
    RaiseSeeked(target);
    if (fileEnd >= 0) {
        // The seek stays on the last readable picture: playing on would end the item within a
        // moment (and a looping list would start it again from 00:00), which reads as the seek
        // jumping back.
        if (GetStatus() == event_names::kPlaying) TogglePlay();
        TellListeners([&](IMediaListener& l) { l.OnMediaSeekPastEnd(fileEnd); });
    }
    quietSeek_ = false;
    // What arrived meanwhile runs now, as one seek.
    if (pending_.active) RunPendingSeek();
}

void CPlaybackController::SeekTo(REFERENCE_TIME position, bool quiet) {
    if (!engine_.IsLoaded()) return;
    pending_ = PendingSeek{true, true, position, 0, quiet};
    RunPendingSeekLater();
}

void CPlaybackController::SeekBy(REFERENCE_TIME delta) {
    if (!engine_.IsLoaded()) return;
    if (pending_.active) {
        pending_.delta += delta;
        pending_.quiet = false;
    } else {
        pending_ = PendingSeek{true, false, 0, delta};
    }
    RunPendingSeekLater();
}

void CPlaybackController::RunPendingSeekLater() {
    QWidget* context = engine_.GetWindowHandle();
    if (!context) {
        RunPendingSeek();
        return;
    }
    if (seekPosted_) return;
    seekPosted_ = true;
    QTimer::singleShot(0, context, [this] {
        seekPosted_ = false;
        RunPendingSeek();
    });
}

void CPlaybackController::RunPendingSeek() {
    // One seek at a time: while one runs the request waits for its end (OnSeekDone).
    if (!pending_.active || engine_.SeekInFlight()) return;
    const REFERENCE_TIME target = PendingTarget();
    const bool quiet = pending_.quiet;
    DropPendingSeek();
    if (!engine_.IsLoaded()) return;
    // Set before the hand-over: the seek's end (OnSeekDone) tells the listeners with it.
    runningQuiet_ = quiet;
    if (!engine_.BeginSeek(target)) {
        runningQuiet_ = false;
        // No seek thread to hand it to (no engine window): carried out here.
        engine_.SeekTime(target);
        quietSeek_ = quiet;
        RaiseSeeked(target);
        quietSeek_ = false;
    }
}

void CPlaybackController::SetPosition(double seconds) {
    DropPendingSeek();
    const bool loaded = engine_.IsLoaded();
    engine_.SetPosition(seconds);
    // The engine seeks to the whole second.
    if (loaded) RaiseSeeked(static_cast<REFERENCE_TIME>(static_cast<int>(seconds)) * UNITS);
}

// The keyboard steps of the design: from the whole-second position, clamped to the whole-second
// duration (the engine's own steps, which report nothing to the controller).
void CPlaybackController::SeekBackward() {
    const int pos = static_cast<int>(engine_.GetPosition());
    SetPosition(pos - 10 < 0 ? 0 : pos - 10);
}

void CPlaybackController::SeekForward() {
    const int pos = static_cast<int>(engine_.GetPosition());
    const int duration = static_cast<int>(engine_.GetDuration());
    SetPosition(pos + 10 > duration ? duration : pos + 10);
}

// ---------------------------------------------------------------------------------------------
// The loaded item

std::wstring CPlaybackController::LoadedMediaPath() {
    if (!engine_.IsLoaded()) return std::wstring();
    CPlaybackInfo* info = engine_.GetPlaybackInfo();
    return info ? info->Path() : std::wstring();
}

REFERENCE_TIME CPlaybackController::FrameDuration() {
    if (!engine_.IsLoaded()) return 0;
    CPlaybackInfo* info = engine_.GetPlaybackInfo();
    if (!info || !info->HasVideo()) return 0;
    return info->FrameDuration();
}

bool CPlaybackController::StreamNaming(int id, std::wstring& language, std::wstring& title) {
    if (!engine_.IsLoaded()) return false;
    CPlaybackInfo* info = engine_.GetPlaybackInfo();
    return info && info->StreamNaming(id, language, title);
}

bool CPlaybackController::GetMediaFacts(MediaInfoFacts& facts) {
    if (!engine_.IsLoaded()) return false;
    CPlaybackInfo* probe = engine_.GetPlaybackInfo();
    if (!probe) return false;
    facts = GatherMediaInfoFacts(*probe);
    const std::vector<ClipChapter>& chapters = GetChapters();
    facts.chapter = ChapterName(chapters, ChapterIndexAt(chapters, GetPositionTime()));
    return true;
}

bool CPlaybackController::RequestSeekPreview(REFERENCE_TIME position) {
    if (!engine_.IsLoaded() || !loadedHasVideo_) return false;
    previews_.SetMedia(LoadedMediaPath());
    previews_.Request(position);
    return true;
}

bool CPlaybackController::TakeScreenshot(std::function<void(const ScreenshotResult&)> done) {
    if (!engine_.IsLoaded()) return false;
    const std::shared_ptr<CVideoRenderer> video = engine_.GetVideoRenderer();
    CVideoRenderer::NativePicture picture;
    if (!video || !video->CopyLastPicture(picture)) return false;
    if (!screenshots_) screenshots_ = std::make_unique<CScreenshotWriter>();
    const std::wstring folder = screenshotFolder_.empty() ? ScreenshotFolder() : screenshotFolder_;
    screenshots_->Save(std::move(picture), folder, ScreenshotFileName(LoadedMediaPath(), GetPositionTime()),
                       std::move(done));
    return true;
}

const std::vector<ClipChapter>& CPlaybackController::GetChapters() const {
    static const std::vector<ClipChapter> kNone;
    return engine_.IsLoaded() ? chapters_ : kNone;
}

bool CPlaybackController::GetMediaTags(MediaTagFacts& tags) {
    if (!engine_.IsLoaded()) return false;
    CPlaybackInfo* probe = engine_.GetPlaybackInfo();
    if (!probe) return false;
    tags = GatherMediaTags(*probe);
    return true;
}

bool CPlaybackController::GetCoverArt(std::string& bytes) {
    bytes.clear();
    if (!engine_.IsLoaded()) return false;
    CPlaybackInfo* probe = engine_.GetPlaybackInfo();
    return probe && probe->CoverArt(bytes);
}

std::vector<std::wstring> CPlaybackController::AudioDevices() {
    std::vector<std::wstring> names;
    for (const std::string& name : CAudioRenderer::OutputDevices()) names.push_back(FromAnsi(name));
    return names;
}

void CPlaybackController::SetAudioDevice(const std::wstring& name) {
    audioDevice_ = name;
    engine_.SetAudioDevice(ToAnsiCopy(name));
    RememberAudioDevice(name);
}

std::wstring CPlaybackController::PlayingAudioDevice() { return FromAnsi(engine_.PlayingAudioDevice()); }
