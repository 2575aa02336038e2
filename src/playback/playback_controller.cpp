#include "playback/playback_controller.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "aspect/aspect_ratio.h"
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
        Subscribe(engine_, L"Loading", &CPlaybackController::OnLoading);
        Subscribe(engine_, L"Loaded", &CPlaybackController::OnLoaded);
        Subscribe(engine_, L"Playing", &CPlaybackController::OnPlaying);
        Subscribe(engine_, L"Paused", &CPlaybackController::OnPaused);
        Subscribe(engine_, L"Stopped", &CPlaybackController::OnStopped);
        Subscribe(engine_, L"Aborted", &CPlaybackController::OnAborted);
        Subscribe(engine_, L"Completed", &CPlaybackController::OnCompleted);
        Subscribe(engine_, L"LoadFailed", &CPlaybackController::OnLoadFailed);
        Subscribe(engine_, L"PositionChanged", &CPlaybackController::OnPositionChanged);
        Subscribe(engine_, L"VolumeChanged", &CPlaybackController::OnVolumeChanged);
        Subscribe(engine_, L"MuteChanged", &CPlaybackController::OnMuteChanged);
    }
    // FFmpeg once for the process: repeated log lines are skipped. Codecs and formats need no
    // registration any more.
    static std::once_flag ffmpegOnce;
    std::call_once(ffmpegOnce, [] { av_log_set_flags(AV_LOG_SKIP_REPEATED); });
    return true;
}

int CPlaybackController::ReleaseGraph() {
    engine_.ReleaseGraph();
    return 1;
}

bool CPlaybackController::Load(CClipInfo* clip) {
    if (engine_.Load(clip) == 0) return false;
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

void CPlaybackController::OnLoading(ISubject*, EventArg a1, EventArg a2) { Notify(L"MediaLoading", a1, a2); }
void CPlaybackController::OnLoaded(ISubject*, EventArg a1, EventArg a2) { Notify(L"MediaLoaded", a1, a2); }
void CPlaybackController::OnPlaying(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStatePlaying::Instance();
    Notify(L"MediaPlaying", a1, a2);
}
void CPlaybackController::OnPaused(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStatePaused::Instance();
    Notify(L"MediaPaused", a1, a2);
}
void CPlaybackController::OnStopped(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateStopped::Instance();
    Notify(L"MediaStopped", a1, a2);
}
void CPlaybackController::OnAborted(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateAborted::Instance();
    Notify(L"MediaAborted", a1, a2);
}
void CPlaybackController::OnCompleted(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateStopped::Instance();
    Notify(L"MediaCompleted", a1, a2);
}
void CPlaybackController::OnLoadFailed(ISubject*, EventArg a1, EventArg a2) {
    state_ = CEngineStateStopped::Instance();
    Notify(L"MediaLoadFailed", a1, a2);
}
void CPlaybackController::OnPositionChanged(ISubject*, EventArg a1, EventArg a2) {
    Notify(L"MediaPositionChanged", a1, a2);
}
void CPlaybackController::OnVolumeChanged(ISubject*, EventArg a1, EventArg a2) { Notify(L"VolumeChanged", a1, a2); }
void CPlaybackController::OnMuteChanged(ISubject*, EventArg a1, EventArg a2) { Notify(L"MuteChanged", a1, a2); }
