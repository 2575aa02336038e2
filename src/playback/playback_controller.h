#pragma once
// CPlaybackController: owns the engine and the current engine state. It creates the engine's
// window, listens to every engine event, switches the state on the status events and raises each
// event again on its own subject under a "Media" name, so nothing else subscribes to the engine:
//   engine event       new state              raised here
//   "Loading"          -                      "MediaLoading"
//   "Loaded"           -                      "MediaLoaded"
//   "Playing"          Playing                "MediaPlaying"
//   "Paused"           Paused                 "MediaPaused"
//   "Stopped"          Stopped                "MediaStopped"
//   "Aborted"          Aborted                "MediaAborted"
//   "Completed"        Stopped                "MediaCompleted"
//   "LoadFailed"       Stopped                "MediaLoadFailed"
//   "PositionChanged"  -                      "MediaPositionChanged"
//   "VolumeChanged"    -                      "VolumeChanged"
//   "MuteChanged"      -                      "MuteChanged"
// Arguments pass through unchanged. The state is switched before the event is raised, so a
// subscriber of "MediaPlaying" already finds the playing state. A successful Load sets the loaded
// state after the engine returns (so "MediaLoaded" observers still see the previous state).
//
// Ownership: a member of CControlCenter by value; owns the engine by value. The state is a
// borrowed singleton (null until Init).
// Threads: user-interface thread only; no lock.
#include <string>

#include "events/subject.h"
#include "playback/engine_ds.h"

class QWidget;
class CClipInfo;
class IEngineState;

class CPlaybackController : public ISubject, public CObserverOf<CPlaybackController> {
public:
    CPlaybackController() = default;
    ~CPlaybackController() override;
    CPlaybackController(const CPlaybackController&) = delete;
    CPlaybackController& operator=(const CPlaybackController&) = delete;

    // Once, with the screen control's window as parent: makes the source fit the current
    // aspect-ratio strategy, creates the engine window, sets the stopped state and subscribes to
    // the engine. False only when the window cannot be created.
    virtual bool Init(QWidget* parent);
    virtual void ReleaseGraph();
    virtual int GetMute() { return engine_.GetMute(); }
    virtual int GetVolume() { return engine_.GetVolume(); }

    // Engine Load; on success the loaded state. False on failure (the "LoadFailed" event has
    // already set the stopped state).
    bool Load(CClipInfo* clip);
    // Handed to the current state (nothing before Init).
    void TogglePlay();
    void Stop();
    void Abort();
    std::wstring GetStateName() const;  // empty before Init
    IEngineState* GetState() const { return state_; }

    void SetPosition(double seconds) { engine_.SetPosition(seconds); }
    double GetPosition() { return engine_.GetPosition(); }
    double GetDuration() { return engine_.GetDuration(); }
    void SetVolume(int volume) { engine_.SetVolume(volume); }
    void SetMute(int flag) { engine_.SetMute(flag); }
    void SeekBackward() { engine_.SeekBackward(); }
    void SeekForward() { engine_.SeekForward(); }
    void VolumeDown() { engine_.VolumeDown(); }
    void VolumeUp() { engine_.VolumeUp(); }

    CEngineDS& GetEngine() { return engine_; }
    QWidget* GetParentWindow() const { return parent_; }

private:
    void OnLoading(ISubject*, EventArg a1, EventArg a2);
    void OnLoaded(ISubject*, EventArg a1, EventArg a2);
    void OnPlaying(ISubject*, EventArg a1, EventArg a2);
    void OnPaused(ISubject*, EventArg a1, EventArg a2);
    void OnStopped(ISubject*, EventArg a1, EventArg a2);
    void OnAborted(ISubject*, EventArg a1, EventArg a2);
    void OnCompleted(ISubject*, EventArg a1, EventArg a2);
    void OnLoadFailed(ISubject*, EventArg a1, EventArg a2);
    void OnPositionChanged(ISubject*, EventArg a1, EventArg a2);
    void OnVolumeChanged(ISubject*, EventArg a1, EventArg a2);
    void OnMuteChanged(ISubject*, EventArg a1, EventArg a2);

    CEngineDS engine_;
    IEngineState* state_ = nullptr;
    QWidget* parent_ = nullptr;
    bool subscribed_ = false;
};
