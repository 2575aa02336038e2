/*
 * Builds, runs and seeks a graph of filters and turns its renderers' reports into events for the
 * application. The recursive state_lock_ covers the filter list, state, clock and position;
 * event_mutex_ covers the event queue and the record of which renderers have paused or finished,
 * and is taken second. Notify takes the event lock alone, so filters can report while another
 * thread is inside Pause or Stop. The position is seek_position_, the place in the file at stream
 * time 0, plus a stream time read from the clock while running and frozen otherwise. Queued events
 * wait for GetEvent, and the relay tells the receiver's thread to fetch them.
 */
#include "platform/graph/filter_graph.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "app/logger.h"
#include "app/misc_func.h"

namespace {

bool IsRenderer(IBaseFilter* f) { return (f->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0; }

std::vector<IPin*> PinsOf(IBaseFilter* f) {
    std::vector<IPin*> pins;
    f->EnumPins(&pins);
    return pins;
}

// ConnectedRenderersLocked uses this to leave out renderers that nothing feeds; they would get no
// end of stream, and EC_COMPLETE would wait for them forever.
bool HasConnectedInput(IBaseFilter* f) {
    for (IPin* pin : InputPins(f))
        if (ConnectedPeer(pin)) return true;
    return false;
}

bool HasConnectedPin(IBaseFilter* f) {
    for (IPin* pin : PinsOf(f))
        if (ConnectedPeer(pin)) return true;
    return false;
}

}  // namespace

// Announces the graph's events on the receiver's thread. The graph counts the announcements owed
// under this object's lock (on any thread, holding its own event lock) and wakes the receiver's
// thread with a queued call that carries no data; Deliver then sends one QEvent per announcement,
// made on that thread. Nothing made on a filter's thread is read on the receiver's, and every
// hand-over is a lock the thread sanitizer sees (Qt's own posted-event lock is invisible to it).
// Owned by the graph; lives on the receiver's thread, where it is also deleted (Detach).
class CGraphNotifyRelay final : public QObject {
public:
    CGraphNotifyRelay(QObject* receiver, long message) : receiver_(receiver), message_(message) {
        // Built on whichever thread calls SetNotifyWindow and moved at once, so that the queued
        // call made in Owe runs on the receiver's thread.
        moveToThread(receiver->thread());
    }

    // Any thread; the graph holds its event lock, so Detach cannot run meanwhile.
    void Owe() {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Three events queued before the receiver's thread gets to run raise owed_ from 0 to
            // 3, but only the first posts a call; Deliver then sends three.
            wake = owed_ == 0;
            ++owed_;
        }
        // One wake-up per batch: the Deliver it starts sends every announcement owed by then.
        if (wake) QMetaObject::invokeMethod(this, &CGraphNotifyRelay::Deliver, Qt::QueuedConnection);
    }

    // The graph, holding its event lock, on letting go: no announcement is sent after this, not
    // even one owed or whose wake-up is queued (deleting the object drops that queued call). A
    // handler inside Deliver may be the caller; then the outermost Deliver deletes the object.
    void Detach() {
        const bool elsewhere = QThread::currentThread() != thread();  // not expected
        {
            std::lock_guard<std::mutex> lock(mutex_);
            detached_ = true;
            // Set under the same lock as detached_, so that Deliver sees both or neither and the
            // object is not deleted twice.
            deleted_later_ = elsewhere;
            owed_ = 0;
        }
        if (elsewhere)
            deleteLater();  // the receiver's thread deletes it; Deliver leaves it alone
        else if (depth_ == 0)
            delete this;
    }

private:
    // Private, so that no code outside can delete the relay through this type; letting go of it
    // has to pass through Detach.
    ~CGraphNotifyRelay() override = default;

