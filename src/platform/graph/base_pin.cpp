/*
 * Runs the connection handshake between two pins and, once they are joined, passes samples and
 * flush calls from the output side to the input side. The output pin drives: it checks peer and
 * type, records both, has the peer do the same through ReceiveConnection, and then settles a
 * shared allocator. A failing step undoes the earlier ones, so a refused attempt leaves no peer,
 * type or allocator behind. Connection calls hold the owning filter's lock; delivery calls take
 * none and rely on the peer staying fixed while streaming.
 */
#include "platform/graph/base_pin.h"

#include "app/logger.h"

// ---- CBasePin ----------------------------------------------------------------------------------

CBasePin::CBasePin(const wchar_t* /*objectName*/, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* phr,
                   const wchar_t* name, PIN_DIRECTION dir)
    : m_pName(name ? name : L""), m_pObjectName(nullptr), m_dir(dir), m_pLock(lock), m_pFilter(filter) {
    (void)phr;  // construction cannot fail; *phr is left as the caller set it
}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::Connect(IPin* receivePin, const CMediaType* mt) {
    if (!receivePin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    if (m_dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    PIN_DIRECTION other{};
    if (FAILED(receivePin->QueryDirection(&other)) || other != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // A fully specified type leaves nothing to negotiate, so it is the sole candidate and its own
    // error comes back. A null or partial one goes through this pin's list.
    if (mt && !mt->IsPartiallySpecified()) return AttemptConnection(receivePin, mt);
    return AgreeMediaType(receivePin, mt);
}

// Asks for types from position 0 until the answer is not S_OK, so the success code
// VFW_S_NO_MORE_ITEMS ends the list just as an error does. Example: of three types the first does
// not match `partial`, the peer refuses the second and takes the third; that makes two attempts,
// and the third type's result is returned.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial) {
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    bool any = false;
    for (int i = 0;; ++i) {
        CMediaType offered;
        const HRESULT hr = GetMediaType(i, &offered);
        if (hr != S_OK) break;
        any = true;
        if (partial && !offered.MatchesPartial(partial)) continue;
        const HRESULT hrAttempt = AttemptConnection(receivePin, &offered);
        if (SUCCEEDED(hrAttempt)) return hrAttempt;
        last = hrAttempt;
    }
    return any ? last : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::CheckConnection(IPin* peer, const CMediaType* mt) {
    HRESULT hr = CheckConnect(peer);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(mt);
        if (hr == S_OK) return S_OK;
        // S_FALSE passes as success in AttemptConnection's FAILED test, so a refusal given that
        // way has to become an error here or the pins would join on a refused type.
        if (!FAILED(hr)) hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    // CheckConnect may already have stored something about the peer (the output pin keeps its
    // IMemInputPin), so a refusal must drop it again.
    BreakConnect();
    return hr;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt) {
    HRESULT hr = CheckConnection(receivePin, mt);
    if (FAILED(hr)) return hr;
    // Set before the peer is asked, so the hooks and any query from the peer already see the
    // connection. The peer takes its own filter's lock inside ReceiveConnection, so the locks nest
    // output filter first, input filter second.
    m_Connected = receivePin;
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(this, mt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) return hr;
            // The peer has accepted and points at this pin by now. Without this call it would
            // answer the next attempt with VFW_E_ALREADY_CONNECTED.
            receivePin->Disconnect();
        }
    }
    m_Connected = nullptr;
    m_mt = CMediaType();
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The input half of AttemptConnection. It returns before the output pin decides on an allocator,
// so a CompleteConnect override on this side cannot count on NotifyAllocator having been called.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const CMediaType* mt) {
    if (!connector || !mt) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnection(connector, mt);
    if (FAILED(hr)) return hr;
    m_Connected = connector;
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        m_Connected = nullptr;
        m_mt = CMediaType();
        BreakConnect();
        return hr;
    }
    return S_OK;
}

// Releases this end only; the peer keeps its pointer until its own Disconnect. The state is tested
// first, so even an unconnected pin answers VFW_E_NOT_STOPPED while its filter is active.
HRESULT CBasePin::Disconnect() {
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    if (!m_Connected) return S_FALSE;
    DisconnectLocked();
    return S_OK;
}

// BreakConnect runs while peer and type are still set, but the failure paths above clear them
// beforehand, so an override must cope with both cases.
void CBasePin::DisconnectLocked() {
    BreakConnect();
    m_Connected = nullptr;
    m_mt = CMediaType();
}

IPin* ConnectedPeer(IPin* pin) {
    IPin* peer = nullptr;
    return pin && pin->ConnectedTo(&peer) == S_OK ? peer : nullptr;
}

// The peer is looked up before either end lets go, since that link is the only route to it. Both
// filters must be stopped: a pin refuses otherwise, and the results are not looked at.
void DisconnectBothEnds(IPin* pin) {
    if (IPin* peer = ConnectedPeer(pin)) {
        peer->Disconnect();
        pin->Disconnect();
    }
}

