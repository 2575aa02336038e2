#pragma once
// The graph manager: holds the filters of one playback, connects their pins, drives their state
// together on one clock, positions them, and queues their events for the application.
//
// Ownership. CFilterGraph::Create returns a std::shared_ptr; the application asks it for the
// interfaces it needs with std::dynamic_pointer_cast (IGraphBuilder, IMediaControl,
// IMediaSeeking, IMediaEventEx, IVideoWindow, IBasicVideo, IBasicAudio). Each such pointer keeps
// the whole graph alive, as the interface references of one object would. The graph owns its
// filters (AddFilter). When the last reference goes, the graph stops every filter, breaks every
// connection, leaves the filters' graph and clock pointers empty and releases them.
//
// Threads.
//   application (user-interface) thread: every IGraphBuilder, IMediaControl, IMediaSeeking,
//     IVideoWindow, IBasicVideo and IBasicAudio call, SetNotifyWindow, GetEvent,
//     FreeEventParams, destruction;
//   any thread: IMediaEventSink::Notify (delivery threads report EC_ERRORABORT, renderer threads
//     report their end of stream and pause completion).
//
// Locks. state_lock_ (re-entrant) serialises the application calls and guards the filter list,
// the state, the clock choice and the position bookkeeping. event_mutex_ guards the event
// queue, the notify receiver and the renderer completion set; it is a leaf lock, so Notify never
// waits for a state change. Order: state_lock_ -> filter locks -> renderer locks ->
// event_mutex_.
//
// Events. Every event queued is announced to the notify receiver as a QEvent of the notify
// message's type, sent on the receiver's thread. The queue and the count of announcements owed
// cross threads only under our own locks (event_mutex_, then the relay's lock); the filter's
// thread wakes the receiver's thread with a queued call that carries no data, and the relay
// builds each QEvent there. So no object made on a filter's thread is ever read on the
// receiver's thread, and a thread sanitizer sees every hand-over as a lock of ours.
//   EC_COMPLETE (1): once, when every renderer with a connected input pin has rendered its end
//     of stream while running (counted again after a stop or a seek); at once on Run when no
//     renderer is connected;
//   EC_ERRORABORT (3): as a pin reports it (param1 = its result);
//   EC_PAUSED (14): when a Pause has completed, that is every connected renderer holds data to
//     show or has reached its end of stream.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/base_pin.h"
#include "platform/graph/reference_clock.h"
#include "platform/graph/source_seeking.h"

class QObject;
class QWidget;
class CGraphNotifyRelay;

// Window style bits accepted by IVideoWindow::put_WindowStyle (recorded only: our video window
// is always a clipped child widget).
inline constexpr long WS_CHILD = 0x40000000L;
inline constexpr long WS_CLIPSIBLINGS = 0x04000000L;
inline constexpr long WS_CLIPCHILDREN = 0x02000000L;

// Private event a renderer sends when it has completed a pause (holds data or reached its end);
// consumed by the graph, never queued for the application.
inline constexpr long EC_TVX_RENDERER_PAUSED = 0x8101;

