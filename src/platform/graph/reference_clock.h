#pragma once
// Reference clocks.
//
// CSystemClock: the monotonic system clock (CLOCK_MONOTONIC) in 100-ns units. The graph uses it
// when no audio renderer is connected. The audio renderer's clock (CAudioRenderer::Clock) takes
// over when one is: it advances with the audio the device has played and stands still while
// paused or starved.
//
// Stream time of a filter = clock time - the filter's start time (CBaseFilter::StreamTime).
// GetTime is thread-safe and never goes back.
#include "platform/graph/base_filter.h"

class CSystemClock final : public IReferenceClock {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override;
    // The monotonic system time in 100-ns units (also used by the renderers' bookkeeping).
    static REFERENCE_TIME Now();
};