    bool Detached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return detached_;
    }
    bool DeleteAfterDeliver() {
        std::lock_guard<std::mutex> lock(mutex_);
        return detached_ && !deleted_later_;
    }

    // Nested runs share this object, so only the one that brings depth_ back to 0 may delete it.
    // An inner run that finds the relay detached just ends its loop.
    void Deliver() {
        ++depth_;
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            count = owed_;
            owed_ = 0;  // whatever is owed from now on posts a new wake-up
        }
        // A handler may stop the announcements (or the receiver may go) at any of them.
        for (int i = 0; i < count && receiver_ && !Detached(); ++i) {
            QEvent event(static_cast<QEvent::Type>(message_));
            // The handler runs inside this call, so the event can live on the stack. mutex_ is not
            // held here, which leaves the handler free to call the graph, even to replace this
            // relay.
            QCoreApplication::sendEvent(receiver_.data(), &event);
        }
        if (--depth_ == 0 && DeleteAfterDeliver()) delete this;
    }

    // Turns null when the receiver is destroyed, which ends the loop in Deliver.
    QPointer<QObject> receiver_;  // read on the receiver's thread only
    const long message_;
    int depth_ = 0;     // Deliver calls running (a handler may spin a nested event loop); this thread only
    std::mutex mutex_;  // leaf, taken after the graph's event lock
    int owed_ = 0;
    bool detached_ = false;
    bool deleted_later_ = false;  // Detach ran on another thread and left the deletion to this one
};

std::shared_ptr<CFilterGraph> CFilterGraph::Create() { return std::shared_ptr<CFilterGraph>(new CFilterGraph()); }

CFilterGraph::CFilterGraph() = default;

CFilterGraph::~CFilterGraph() {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    // Has to come first, because pins refuse to disconnect while their filter is not stopped. It
    // takes state_lock_ again, which a recursive mutex allows.
    Stop();
    // Break every connection from both ends before any filter goes.
    for (auto& e : filters_)
        for (IPin* pin : PinsOf(e.filter.get())) DisconnectBothEnds(pin);
    {
        std::lock_guard<std::mutex> ev(event_mutex_);
        // Done before the filters leave the graph, so nothing they report during the teardown is
        // announced to the receiver.
        DetachRelayLocked();
        renderers_.clear();
        completed_.clear();
        paused_ready_.clear();
    }
    for (auto& e : filters_) {
        // A filter may outlive the graph through another shared pointer, so it must give up its
        // pointers to the graph's clock and to the graph itself.
        e.filter->SetSyncSource(nullptr);
        e.filter->JoinFilterGraph(nullptr, nullptr);
    }
    clock_ = nullptr;
    // Release in the order of addition (sources first: their threads are the ones that call
    // downstream, and they are gone once the source is).
    for (auto& e : filters_) e.filter.reset();
    filters_.clear();
}

// ---- IGraphBuilder -----------------------------------------------------------------------------