class IGraphBuilder {
public:
    virtual ~IGraphBuilder() = default;
    // The graph takes (shared) ownership. A null filter: E_POINTER. A name already in use gets a
    // suffix " 0001", " 0002"... (the call then returns S_OK as well).
    virtual HRESULT AddFilter(std::shared_ptr<IBaseFilter> filter, const wchar_t* name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;  // only while stopped
    // Every filter, in the order they were added.
    virtual HRESULT EnumFilters(std::vector<IBaseFilter*>* filters) = 0;
    virtual HRESULT FindFilterByName(const wchar_t* name, IBaseFilter** filter) = 0;
    // Output pin to input pin, directly (our renderers accept what the source offers, so no
    // converter is ever inserted). Only while stopped.
    virtual HRESULT Connect(IPin* pinOut, IPin* pinIn) = 0;
    virtual HRESULT ConnectDirect(IPin* pinOut, IPin* pinIn, const CMediaType* mt) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    // Use the default clock: the clock of a connected audio renderer, else the system clock. The
    // choice is made again whenever the graph leaves the stopped state.
    virtual HRESULT SetDefaultSyncSource() = 0;
};

class IMediaControl {
public:
    virtual ~IMediaControl() = default;
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(long msTimeout, FILTER_STATE* state) = 0;
};

class IMediaEventEx {
public:
    virtual ~IMediaEventEx() = default;
    // Next event; msTimeout 0 does not wait, a negative time-out waits until one comes. E_ABORT
    // when none came.
    virtual HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) = 0;
    virtual HRESULT FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
    // Announce every event queued (and once every event already waiting) to `receiver` by a
    // QEvent of type `message`, delivered on the receiver's thread. A null receiver or message 0
    // stops the announcements, also those already on their way. Called on the receiver's thread;
    // the receiver must outlive the registration (set null before destroying it).
    virtual HRESULT SetNotifyWindow(QObject* receiver, long message, LONG_PTR instanceData) = 0;
};

class IVideoWindow {
public:
    virtual ~IVideoWindow() = default;
    virtual HRESULT put_Visible(long visible) = 0;  // OATRUE / OAFALSE
    virtual HRESULT get_Visible(long* visible) = 0;
    virtual HRESULT put_WindowStyle(long style) = 0;
    virtual HRESULT get_WindowStyle(long* style) = 0;
    // Makes the video window a child widget of `owner` (null: no owner; the window is hidden).
    virtual HRESULT put_Owner(QWidget* owner) = 0;
    virtual HRESULT get_Owner(QWidget** owner) = 0;
    virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
    virtual HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) = 0;
    virtual HRESULT SetWindowForeground(long focus) = 0;
};

class IBasicVideo {
public:
    virtual ~IBasicVideo() = default;
    // Native size of the connected video; VFW_E_NOT_CONNECTED without a connection.
    virtual HRESULT GetVideoSize(long* width, long* height) = 0;
};

class IBasicAudio {
public:
    virtual ~IBasicAudio() = default;
    // 1/100 dB, -10000 (silence) ... 0 (full); E_INVALIDARG outside.
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long* volume) = 0;
};

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaSeeking,
                           public IMediaEventEx,
                           public IVideoWindow,
                           public IBasicVideo,
                           public IBasicAudio,
                           public IMediaEventSink,
                           public std::enable_shared_from_this<CFilterGraph> {
public:
    static std::shared_ptr<CFilterGraph> Create();
    ~CFilterGraph() override;

    // IGraphBuilder
    HRESULT AddFilter(std::shared_ptr<IBaseFilter> filter, const wchar_t* name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(std::vector<IBaseFilter*>* filters) override;
    HRESULT FindFilterByName(const wchar_t* name, IBaseFilter** filter) override;
    HRESULT Connect(IPin* pinOut, IPin* pinIn) override;
    HRESULT ConnectDirect(IPin* pinOut, IPin* pinIn, const CMediaType* mt) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;
    // An explicit clock (null: run without a clock; renderers then show at once).
    HRESULT SetSyncSource(IReferenceClock* clock);
    IReferenceClock* GetSyncSource();

    // IMediaControl. State changes go to the renderers first, then upstream, as every filter's
    // Receive may wait on its renderer. Run from stopped pauses first. Run from paused keeps the
    // stream time where the pause froze it.
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(long msTimeout, FILTER_STATE* state) override;

    // IMediaSeeking (positions in 100-ns media time).
    //   SetPositions: passed to the output pins that feed a renderer until one pin of each source
    //     filter takes it (E_NOTIMPL from a pin that does not seek is expected; the source seeks
    //     all its streams at once, so it is asked once); succeeds when one pin succeeds. While running, the
    //     graph pauses, seeks and runs again, so stream time restarts at 0; while paused, the
    //     next Run starts at stream time 0.
    //   GetCurrentPosition: the last seek position + stream time, frozen while paused and
    //     stopped, never past the duration.
    //   GetDuration: the longest duration a pin reports. GetCapabilities: the union of the pins'.
    //   SetRate: the playback rate (> 0), in any state: the system clock runs at it and every
    //     filter that plays by the rate (IPlaybackRate: the audio renderer, which keeps the pitch)
    //     gets it, now and when it joins later; stream time and positions stay media time, so
    //     the position moves `rate` seconds per second. The source pins store it too. GetRate:
    //     the rate set (1 at first).
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // IMediaEventEx
    HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) override;
    HRESULT FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT SetNotifyWindow(QObject* receiver, long message, LONG_PTR instanceData) override;

    // IVideoWindow, IBasicVideo: passed to the video renderer (E_NOINTERFACE without one).
    HRESULT put_Visible(long visible) override;
    HRESULT get_Visible(long* visible) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT get_WindowStyle(long* style) override;
    HRESULT put_Owner(QWidget* owner) override;
    HRESULT get_Owner(QWidget** owner) override;
    HRESULT SetWindowPosition(long left, long top, long width, long height) override;
    HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) override;
    HRESULT SetWindowForeground(long focus) override;
    HRESULT GetVideoSize(long* width, long* height) override;

    // IBasicAudio: passed to the audio renderer (E_NOINTERFACE without one).
    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;

    // IMediaEventSink (filters; any thread).
    HRESULT Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) override;