std::vector<IPin*> InputPins(IBaseFilter* filter) {
    std::vector<IPin*> pins;
    std::vector<IPin*> inputs;
    if (!filter || FAILED(filter->EnumPins(&pins))) return inputs;
    for (IPin* pin : pins) {
        PIN_DIRECTION dir = PINDIR_OUTPUT;
        if (pin && SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT) inputs.push_back(pin);
    }
    return inputs;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    *pin = m_Connected;
    return m_Connected ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBasePin::ConnectionMediaType(CMediaType* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (!m_Connected) {
        *mt = CMediaType();
        return VFW_E_NOT_CONNECTED;
    }
    *mt = m_mt;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir) return E_POINTER;
    *dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(std::wstring* id) {
    if (!id) return E_POINTER;
    *id = m_pName;
    return S_OK;
}

// An error from CheckMediaType becomes S_FALSE, so callers must compare with S_OK; SUCCEEDED holds
// for both answers.
HRESULT CBasePin::QueryAccept(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    const HRESULT hr = CheckMediaType(mt);
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    m_mt = *mt;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other{};
    if (FAILED(pin->QueryDirection(&other))) return E_FAIL;
    return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// Also runs after a refused check, so an override must cope with state that was never set up.
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) { return S_OK; }
// The error ends the loop in AgreeMediaType at once, so a pin without an override connects only
// with a fully specified type.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*mt*/) { return E_UNEXPECTED; }

// ---- CBaseOutputPin ----------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* phr,
                               const wchar_t* name)
    : CBasePin(objectName, filter, lock, phr, name, PINDIR_OUTPUT) {}

// The pointer kept here is borrowed from the peer and serves Deliver until BreakConnect clears it.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    m_pInputPin = dynamic_cast<IMemInputPin*>(pin);
    return m_pInputPin ? S_OK : E_NOINTERFACE;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*receivePin*/) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        // The peer may hold the same allocator, so dropping this reference alone would leave it
        // committed.
        m_pAllocator->Decommit();
        m_pAllocator.reset();
    }
    m_pInputPin = nullptr;
    return S_OK;
}

// Makes up to two rounds of the same steps, first with the peer's allocator, then with one from
// InitAllocator: size it through DecideBufferSize, then announce it through NotifyAllocator. A
// failure anywhere in the first round leads to the second.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, std::shared_ptr<IMemAllocator>* alloc) {
    if (!pin || !alloc) return E_POINTER;
    ALLOCATOR_PROPERTIES props;
    // The result is not needed: CBaseInputPin answers E_NOTIMPL and leaves `props` as constructed,
    // which then means no requirements.
    pin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0) props.cbAlign = 1;

    HRESULT hr = pin->GetAllocator(alloc);
    if (SUCCEEDED(hr) && *alloc) {
        // A copy, because DecideBufferSize may write to it and the second round must start from
        // the peer's requirements again.
        ALLOCATOR_PROPERTIES request = props;
        hr = DecideBufferSize(alloc->get(), &request);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*alloc, FALSE);
            if (SUCCEEDED(hr)) return S_OK;
        }
    }
    alloc->reset();
    hr = InitAllocator(alloc);
    if (SUCCEEDED(hr)) {
        ALLOCATOR_PROPERTIES request = props;
        hr = DecideBufferSize(alloc->get(), &request);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*alloc, FALSE);
            if (SUCCEEDED(hr)) return S_OK;
        }
    }
    alloc->reset();
    return FAILED(hr) ? hr : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::InitAllocator(std::shared_ptr<IMemAllocator>* alloc) {
    *alloc = CMemAllocator::Create();
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

// Runs the peer's Receive on the calling thread, so a receiver that waits holds up this thread
// too. During a flush the answer can be S_FALSE, which SUCCEEDED does not tell from S_OK.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    // Fail a GetDeliveryBuffer waiting now, so the delivery thread can see its Stop command.
    if (auto* mem = dynamic_cast<CMemAllocator*>(m_pAllocator.get())) mem->SetFlushing(true);
    return m_Connected->BeginFlush();
}

// Reverses the order of DeliverBeginFlush: the peer leaves its flushing state before the allocator
// hands out samples again. The other way round a fresh sample could reach Receive too early and be
// turned away.
HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    const HRESULT hr = m_Connected->EndFlush();
    if (auto* mem = dynamic_cast<CMemAllocator*>(m_pAllocator.get())) mem->SetFlushing(false);
    return hr;
}

// ---- CBaseInputPin -----------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* phr,
                             const wchar_t* name)
    : CBasePin(objectName, filter, lock, phr, name, PINDIR_INPUT) {}

// Creates the allocator on the first call and hands out the same object until BreakConnect drops
// it or NotifyAllocator replaces it.
HRESULT CBaseInputPin::GetAllocator(std::shared_ptr<IMemAllocator>* allocator) {
    if (!allocator) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    if (!m_pAllocator) {
        auto mem = CMemAllocator::Create("input pin allocator");
        mem->SetMinimumBuffers(MinimumBuffers());
        m_pAllocator = mem;
    }
    *allocator = m_pAllocator;
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(std::shared_ptr<IMemAllocator> allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    m_pAllocator = std::move(allocator);
    m_bReadOnly = readOnly != 0;
    return S_OK;
}

// The order settles which answer wins when several conditions hold: a stopped filter reports
// VFW_E_WRONG_STATE even while flushing, and flushing hides a run-time error.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bFlushing) return S_FALSE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    return CheckStreaming();
}

HRESULT CBaseInputPin::BeginFlush() {
    // Atomic, since the application thread sets it while CheckStreaming reads it on the delivery
    // thread without a lock.
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    m_bFlushing = false;
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator.reset();
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Reset before the allocator test, so an unconnected pin is covered too and a stop in the
    // middle of a flush does not leave the pin refusing samples after the next start.
    m_bRunTimeError = false;
    m_bFlushing = false;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}
