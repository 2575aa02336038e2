#pragma once
// Engine states: the playback controller keeps one of these and hands the user's transport
// requests to it; each state picks the engine operation the request becomes, or ignores it.
//
//   state     GetName    TogglePlay  Pause  Resume  Stop  Abort
//   Loaded    "Loaded"   Play
//   Playing   "Playing"  Pause       Pause          Stop  Abort
//   Paused    "Paused"   Play               Play    Stop  Abort
//   Stopped   "Stopped"  Play
//   Aborted   "Aborted"  Play
//
// The engine checks its own preconditions and raises the status event; the controller switches
// the state on that event. Each implementation is a process-wide singleton without data, created
// on first use by Instance() and never destroyed; states are compared by identity.
// Threads: user-interface thread only (the engine operations they call are UI-thread only).
#include <string>

#include "events/event_names.h"

class CEngineDS;

class IEngineState {
public:
    virtual std::wstring GetName() = 0;
    // The interface's own implementations do nothing.
    virtual void TogglePlay(CEngineDS& engine);
    virtual void Pause(CEngineDS& engine);
    virtual void Resume(CEngineDS& engine);
    virtual void Stop(CEngineDS& engine);
    virtual void Abort(CEngineDS& engine);

protected:
    // Singletons are never destroyed through the interface.
    ~IEngineState() = default;
};

class CEngineStateLoaded final : public IEngineState {
public:
    static CEngineStateLoaded* Instance();
    std::wstring GetName() override { return event_names::kLoaded; }
    void TogglePlay(CEngineDS& engine) override;

private:
    CEngineStateLoaded() = default;
};

class CEngineStatePlaying final : public IEngineState {
public:
    static CEngineStatePlaying* Instance();
    std::wstring GetName() override { return event_names::kPlaying; }
    void TogglePlay(CEngineDS& engine) override;
    void Pause(CEngineDS& engine) override;
    void Stop(CEngineDS& engine) override;
    void Abort(CEngineDS& engine) override;

private:
    CEngineStatePlaying() = default;
};

class CEngineStatePaused final : public IEngineState {
public:
    static CEngineStatePaused* Instance();
    std::wstring GetName() override { return event_names::kPaused; }
    void TogglePlay(CEngineDS& engine) override;
    void Resume(CEngineDS& engine) override;
    void Stop(CEngineDS& engine) override;
    void Abort(CEngineDS& engine) override;

private:
    CEngineStatePaused() = default;
};

class CEngineStateStopped final : public IEngineState {
public:
    static CEngineStateStopped* Instance();
    std::wstring GetName() override { return event_names::kStopped; }
    void TogglePlay(CEngineDS& engine) override;

private:
    CEngineStateStopped() = default;
};

class CEngineStateAborted final : public IEngineState {
public:
    static CEngineStateAborted* Instance();
    std::wstring GetName() override { return event_names::kAborted; }
    void TogglePlay(CEngineDS& engine) override;

private:
    CEngineStateAborted() = default;
};