HRESULT CFilterGraph::AddFilter(std::shared_ptr<IBaseFilter> filter, const wchar_t* name) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    for (const auto& e : filters_)
        if (e.filter == filter) return E_INVALIDARG;
    std::wstring base = (name && *name) ? std::wstring(name) : filter->QueryFilterName();
    std::wstring unique = base;
    // With "Video" taken, the first pass makes "Video 0001"; if that is taken too, the second
    // makes "Video 0002". The suffix is put on `base` each time, so suffixes do not pile up.
    for (int n = 1;; ++n) {
        const bool taken =
            std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == unique; });
        if (!taken) break;
        wchar_t suffix[16];
        swprintf(suffix, 16, L" %04d", n);
        unique = base + suffix;
    }
    filters_.push_back({filter, unique});
    filter->JoinFilterGraph(this, unique.c_str());
    // A newcomer has to match the filters already here, so it gets the present clock and, if it
    // has a rate, the present rate.
    filter->SetSyncSource(clock_);
    if (auto* r = dynamic_cast<IPlaybackRate*>(filter.get())) r->SetPlaybackRate(rate_);
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter.get() == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    // The neighbours stay in the graph and would otherwise keep pointers to pins that are going
    // away.
    for (IPin* pin : PinsOf(filter)) DisconnectBothEnds(pin);
    // The departing filter is the graph's clock, so every filter is moved off it before it goes. A
    // clock set through SetSyncSource is replaced by none, since use_default_clock_ is false then.
    if (clock_ == dynamic_cast<IReferenceClock*>(filter)) {
        clock_ = use_default_clock_ ? &system_clock_ : nullptr;
        for (auto& e : filters_) e.filter->SetSyncSource(clock_);
    }
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    // Keeps the filter alive past the erase. If this is the last reference, the filter is
    // destroyed on return, when the list is whole again but the lock is still held.
    auto keep = std::move(it->filter);
    filters_.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(std::vector<IBaseFilter*>* filters) {
    if (!filters) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    filters->clear();
    // These are borrowed pointers; they hold only as long as the filter stays in the graph or the
    // caller owns it elsewhere.
    for (const auto& e : filters_) filters->push_back(e.filter.get());
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(const wchar_t* name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    for (const auto& e : filters_)
        if (e.name == name) {
            *filter = e.filter.get();
            return S_OK;
        }
    *filter = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::Connect(IPin* pinOut, IPin* pinIn) { return ConnectDirect(pinOut, pinIn, nullptr); }

HRESULT CFilterGraph::ConnectDirect(IPin* pinOut, IPin* pinIn, const CMediaType* mt) {
    if (!pinOut || !pinIn) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // Only the output pin is asked; it calls the input pin itself through ReceiveConnection.
    const HRESULT hr = pinOut->Connect(pinIn, mt);
    if (FAILED(hr)) {
        std::wstring out, in;
        pinOut->QueryId(&out);
        pinIn->QueryId(&in);
        Print(LogSite("CFilterGraph::Connect", LogLevel::Info), "Cannot connect pin %s to pin %s: %08x",
              ToThreadAnsi(out).c_str(), ToThreadAnsi(in).c_str(), static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT CFilterGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // Frees one end only. The caller has to disconnect the peer as well before that pin can be
    // connected again.
    return pin->Disconnect();
}

HRESULT CFilterGraph::SetDefaultSyncSource() {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    use_default_clock_ = true;
    // Outside the stopped state only the wish is recorded, and PauseLocked acts on it at the next
    // start. start_time_ is a reading of the present clock and would mean nothing on another one.
    if (state_ == State_Stopped) ChooseClockLocked();
    return S_OK;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // Without this PauseLocked would replace the caller's clock at the next start. A null clock is
    // accepted too; the stream time then stays at its frozen value.
    use_default_clock_ = false;
    clock_ = clock;
    for (auto& e : filters_) e.filter->SetSyncSource(clock_);
    return S_OK;
}

IReferenceClock* CFilterGraph::GetSyncSource() {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    return clock_;
}

// The first filter in order of addition that is a clock and has a connected pin wins, and the
// system clock serves when there is none. An unconnected clock filter is passed over, as it takes
// no part in playback.
void CFilterGraph::ChooseClockLocked() {
    IReferenceClock* chosen = &system_clock_;
    for (const auto& e : filters_) {
        auto* c = dynamic_cast<IReferenceClock*>(e.filter.get());
        if (c && HasConnectedPin(e.filter.get())) {
            chosen = c;
            break;
        }
    }
    clock_ = chosen;
    for (auto& e : filters_) e.filter->SetSyncSource(clock_);
}

// ---- State -------------------------------------------------------------------------------------

std::vector<IBaseFilter*> CFilterGraph::StateOrderLocked() {
    // Renderers come first, then the rest, each group with the latest added first. Source,
    // decoder, audio and video renderer added in that order give video, audio, decoder, source, so
    // the receiving end is ready before a source starts to deliver.
    std::vector<IBaseFilter*> order;
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it)
        if (IsRenderer(it->filter.get())) order.push_back(it->filter.get());
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it)
        if (!IsRenderer(it->filter.get())) order.push_back(it->filter.get());
    return order;
}

std::vector<IBaseFilter*> CFilterGraph::ConnectedRenderersLocked() {
    std::vector<IBaseFilter*> out;
    for (const auto& e : filters_)
        if (IsRenderer(e.filter.get()) && HasConnectedInput(e.filter.get())) out.push_back(e.filter.get());
    return out;
}

REFERENCE_TIME CFilterGraph::ClockNowLocked() {
    REFERENCE_TIME now = 0;
    if (clock_) clock_->GetTime(&now);
    return now;
}

REFERENCE_TIME CFilterGraph::StreamTimeLocked() {
    // A clock reading before start_time_ would give a negative time, so the result is held at 0.
    if (state_ == State_Running && clock_) return std::max<REFERENCE_TIME>(0, ClockNowLocked() - start_time_);
    return frozen_stream_time_;
}

void CFilterGraph::ResetCompletionLocked() {
    // Collected before event_mutex_ is taken, because the pin calls take the filters' locks. A
    // filter calling Notify with its own lock held could otherwise deadlock with this thread.
    const auto renderers = ConnectedRenderersLocked();
    std::lock_guard<std::mutex> ev(event_mutex_);
    renderers_ = std::set<IBaseFilter*>(renderers.begin(), renderers.end());
    completed_.clear();
    complete_sent_ = false;
}

HRESULT CFilterGraph::PauseLocked() {
    if (state_ == State_Paused) return S_OK;
    if (state_ == State_Stopped) {
        if (use_default_clock_) ChooseClockLocked();
        // Leaving the stopped state starts a new stream at time 0, so the time played before goes
        // into the position. After a seek to 10 s and 5 s of play, seek_position_ becomes 15 s and
        // the reported position does not jump.
        seek_position_ += frozen_stream_time_;
        frozen_stream_time_ = 0;
        ResetCompletionLocked();
    } else {
        frozen_stream_time_ = StreamTimeLocked();
    }
    {
        // Armed before any filter is paused, since a renderer may report from within its Pause
        // call or from another thread before the loop ends.
        std::lock_guard<std::mutex> ev(event_mutex_);
        running_ = false;
        paused_ready_.clear();
        pause_pending_ = true;
    }
    for (IBaseFilter* f : StateOrderLocked()) {
        const HRESULT hr = f->Pause();
        if (FAILED(hr)) {
            Print(LogSite("CFilterGraph::Pause", LogLevel::Error), "Filter %s failed to pause: %08x",
                  ToThreadAnsi(f->QueryFilterName()).c_str(), static_cast<unsigned>(hr));
            // Some filters are already paused here. Stop brings them all back to one state and
            // also clears pause_pending_.
            Stop();
            return hr;
        }
    }
    state_ = State_Paused;
    std::lock_guard<std::mutex> ev(event_mutex_);
    // If every renderer has reported during the loop, Notify has sent EC_PAUSED and cleared the
    // flag. What remains for this check is a graph without connected renderers, where the empty
    // set counts as included and no report would ever come.
    if (pause_pending_ &&
        std::includes(paused_ready_.begin(), paused_ready_.end(), renderers_.begin(), renderers_.end())) {
        pause_pending_ = false;
        QueueEventLocked(EC_PAUSED, S_OK, 0);
    }
    return S_OK;
}

HRESULT CFilterGraph::RunLocked() {
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
        // A stopped graph passes through pause, which chooses the clock, folds the old stream time
        // into the position and resets the completion record.
        const HRESULT hr = PauseLocked();
        if (FAILED(hr)) return hr;
    }
    // Picked so that stream time goes on where it was frozen. Paused at 3 s with the clock now at
    // 100 s, the start is 97 s; when the clock shows 101 s, the stream time is 4 s.
    start_time_ = ClockNowLocked() - frozen_stream_time_;
    {
        // running_ must be set before the filters run, because Notify drops EC_COMPLETE without it
        // and a very short stream could end during the loop. Clearing pause_pending_ cancels an
        // EC_PAUSED that has not been sent yet.
        std::lock_guard<std::mutex> ev(event_mutex_);
        pause_pending_ = false;
        running_ = true;
    }
    for (IBaseFilter* f : StateOrderLocked()) {
        const HRESULT hr = f->Run(start_time_);
        if (FAILED(hr)) {
            Print(LogSite("CFilterGraph::Run", LogLevel::Error), "Filter %s failed to run: %08x",
                  ToThreadAnsi(f->QueryFilterName()).c_str(), static_cast<unsigned>(hr));
            Stop();
            return hr;
        }
    }
    state_ = State_Running;
    // With no connected renderer there is no end of stream to wait for: every renderer (of none)
    // has finished, so the graph is complete at once. Without this a file whose source offers no
    // stream would "play" forever and the playlist could never move on.
    std::lock_guard<std::mutex> ev(event_mutex_);
    // complete_sent_ keeps a pause and resume from announcing the end again; a stop or a seek
    // resets it.
    if (renderers_.empty() && !complete_sent_) {
        complete_sent_ = true;
        QueueEventLocked(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
}

HRESULT CFilterGraph::Run() {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    return RunLocked();
}

HRESULT CFilterGraph::Pause() {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    return PauseLocked();
}

// Does its work whatever state_ says. PauseLocked and RunLocked depend on this when a filter
// fails, as state_ still holds the earlier state while some filters have already moved on.
HRESULT CFilterGraph::Stop() {
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    // Must be read before state_ changes, since StreamTimeLocked uses the clock only while
    // running. The frozen value keeps GetCurrentPosition at the place where playback stopped.
    if (state_ == State_Running) frozen_stream_time_ = StreamTimeLocked();
    {
        // Cleared before the filters stop, so that completion and pause reports arriving meanwhile
        // are ignored.
        std::lock_guard<std::mutex> ev(event_mutex_);
        running_ = false;
        pause_pending_ = false;
    }
    HRESULT result = S_OK;
    for (IBaseFilter* f : StateOrderLocked()) {
        const HRESULT hr = f->Stop();
        // Keeps the first error but still asks the remaining filters to stop.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    state_ = State_Stopped;
    ResetCompletionLocked();
    return result;
}

// Does not wait for a change of state to finish: State_Paused can be returned before EC_PAUSED has
// been queued.
HRESULT CFilterGraph::GetState(long /*msTimeout*/, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    *state = state_;
    return S_OK;
}

// ---- IMediaSeeking -----------------------------------------------------------------------------

std::vector<IMediaSeeking*> CFilterGraph::SeekingPinsLocked() {
    // Collects the output pins that feed the renderers, one step upstream. A filter between source
    // and renderer must offer IMediaSeeking on its own output pin, or a seek does not get past it.
    std::vector<IMediaSeeking*> out;
    for (const auto& e : filters_) {
        if (!IsRenderer(e.filter.get())) continue;
        for (IPin* pin : InputPins(e.filter.get())) {
            IPin* peer = ConnectedPeer(pin);
            if (!peer) continue;
            if (auto* s = dynamic_cast<IMediaSeeking*>(peer))
                if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        }
    }
    return out;
}

HRESULT CFilterGraph::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    DWORD caps = 0;
    bool any = false;
    for (IMediaSeeking* s : SeekingPinsLocked()) {
        DWORD c = 0;
        if (SUCCEEDED(s->GetCapabilities(&c))) {
            // A union, so a bit in the result says that at least one stream can do it, not that
            // all can.
            caps |= c;
            any = true;
        }
    }
    if (!any) return E_NOTIMPL;
    // The position comes from the graph's own clock and needs no help from a pin.
    caps |= AM_SEEKING_CanGetCurrentPos;
    *capabilities = caps;
    const DWORD seekAll = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
    return (caps & seekAll) == seekAll ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    DWORD have = 0;
    const HRESULT hr = GetCapabilities(&have);
    if (FAILED(hr)) return hr;
    const DWORD asked = *capabilities;
    *capabilities &= have;
    // Asked for two bits of which one is available, this leaves that bit and returns S_FALSE; with
    // neither available it returns E_FAIL. A request for no bits is S_OK.
    if (*capabilities == asked) return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT CFilterGraph::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CFilterGraph::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

HRESULT CFilterGraph::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

HRESULT CFilterGraph::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    bool any = false;
    LONGLONG best = 0;
    for (IMediaSeeking* s : SeekingPinsLocked()) {
        LONGLONG d = 0;
        if (SUCCEEDED(s->GetDuration(&d))) {
            // The longest stream counts, as the graph is complete only when its last renderer is.
            // `any` tells a real duration of 0 from no answer at all.
            best = any ? std::max(best, d) : d;
            any = true;
        }
    }
    if (!any) return E_NOTIMPL;
    *duration = best;
    return S_OK;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* stop) {
    if (!stop) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    // The first pin that answers speaks for the whole graph.
    for (IMediaSeeking* s : SeekingPinsLocked())
        if (SUCCEEDED(s->GetStopPosition(stop))) return S_OK;
    return E_NOTIMPL;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    // Sought to 60 s with 2.5 s of stream time since then gives 62.5 s. The duration caps the
    // result, since the clock can run past the last sample; an unknown or zero duration sets no
    // cap.
    LONGLONG pos = std::max<LONGLONG>(0, seek_position_ + StreamTimeLocked());
    LONGLONG duration = 0;
    if (SUCCEEDED(GetDuration(&duration)) && duration > 0) pos = std::min(pos, duration);
    *current = pos;
    return S_OK;
}

HRESULT CFilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat) {
    if (!target) return E_POINTER;
    // A null format stands for the one in use, which is media time as well, so the value can be
    // copied unchanged.
    if ((targetFormat && *targetFormat != TIME_FORMAT_MEDIA_TIME) ||
        (sourceFormat && *sourceFormat != TIME_FORMAT_MEDIA_TIME))
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    const DWORD startBits = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (startBits && !current) return E_POINTER;
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) && !stop) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    const auto pins = SeekingPinsLocked();
    if (pins.empty()) return E_NOTIMPL;

    LONGLONG target = 0;
    DWORD flags = currentFlags;
    if (startBits == AM_SEEKING_AbsolutePositioning) {
        target = *current;
    } else if (startBits == AM_SEEKING_RelativePositioning) {
        // Relative moves become absolute here, so the pins need not know the graph's position. At
        // 30 s a move of -40 s gives -10 s, which the clamp below turns into 0. The other flag
        // bits are kept.
        LONGLONG now = 0;
        GetCurrentPosition(&now);
        target = now + *current;
        flags = (currentFlags & ~AM_SEEKING_PositioningBitsMask) | AM_SEEKING_AbsolutePositioning;
    } else if (startBits != AM_SEEKING_NoPositioning) {
        return E_INVALIDARG;
    }
    if (target < 0) target = 0;

    // Seek a paused graph: pause a running one first (no EC_PAUSED for this inner pause) and run
    // it again afterwards at stream time 0.
    const bool wasRunning = state_ == State_Running;
    if (wasRunning) {
        // Read while state_ is still running. If no pin takes the seek, RunLocked resumes from
        // this time.
        frozen_stream_time_ = StreamTimeLocked();
        {
            std::lock_guard<std::mutex> ev(event_mutex_);
            running_ = false;
            pause_pending_ = false;
        }
        for (IBaseFilter* f : StateOrderLocked()) f->Pause();
        state_ = State_Paused;
    }

    bool ok = false;
    HRESULT failure = E_NOTIMPL;
    // A source seeks all its streams at once: once one of its pins has taken the seek, its other
    // pins are not asked again (asking them would seek the file a second time).
    std::vector<IBaseFilter*> sought;
    for (IMediaSeeking* s : pins) {
        IBaseFilter* owner = nullptr;
        if (auto* pin = dynamic_cast<IPin*>(s)) owner = pin->QueryFilter();
        if (owner && std::find(sought.begin(), sought.end(), owner) != sought.end()) continue;
        // Each pin gets fresh copies, because it receives them by pointer and may change them; one
        // source's adjustment must not become the next one's target.
        LONGLONG pos = target;
        LONGLONG stopPos = stop ? *stop : 0;
        const HRESULT hr = s->SetPositions(startBits ? &pos : nullptr, flags, stop ? &stopPos : nullptr, stopFlags);
        if (SUCCEEDED(hr)) {
            ok = true;
            if (owner) sought.push_back(owner);
        } else if (hr != E_NOTIMPL)
            failure = hr;
    }
    // One successful pin is enough to move the graph. After a seek to 60 s the position is 60 s
    // plus a stream time of 0, and no renderer counts as finished, so EC_COMPLETE can come again.
    // A call that sets only the stop position skips this.
    if (ok && startBits) {
        seek_position_ = target;
        frozen_stream_time_ = 0;
        ResetCompletionLocked();
    }
    // Runs after a refused seek too, so that playback goes on.
    if (wasRunning) RunLocked();
    if (!ok) {
        Print(LogSite("CFilterGraph::SetPositions", LogLevel::Info), "No pin could seek to %lld: %08x",
              static_cast<long long>(target), static_cast<unsigned>(failure));
        return failure;
    }
    return S_OK;
}

