#pragma once
// Filter interfaces and the filter base class of our media graph.
//
// Ownership. The graph manager owns its filters (std::shared_ptr, from AddFilter until the graph
// goes). A filter owns its pins. Pins know their filter and their connected peer by plain
// pointer; the graph breaks every connection (and stops every filter) before it lets a filter go,
// so a peer pointer never outlives its pin. A filter destroyed outside a graph must be stopped
// and disconnected first.
//
// Threads. State changes (Stop/Pause/Run), connection, JoinFilterGraph and SetSyncSource run on
// the application thread under the filter lock (m_pLock). Delivery threads and renderer threads
// read the state, the start time and the clock without the lock: they are atomics.
//
// Lock order: graph state lock -> filter lock (m_pLock) -> a filter's own internal locks ->
// allocator lock / graph event lock (leaves). A delivery thread must never take the filter lock:
// Stop holds it while it waits for the delivery thread to leave its loop.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graph/graph_types.h"
#include "platform/graph/media_type.h"

class IPin;
class CBasePin;

// The graph's clock. GetTime is monotonic (never goes back); any thread. Our clocks run in media
// time: at a playback rate r they advance r seconds per second of real time, so stream time stays
// the media time of what is due and a waiting renderer sleeps (stream time to go) / ClockRate().
class IReferenceClock {
public:
    virtual ~IReferenceClock() = default;
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Clock seconds per second of real time (the playback rate). Any thread.
    virtual double ClockRate() { return 1.0; }
};

// A filter whose work depends on the playback rate (the audio renderer changes the tempo of its
// sound and runs its clock at that rate). The graph hands every such filter its rate when the
// filter joins and whenever the rate changes. Application thread; the filter applies it at once.
class IPlaybackRate {
public:
    virtual ~IPlaybackRate() = default;
    virtual HRESULT SetPlaybackRate(double rate) = 0;
};

// Where filters report events (the graph manager implements it). Notify may be called from any
// thread, including delivery and renderer threads; it never blocks on filter activity.
class IMediaEventSink {
public:
    virtual ~IMediaEventSink() = default;
    virtual HRESULT Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Renderer flag of GetMiscFlags: the graph counts end-of-stream completions of these and passes
// seeks to the output pins that feed them.
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1;
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2;

class IBaseFilter {
public:
    virtual ~IBaseFilter() = default;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
    // Every pin of the filter in order (the pointers stay owned by the filter).
    virtual HRESULT EnumPins(std::vector<IPin*>* pins) = 0;
    virtual HRESULT FindPin(const wchar_t* id, IPin** pin) = 0;
    virtual std::wstring QueryFilterName() = 0;
    // Called by the graph with itself on AddFilter and with null when the filter leaves it.
    virtual HRESULT JoinFilterGraph(IMediaEventSink* graph, const wchar_t* name) = 0;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual ULONG GetMiscFlags() { return 0; }
};

class CBaseFilter : public IBaseFilter {
public:
    // `lock` is the filter lock, owned by the derived filter (it outlives this base).
    CBaseFilter(const wchar_t* name, std::recursive_mutex* lock, const CLSID& clsid);
    ~CBaseFilter() override = default;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Stop: every connected pin goes Inactive (renderers release samples, output pins decommit
    // and end their threads). Pause from stopped: every connected pin goes Active. Run: Pause
    // first when stopped, then every connected pin's Run(tStart). All under the filter lock.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(std::vector<IPin*>* pins) override;
    HRESULT FindPin(const wchar_t* id, IPin** pin) override;
    std::wstring QueryFilterName() override;
    HRESULT JoinFilterGraph(IMediaEventSink* graph, const wchar_t* name) override;
    HRESULT GetClassID(CLSID* clsid) override;

    // Stream time = clock - start time. VFW_E_NO_CLOCK without a clock. Any thread.
    virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);
    bool IsActive() const { return m_State != State_Stopped; }
    bool IsStopped() const { return m_State == State_Stopped; }
    // Passes an event to the graph (nothing without a graph). Any thread.
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);
    IMediaEventSink* GetFilterGraph() const { return m_pSink; }
    std::recursive_mutex* pStateLockBase() const { return m_pLock; }

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    std::atomic<IReferenceClock*> m_pClock{nullptr};  // not owned
    std::atomic<REFERENCE_TIME> m_tStart{0};          // stream time origin on the clock
    CLSID m_clsid;
    std::recursive_mutex* m_pLock;
    std::wstring m_pName;
    std::atomic<IMediaEventSink*> m_pSink{nullptr};  // the graph; not owned
};
