#pragma once
// Pins: the connection and delivery calls of our media graph.
//
// A connection joins one output pin (CBaseOutputPin) to one input pin (CBaseInputPin, which also
// offers IMemInputPin). The output pin starts it (Connect): it offers its media types in order
// (GetMediaType 0, 1, ...), the input pin checks each (ReceiveConnection -> CheckMediaType), and
// on the first accepted type the output pin agrees an allocator (DecideAllocator: the input pin's
// own allocator when it has one, else a fresh CMemAllocator; DecideBufferSize fixes its
// properties). Connect and Disconnect only while the filter is stopped.
//
// Threads.
//   application thread: Connect, Disconnect, Active/Inactive/Run (through the filter's state
//     changes, under the filter lock), DeliverBeginFlush/EndFlush (seek);
//   delivery thread of the output pin: GetDeliveryBuffer, Deliver (-> the input pin's Receive),
//     DeliverEndOfStream (-> EndOfStream), DeliverNewSegment.
// Peer pointers (m_Connected, m_pInputPin) change only while stopped, so the delivery thread
// reads them without a lock.
//
// Waking. GetDeliveryBuffer waits for a free sample; Inactive (decommit) and DeliverBeginFlush
// (allocator flushing) make it fail at once, so a stop or a seek never waits on it. Receive of a
// renderer may wait for room in its queue; BeginFlush, Inactive and the renderer's own Stop wake
// it (see the renderers).
#include <memory>
#include <string>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/graph_types.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/media_type.h"

class IPin {
public:
    virtual ~IPin() = default;
    // Output pin: connect to `receivePin`, with `mt` (may be null or partial) restricting types.
    virtual HRESULT Connect(IPin* receivePin, const CMediaType* mt) = 0;
    // Input pin: the output pin `connector` proposes `mt`.
    virtual HRESULT ReceiveConnection(IPin* connector, const CMediaType* mt) = 0;
    virtual HRESULT Disconnect() = 0;             // S_FALSE when not connected
    virtual HRESULT ConnectedTo(IPin** pin) = 0;  // VFW_E_NOT_CONNECTED when not connected
    virtual HRESULT ConnectionMediaType(CMediaType* mt) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    virtual HRESULT QueryId(std::wstring* id) = 0;
    virtual HRESULT QueryAccept(const CMediaType* mt) = 0;
    virtual IBaseFilter* QueryFilter() = 0;  // owning filter (not a new reference)
    // Downstream control calls (input pins act on them; output pins answer E_UNEXPECTED).
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

// Transport of samples into an input pin.
class IMemInputPin {
public:
    virtual ~IMemInputPin() = default;
    virtual HRESULT GetAllocator(std::shared_ptr<IMemAllocator>* allocator) = 0;
    virtual HRESULT NotifyAllocator(std::shared_ptr<IMemAllocator> allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;  // E_NOTIMPL: none
    // The sample stays owned by the caller; a receiver that keeps it takes its own reference.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;  // S_OK: Receive may wait
};

struct Quality {
    int Type = 0;
    long Proportion = 1000;
    REFERENCE_TIME Late = 0;
    REFERENCE_TIME TimeStamp = 0;
};

// Connection helpers over IPin for the graph manager, the engine and filters that break their own
// connections. They run on the caller's thread and take no lock of their own (each pin call takes
// its filter's lock).
// The pin connected to `pin`; null when it is not connected.
IPin* ConnectedPeer(IPin* pin);
// Breaks the connection from both ends, the peer first; nothing when the pin is not connected.
void DisconnectBothEnds(IPin* pin);
// The filter's input pins in pin order.
std::vector<IPin*> InputPins(IBaseFilter* filter);

class CBasePin : public IPin {
public:
    // `lock` is the owning filter's lock.
    CBasePin(const wchar_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* phr,
             const wchar_t* name, PIN_DIRECTION dir);
    ~CBasePin() override;

