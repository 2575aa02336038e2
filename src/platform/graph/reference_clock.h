#pragma once
// Reference clocks.
//
// CSystemClock: the monotonic system clock (CLOCK_MONOTONIC) in 100-ns units, run at the playback
// rate. The graph uses it when no audio renderer is connected. The audio renderer's clock
// (CAudioRenderer::Clock) takes over when one is: it advances with the audio the device has played
// and stands still while paused or starved.
//
// Stream time of a filter = clock time - the filter's start time (CBaseFilter::StreamTime).
// GetTime is thread-safe and never goes back.
//
// Rate: at rate 1 GetTime is the system time itself. SetRate keeps the time continuous: from the
// moment of the change it advances `rate` clock units per unit of system time, so a file without
// sound plays faster or slower with its pictures still on time. The rate and its anchor are
// guarded by a leaf mutex.
#include <mutex>

#include "platform/graph/base_filter.h"

class CSystemClock final : public IReferenceClock {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override;
    double ClockRate() override;
    // rate > 0; any thread.
    void SetRate(double rate);
    // The monotonic system time in 100-ns units (also used by the renderers' bookkeeping).
    static REFERENCE_TIME Now();

private:
    REFERENCE_TIME TimeAtLocked(REFERENCE_TIME now) const;

    std::mutex mutex_;
    double rate_ = 1.0;
    REFERENCE_TIME anchor_ = 0;  // system time of the last rate change
    REFERENCE_TIME base_ = 0;    // clock time at anchor_
    REFERENCE_TIME last_ = 0;    // the last answer (never go back)
};
