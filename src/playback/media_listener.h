#pragma once
// IMediaListener: the playback controller's typed notifications of the loaded item, its state and
// its position. The windows, the remote control and the control center implement what they need
// and register with the controller (CPlaybackController::AddMediaListener); the controller is the
// one relay, nothing raises these again.
//
// Threads: user-interface thread only, synchronously, in registration order (the control center's
// playlist logic is told after everyone else, see SetPlaylistListener).
#include "platform/hresult.h"

class CClipInfo;

enum class MediaState { Loading, Playing, Paused, Stopped, Aborted, Completed, LoadFailed };

// Position and duration of the loaded item in 100-ns units.
struct MediaPosition {
    REFERENCE_TIME position = 0;
    REFERENCE_TIME duration = 0;
    bool operator==(const MediaPosition&) const = default;
};

class IMediaListener {
public:
    virtual ~IMediaListener() = default;
    // An item is loaded. The record belongs to its playlist row: read it here, keep no pointer
    // (the control center's LoadedRecord answers later).
    virtual void OnMediaLoaded(CClipInfo& /*clip*/) {}
    // The state changed. clip: the item concerned for Loading and LoadFailed (null when the
    // engine had none), null for the others.
    virtual void OnMediaState(MediaState /*state*/, CClipInfo* /*clip*/) {}
    // The position poll (about twice a second while loaded) and the position after a seek.
    virtual void OnMediaPosition(const MediaPosition& /*position*/) {}
    // The controller carried out a seek to this position (any input: keys, bar, remote control).
    virtual void OnMediaSeeked(REFERENCE_TIME /*position*/) {}
    // That seek asked for a time past the readable end of a cut-off file (one whose data ends
    // well before its declared duration): it landed on the last readable keyframe instead (the
    // position OnMediaSeeked gave, just before), playing items pause there, and the data ends at
    // `fileEnd`.
    virtual void OnMediaSeekPastEnd(REFERENCE_TIME /*fileEnd*/) {}
    // The A-B loop changed: its ends in 100-ns units, -1 for an end not set (both -1: none).
    virtual void OnMediaABLoop(REFERENCE_TIME /*a*/, REFERENCE_TIME /*b*/) {}
    // The playback rate changed (playback_rate.h), with or without an item loaded.
    virtual void OnMediaRate(double /*rate*/) {}
};
