#include "playback/playback_controller.h"

#include "aspect/aspect_ratio.h"
#include "events/event_names.h"
#include "pipeline/media_prefetch.h"
#include "playback/clip_info.h"
#include "playback/engine_state.h"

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
    if (!subscribed_) {
        // A second Init must not subscribe twice: every event would then be forwarded twice.
        subscribed_ = true;
        Subscribe(engine_, event_names::kLoading, &CPlaybackController::OnLoading);
        Subscribe(engine_, event_names::kLoaded, &CPlaybackController::OnLoaded);
        Subscribe(engine_, event_names::kPlaying, &CPlaybackController::OnPlaying);
        Subscribe(engine_, event_names::kPaused, &CPlaybackController::OnPaused);
        Subscribe(engine_, event_names::kStopped, &CPlaybackController::OnStopped);
        Subscribe(engine_, event_names::kAborted, &CPlaybackController::OnAborted);
        Subscribe(engine_, event_names::kCompleted, &CPlaybackController::OnCompleted);
        Subscribe(engine_, event_names::kLoadFailed, &CPlaybackController::OnLoadFailed);
        Subscribe(engine_, event_names::kPositionChanged, &CPlaybackController::OnPositionChanged);
        Subscribe(engine_, event_names::kVolumeChanged, &CPlaybackController::OnVolumeChanged);
        Subscribe(engine_, event_names::kMuteChanged, &CPlaybackController::OnMuteChanged);
    }
    // FFmpeg once for the process: repeated log lines are skipped. Codecs and formats need no
    // registration any more.
    ConfigureFfmpegLog();
    return true;
}

void CPlaybackController::ReleaseGraph() { engine_.ReleaseGraph(); }

bool CPlaybackController::Load(CClipInfo* clip) {
    if (!engine_.Load(clip)) return false;
    state_ = CEngineStateLoaded::Instance();
    return true;
}

void CPlaybackController::TogglePlay() {
    if (state_) state_->TogglePlay(engine_);
}

void CPlaybackController::Stop() {
    if (state_) state_->Stop(engine_);
}

void CPlaybackController::Abort() {
    if (state_) state_->Abort(engine_);
}

std::wstring CPlaybackController::GetStateName() const { return state_ ? state_->GetName() : std::wstring(); }

void CPlaybackController::OnLoading(ISubject*, EventArg a1, EventArg a2) { Notify(event_names::kMediaLoading, a1, a2); }
void CPlaybackController::OnLoaded(ISubject*, EventArg a1, EventArg a2) { Notify(event_names::kMediaLoaded, a1, a2); }
void CPlaybackController::OnPlaying(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStatePlaying::Instance();
    Notify(event_names::kMediaPlaying, a1, a2);
}
void CPlaybackController::OnPaused(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStatePaused::Instance();
    Notify(event_names::kMediaPaused, a1, a2);
}
void CPlaybackController::OnStopped(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateStopped::Instance();
    Notify(event_names::kMediaStopped, a1, a2);
}
void CPlaybackController::OnAborted(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateAborted::Instance();
    Notify(event_names::kMediaAborted, a1, a2);
}
void CPlaybackController::OnCompleted(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateStopped::Instance();
    Notify(event_names::kMediaCompleted, a1, a2);
}
void CPlaybackController::OnLoadFailed(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateStopped::Instance();
    Notify(event_names::kMediaLoadFailed, a1, a2);
}
void CPlaybackController::OnPositionChanged(ISubject*, EventArg a1, EventArg a2) {
    Notify(event_names::kMediaPositionChanged, a1, a2);
}
void CPlaybackController::OnVolumeChanged(ISubject*, EventArg a1, EventArg a2) {
    Notify(event_names::kVolumeChanged, a1, a2);
}
void CPlaybackController::OnMuteChanged(ISubject*, EventArg a1, EventArg a2) {
    Notify(event_names::kMuteChanged, a1, a2);
}
