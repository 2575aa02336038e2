/*
 * Answers seeking queries and stores start, stop and rate for a source, in media time only.
 * SetPositions and SetRate check their arguments, write the fields under the owner's lock, release
 * it and then call the derived class's hooks, which do the actual repositioning or rate change.
 * The position, duration and rate getters take the same lock, so they can be called while another
 * thread updates the fields.
 */
#include "platform/graph/source_seeking.h"

// Only the lock pointer is kept, not owned; it must not be null, because the methods below
// dereference it unchecked.
CSourceSeeking::CSourceSeeking(const wchar_t* /*name*/, HRESULT* /*phr*/, std::recursive_mutex* lock) : m_pLock(lock) {}

HRESULT CSourceSeeking::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    *capabilities = m_dwSeekingCaps;
    return S_OK;
}

// Narrows the caller's mask to the bits present. With the default capabilities 0x37, asking for
// 0x9 leaves 0x1 and gives S_FALSE, while asking for 0x8 alone leaves 0 and gives E_FAIL.
HRESULT CSourceSeeking::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    const DWORD asked = *capabilities;
    *capabilities &= m_dwSeekingCaps;
    if (*capabilities == asked) return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT CSourceSeeking::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED would accept every
    // format.
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CSourceSeeking::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CSourceSeeking::GetTimeFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CSourceSeeking::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

// Stores nothing, since the format is fixed; another format is an error here, not the S_FALSE of
// the query methods.
HRESULT CSourceSeeking::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CSourceSeeking::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    *duration = m_rtDuration;
    return S_OK;
}

HRESULT CSourceSeeking::GetStopPosition(LONGLONG* stop) {
    if (!stop) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    *stop = m_rtStop;
    return S_OK;
}

HRESULT CSourceSeeking::GetCurrentPosition(LONGLONG* /*current*/) { return E_NOTIMPL; }

HRESULT CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                          const GUID* sourceFormat) {
    if (!target) return E_POINTER;
    // A null format stands for media time, so each accepted conversion is a plain copy.
    const bool targetOk = !targetFormat || *targetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool sourceOk = !sourceFormat || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetOk || !sourceOk) return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CSourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    const DWORD stopBits = stopFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD startBits = currentFlags & AM_SEEKING_PositioningBitsMask;
    // Both arguments are checked before either field is written, so a rejected call leaves start
    // and stop unchanged. Any nonzero flag, even one without positioning bits, requires its
    // pointer.
    if (stopFlags) {
        if (!stop) return E_POINTER;
        if (stopBits != AM_SEEKING_AbsolutePositioning && stopBits != AM_SEEKING_RelativePositioning &&
            stopBits != AM_SEEKING_IncrementalPositioning && stopBits != AM_SEEKING_NoPositioning)
            return E_INVALIDARG;
    }
    if (currentFlags) {
        if (!current) return E_POINTER;
        // Incremental is refused for start; it is meaningful only for stop, as a distance from
        // start.
        if (startBits != AM_SEEKING_AbsolutePositioning && startBits != AM_SEEKING_RelativePositioning &&
            startBits != AM_SEEKING_NoPositioning)
            return E_INVALIDARG;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(*m_pLock);
        // Start goes first because an incremental stop is measured from the new start: start set
        // to 50 with an incremental stop of 20 gives 70. A relative stop adds to the old stop
        // instead.
        if (startBits == AM_SEEKING_AbsolutePositioning)
            m_rtStart = *current;
        else if (startBits == AM_SEEKING_RelativePositioning)
            m_rtStart += *current;

        if (stopBits == AM_SEEKING_AbsolutePositioning)
            m_rtStop = *stop;
        else if (stopBits == AM_SEEKING_IncrementalPositioning)
            m_rtStop = m_rtStart + *stop;
        else if (stopBits == AM_SEEKING_RelativePositioning)
            m_rtStop += *stop;
    }
    HRESULT hr = S_OK;
    if (stopBits) hr = ChangeStop();
    if (startBits) hr = ChangeStart();
    return hr;
}

HRESULT CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    // One lock covers both reads, so the pair comes from the same seek; either pointer may be
    // null.
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (current) *current = m_rtStart;
    if (stop) *stop = m_rtStop;
    return S_OK;
}

HRESULT CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (earliest) *earliest = 0;
    if (latest) *latest = m_rtDuration;
    return S_OK;
}

HRESULT CSourceSeeking::SetRate(double rate) {
    if (rate <= 0.0) return E_INVALIDARG;
    {
        std::lock_guard<std::recursive_mutex> lock(*m_pLock);
        m_dRateSeeking = rate;
    }
    // Called after the scope above has released the lock, with the new rate already stored for the
    // hook to read.
    return ChangeRate();
}

HRESULT CSourceSeeking::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    *rate = m_dRateSeeking;
    return S_OK;
}

HRESULT CSourceSeeking::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}