private:
    CFilterGraph();

    struct Entry {
        std::shared_ptr<IBaseFilter> filter;
        std::wstring name;
    };
    struct Event {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    // All under state_lock_.
    std::vector<IBaseFilter*> StateOrderLocked();  // renderers first, then the rest, newest first
    std::vector<IBaseFilter*> ConnectedRenderersLocked();
    std::vector<IMediaSeeking*> SeekingPinsLocked();
    void ChooseClockLocked();
    HRESULT PauseLocked();
    HRESULT RunLocked();
    REFERENCE_TIME ClockNowLocked();
    REFERENCE_TIME StreamTimeLocked();
    template <class I>
    I* FindFilterInterfaceLocked();
    void ResetCompletionLocked();  // takes event_mutex_

    void QueueEventLocked(long code, LONG_PTR param1, LONG_PTR param2);  // event_mutex_ held
    void DetachRelayLocked();                                            // event_mutex_ held

    std::recursive_mutex state_lock_;
    std::vector<Entry> filters_;
    FILTER_STATE state_ = State_Stopped;
    bool use_default_clock_ = true;
    IReferenceClock* clock_ = nullptr;  // a renderer's clock or &system_clock_
    CSystemClock system_clock_;  // runs at rate_
    double rate_ = 1.0;          // playback rate (SetRate)
    REFERENCE_TIME start_time_ = 0;          // clock time of stream time 0 while running
    REFERENCE_TIME frozen_stream_time_ = 0;  // stream time while paused or stopped
    REFERENCE_TIME seek_position_ = 0;       // position of stream time 0

    std::mutex event_mutex_;
    std::condition_variable event_cond_;
    std::deque<Event> events_;
    // Announces the events on the receiver's thread; made by SetNotifyWindow, let go (Detach) by
    // SetNotifyWindow and the destructor, told of each event under event_mutex_. Null while no
    // receiver is registered.
    CGraphNotifyRelay* relay_ = nullptr;
    // End of stream and pause completion of the renderers, for EC_COMPLETE and EC_PAUSED.
    std::set<IBaseFilter*> renderers_;  // connected renderers when the graph left Stopped
    std::set<IBaseFilter*> completed_;
    bool complete_sent_ = false;
    std::set<IBaseFilter*> paused_ready_;
    bool pause_pending_ = false;
    bool running_ = false;  // mirrors state_ == State_Running for Notify
};