HRESULT CFilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) GetCurrentPosition(current);
    // An unknown stop position is given as 0 and not as an error, so a caller cannot tell it from
    // a real 0.
    if (stop && FAILED(GetStopPosition(stop))) *stop = 0;
    return S_OK;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) *earliest = 0;
    if (latest) {
        LONGLONG d = 0;
        if (FAILED(GetDuration(&d))) d = 0;
        *latest = d;
    }
    return S_OK;
}

HRESULT CFilterGraph::SetRate(double rate) {
    // Written this way round so that NaN is refused along with zero and negative rates; a test for
    // rate <= 0.0 would let NaN through.
    if (!(rate > 0.0)) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    rate_ = rate;
    // Set even while a filter is the clock, so that a later fall-back to the system clock finds
    // the present rate.
    system_clock_.SetRate(rate);
    for (const auto& e : filters_)
        if (auto* r = dynamic_cast<IPlaybackRate*>(e.filter.get())) r->SetPlaybackRate(rate);
    // The sources keep it too (they play at any rate the same way).
    for (IMediaSeeking* s : SeekingPinsLocked()) s->SetRate(rate);
    return S_OK;
}

HRESULT CFilterGraph::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(state_lock_);
    *rate = rate_;
    return S_OK;
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

// ---- Events ------------------------------------------------------------------------------------