    HRESULT Connect(IPin* receivePin, const CMediaType* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const CMediaType* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(CMediaType* mt) override;
    HRESULT QueryDirection(PIN_DIRECTION* dir) override;
    HRESULT QueryId(std::wstring* id) override;
    HRESULT QueryAccept(const CMediaType* mt) override;
    IBaseFilter* QueryFilter() override { return m_pFilter; }
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Overridables of the connection.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* mt);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // Types offered when connecting: S_OK for a type, VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, CMediaType* mt);

    // State notifications from the filter (under the filter lock).
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME /*tStart*/) { return S_OK; }

    bool IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    bool IsStopped() const { return m_pFilter->IsStopped(); }
    const std::wstring& Name() const { return m_pName; }
    const CMediaType& CurrentMediaType() const { return m_mt; }

    // Quality-control messages: not used by our renderers.
    virtual HRESULT Notify(IBaseFilter* /*sender*/, Quality /*q*/) { return E_NOTIMPL; }

protected:
    // Tries every offered type against the receiver.
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* mt);
    // The peer and the type are acceptable (S_OK); otherwise the connection is broken off and the
    // reason returned (a type refused without an error code is VFW_E_TYPE_NOT_ACCEPTED).
    HRESULT CheckConnection(IPin* peer, const CMediaType* mt);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* mt);
    void DisconnectLocked();

    std::wstring m_pName;
    const char* m_pObjectName;
    IPin* m_Connected = nullptr;
    PIN_DIRECTION m_dir;
    std::recursive_mutex* m_pLock;
    CBaseFilter* m_pFilter;
    CMediaType m_mt;  // the connected type; guarded by the filter lock
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = MAX_TIME;
    double m_dRate = 1.0;
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* phr,
                   const wchar_t* name);

    HRESULT CheckConnect(IPin* pin) override;            // the peer must offer IMemInputPin
    HRESULT CompleteConnect(IPin* receivePin) override;  // DecideAllocator
    HRESULT BreakConnect() override;
    HRESULT Active() override;    // commits the allocator
    HRESULT Inactive() override;  // decommits it (wakes GetDeliveryBuffer)

    // Fix the allocator's properties for this connection; `request` holds the input pin's
    // requirements on entry. Called once per connection, application thread.
    virtual HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT DecideAllocator(IMemInputPin* pin, std::shared_ptr<IMemAllocator>* alloc);
    virtual HRESULT InitAllocator(std::shared_ptr<IMemAllocator>* alloc);

    // Delivery thread.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    // Application thread (seek): flush downstream; while flushing, GetDeliveryBuffer fails.
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();

    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    IMemAllocator* Allocator() const { return m_pAllocator.get(); }

protected:
    std::shared_ptr<IMemAllocator> m_pAllocator;
    IMemInputPin* m_pInputPin = nullptr;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* phr,
                  const wchar_t* name);

    // IMemInputPin. GetAllocator makes a CMemAllocator on first use (with MinimumBuffers()).
    HRESULT GetAllocator(std::shared_ptr<IMemAllocator>* allocator) override;
    HRESULT NotifyAllocator(std::shared_ptr<IMemAllocator> allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        (void)props;
        return E_NOTIMPL;
    }
    // Base check only (CheckStreaming); renderers override and call it first.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be received now; VFW_E_WRONG_STATE when stopped or flushing,
    // VFW_E_RUNTIME_ERROR-like E_FAIL after a run-time error.
    virtual HRESULT CheckStreaming();
    bool IsFlushing() const { return m_bFlushing; }

protected:
    // The floor on buffers asked of an allocator this pin creates (renderers that queue).
    virtual LONG MinimumBuffers() const { return 1; }

    std::shared_ptr<IMemAllocator> m_pAllocator;
    std::atomic<bool> m_bFlushing{false};
    std::atomic<bool> m_bRunTimeError{false};
    bool m_bReadOnly = false;
};
