/*
 * Carries a filter's state changes to its connected pins and keeps the clock, start time, name and
 * event sink the filter works with. Stop, Pause and Run take the filter lock, call the pins first
 * and store the new state last. StreamTime, GetState and NotifyEvent read atomics without that
 * lock, so streaming threads can call them while a state change holds it.
 */
#include "platform/graph/base_filter.h"

#include "platform/graph/base_pin.h"

CBaseFilter::CBaseFilter(const wchar_t* name, std::recursive_mutex* lock, const CLSID& clsid)
    : m_clsid(clsid), m_pLock(lock), m_pName(name ? name : L"") {}

HRESULT CBaseFilter::Stop() {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hrPin = pin->Inactive();
                // A failing pin does not end the loop: the others still go inactive, the filter
                // still becomes Stopped, and the first failure is returned.
                if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause() {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    // Coming from Running, the pins are not called and only the state changes.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                // The state stays Stopped here, though pins earlier in the order are already
                // active.
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    // Stored before any pin runs, so stream time already counts from the new start. Calling Run
    // while running changes just this.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // A virtual call, so a derived filter's own Pause runs; the recursive lock allows the
        // nested locking.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(tStart);
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD /*msTimeout*/, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    // A plain pointer: the clock must outlive its use here, or be replaced first. Null leaves the
    // filter without a clock.
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    *clock = m_pClock;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(std::vector<IPin*>* pins) {
    if (!pins) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    pins->clear();
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* pin = GetPin(i)) pins->push_back(pin);
    return S_OK;
}

HRESULT CBaseFilter::FindPin(const wchar_t* id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        // The id is compared with the pin's name exactly, and the first match wins.
        if (p && p->Name() == id) {
            *pin = p;
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

std::wstring CBaseFilter::QueryFilterName() {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    return m_pName;
}

HRESULT CBaseFilter::JoinFilterGraph(IMediaEventSink* graph, const wchar_t* name) {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    m_pSink = graph;
    // Leaving the graph keeps the last name.
    if (graph && name) m_pName = name;
    return S_OK;
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
    // One read into a local, so a concurrent SetSyncSource cannot turn the pointer null between
    // the test and the call.
    IReferenceClock* clock = m_pClock;
    if (!clock) return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr)) return hr;
    // Negative before the start time: a clock at 40,000,000 with a start of 50,000,000 gives
    // -10,000,000, one second early in 100 ns units.
    rtStream = now - m_tStart;
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink) return E_NOTIMPL;
    return sink->Notify(eventCode, param1, param2);
}