void CFilterGraph::QueueEventLocked(long code, LONG_PTR param1, LONG_PTR param2) {
    // The caller holds event_mutex_. Each event owes one announcement, but a receiver may fetch
    // several events at one of them; a later announcement can then find the queue empty, and
    // GetEvent with a zero timeout answers E_ABORT.
    events_.push_back({code, param1, param2});
    event_cond_.notify_all();
    if (relay_) relay_->Owe();
}

// The relay is deleted by itself or by Qt, perhaps during this call, so the pointer is dropped at
// once and must not be used again.
void CFilterGraph::DetachRelayLocked() {
    if (relay_) relay_->Detach();
    relay_ = nullptr;
}

HRESULT CFilterGraph::Notify(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> ev(event_mutex_);
    // Used only as a key to compare with the renderer sets and never dereferenced here. Event
    // codes other than the two renderer reports may carry something else in param2.
    auto* sender = reinterpret_cast<IBaseFilter*>(param2);
    switch (eventCode) {
        case EC_COMPLETE:
            if (renderers_.count(sender) == 0) {
                // Not from a renderer we count (or a stale report): pass it on only when no
                // renderer is connected at all.
                if (renderers_.empty() && running_ && !complete_sent_) {
                    complete_sent_ = true;
                    QueueEventLocked(EC_COMPLETE, param1, 0);
                }
                return S_OK;
            }
            if (!running_) return S_OK;
            completed_.insert(sender);
            // With audio and video connected, the first report makes one of two and is held back;
            // the second sends a single EC_COMPLETE. Since completed_ is a set of counted
            // renderers, a repeated report adds nothing and comparing the sizes is enough.
            if (!complete_sent_ && completed_.size() == renderers_.size()) {
                complete_sent_ = true;
                QueueEventLocked(EC_COMPLETE, S_OK, 0);
            }
            return S_OK;
        case EC_TVX_RENDERER_PAUSED:
            // Reports that come after Run, Stop or a seek has called off the pause, or from a
            // renderer that is not counted, are dropped.
            if (!pause_pending_ || renderers_.count(sender) == 0) return S_OK;
            paused_ready_.insert(sender);
            if (std::includes(paused_ready_.begin(), paused_ready_.end(), renderers_.begin(), renderers_.end())) {
                pause_pending_ = false;
                QueueEventLocked(EC_PAUSED, S_OK, 0);
            }
            return S_OK;
        default: QueueEventLocked(eventCode, param1, param2); return S_OK;
    }
}

