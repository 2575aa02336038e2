/*
 * Turns a transport request into one engine call, or into nothing, depending on which state object
 * receives it. Nothing here picks the next state: that follows from the event the engine raises,
 * so a request the engine declines leaves the current state in force.
 */
#include "playback/engine_state.h"

#include "playback/engine_ds.h"

// A request that a state does not override ends here, so Pause on a stopped item or Resume on a
// playing one is dropped without an error.
void IEngineState::TogglePlay(CEngineDS&) {}
void IEngineState::Pause(CEngineDS&) {}
void IEngineState::Resume(CEngineDS&) {}
void IEngineState::Stop(CEngineDS&) {}
void IEngineState::Abort(CEngineDS&) {}

// The singletons are created on first use and deliberately never destroyed, so a state pointer
// held anywhere stays valid until the process ends.
CEngineStateLoaded* CEngineStateLoaded::Instance() {
    // A static local is initialised once, so repeated calls return the same address, which
    // comparing states by identity relies on.
    static CEngineStateLoaded* instance = new CEngineStateLoaded;
    return instance;
}
void CEngineStateLoaded::TogglePlay(CEngineDS& engine) { engine.Play(); }

CEngineStatePlaying* CEngineStatePlaying::Instance() {
    static CEngineStatePlaying* instance = new CEngineStatePlaying;
    return instance;
}
void CEngineStatePlaying::TogglePlay(CEngineDS& engine) { engine.Pause(); }
void CEngineStatePlaying::Pause(CEngineDS& engine) { engine.Pause(); }
void CEngineStatePlaying::Stop(CEngineDS& engine) { engine.Stop(); }
void CEngineStatePlaying::Abort(CEngineDS& engine) { engine.Abort(); }

CEngineStatePaused* CEngineStatePaused::Instance() {
    static CEngineStatePaused* instance = new CEngineStatePaused;
    return instance;
}
void CEngineStatePaused::TogglePlay(CEngineDS& engine) { engine.Play(); }
// Resume and the toggle both come down to Play while paused, so a change to how Play leaves a
// pause affects both.
void CEngineStatePaused::Resume(CEngineDS& engine) { engine.Play(); }
void CEngineStatePaused::Stop(CEngineDS& engine) { engine.Stop(); }
void CEngineStatePaused::Abort(CEngineDS& engine) { engine.Abort(); }

CEngineStateStopped* CEngineStateStopped::Instance() {
    static CEngineStateStopped* instance = new CEngineStateStopped;
    return instance;
}
void CEngineStateStopped::TogglePlay(CEngineDS& engine) { engine.Play(); }

CEngineStateAborted* CEngineStateAborted::Instance() {
    static CEngineStateAborted* instance = new CEngineStateAborted;
    return instance;
}
void CEngineStateAborted::TogglePlay(CEngineDS& engine) { engine.Play(); }