HRESULT CFilterGraph::GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) {
    if (!eventCode || !param1 || !param2) return E_POINTER;
    std::unique_lock<std::mutex> ev(event_mutex_);
    if (events_.empty() && msTimeout != 0) {
        // A negative timeout waits without limit, 0 does not wait, and a positive one is in
        // milliseconds. The condition is tested again after each wake-up, since another caller may
        // have taken the event first.
        if (msTimeout < 0)
            event_cond_.wait(ev, [&] { return !events_.empty(); });
        else
            event_cond_.wait_for(ev, std::chrono::milliseconds(msTimeout), [&] { return !events_.empty(); });
    }
    if (events_.empty()) return E_ABORT;
    const Event e = events_.front();
    events_.pop_front();
    *eventCode = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(long /*eventCode*/, LONG_PTR /*param1*/, LONG_PTR /*param2*/) { return S_OK; }

HRESULT CFilterGraph::SetNotifyWindow(QObject* receiver, long message, LONG_PTR /*instanceData*/) {
    std::lock_guard<std::mutex> ev(event_mutex_);
    DetachRelayLocked();
    if (!receiver || message == 0) return S_OK;
    relay_ = new CGraphNotifyRelay(receiver, message);
    // Events queued before this receiver was set are announced to it as well: three waiting events
    // make three announcements.
    for (std::size_t i = 0; i < events_.size(); ++i) relay_->Owe();
    return S_OK;
}

// ---- Forwarding to the renderers ---------------------------------------------------------------

template <class I>
I* CFilterGraph::FindFilterInterfaceLocked() {
    // Takes the first match in order of addition, so with two filters offering the interface only
    // the earlier one gets the forwarded calls.
    for (const auto& e : filters_)
        if (auto* i = dynamic_cast<I*>(e.filter.get())) return i;
    return nullptr;
}

// Declares locals and returns, so it has to be the whole body of a method. state_lock_ stays held
// during the forwarded call, which keeps the filter from being removed meanwhile; a target must
// therefore not wait for a thread that needs this lock.
#define TVX_FORWARD(Interface, call)                            \
    std::lock_guard<std::recursive_mutex> lock(state_lock_);    \
    Interface* target = FindFilterInterfaceLocked<Interface>(); \
    if (!target) return E_NOINTERFACE;                          \
    return target->call

HRESULT CFilterGraph::put_Visible(long visible) { TVX_FORWARD(IVideoWindow, put_Visible(visible)); }
HRESULT CFilterGraph::get_Visible(long* visible) { TVX_FORWARD(IVideoWindow, get_Visible(visible)); }
HRESULT CFilterGraph::put_WindowStyle(long style) { TVX_FORWARD(IVideoWindow, put_WindowStyle(style)); }
HRESULT CFilterGraph::get_WindowStyle(long* style) { TVX_FORWARD(IVideoWindow, get_WindowStyle(style)); }
HRESULT CFilterGraph::put_Owner(QWidget* owner) { TVX_FORWARD(IVideoWindow, put_Owner(owner)); }
HRESULT CFilterGraph::get_Owner(QWidget** owner) { TVX_FORWARD(IVideoWindow, get_Owner(owner)); }
HRESULT CFilterGraph::SetWindowPosition(long left, long top, long width, long height) {
    TVX_FORWARD(IVideoWindow, SetWindowPosition(left, top, width, height));
}
HRESULT CFilterGraph::GetWindowPosition(long* left, long* top, long* width, long* height) {
    TVX_FORWARD(IVideoWindow, GetWindowPosition(left, top, width, height));
}
HRESULT CFilterGraph::SetWindowForeground(long focus) { TVX_FORWARD(IVideoWindow, SetWindowForeground(focus)); }
// Each interface is looked up separately and may belong to a different filter. A graph without
// audio answers E_NOINTERFACE to the volume calls while the window and video calls still work.
HRESULT CFilterGraph::GetVideoSize(long* width, long* height) { TVX_FORWARD(IBasicVideo, GetVideoSize(width, height)); }
HRESULT CFilterGraph::put_Volume(long volume) { TVX_FORWARD(IBasicAudio, put_Volume(volume)); }
HRESULT CFilterGraph::get_Volume(long* volume) { TVX_FORWARD(IBasicAudio, get_Volume(volume)); }

#undef TVX_FORWARD
