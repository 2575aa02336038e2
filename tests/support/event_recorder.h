#pragma once
// Records what the system reports, in order: named events raised on subjects (as an observer) and
// media-graph events a filter sends to its graph (as the filter's event sink). A test reads the
// record, counts by name or code, or waits for an event.
//
// Threads: named events arrive on the user-interface thread; graph events on any thread (delivery
// threads, renderers). One mutex guards the record; every read returns a copy, so a test may read
// while filters report. The onEvent hook runs on the reporting thread, outside the lock.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/subject.h"
#include "platform/graph/base_filter.h"

class CEventRecorder : public IObserver, public IMediaEventSink {
public:
    struct Event {
        std::wstring name;  // named event; empty for a graph event
        EventArg arg1 = 0;
        EventArg arg2 = 0;
        long code = 0;  // graph event code; 0 for a named event
        bool operator==(const Event&) const = default;
    };

    // Subscribes to every name given on the subject (handler id 0, so Update records it).
    void Listen(ISubject& subject, const std::vector<std::wstring>& names);
    void Update(ISubject* subject, const std::wstring& name, int handlerId, EventArg arg1, EventArg arg2) override;
    HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

    // Run after each event is recorded (to look at the state at the moment it was raised).
    std::function<void(const Event&)> onEvent;

    std::vector<Event> Events() const;
    bool Empty() const { return Events().empty(); }
    void Clear();

    // Named events.
    int Count(const std::wstring& name) const;
    std::vector<std::wstring> Names() const;
    // Names without the position polls ("PositionChanged", "MediaPositionChanged").
    std::vector<std::wstring> StatusNames() const;
    std::vector<EventArg> Args1(const std::wstring& name) const;
    std::optional<Event> Last(const std::wstring& name) const;

    // Graph events.
    int Count(long code) const;
    // Waits until an event with that code has been recorded; false when the time-out passed first.
    bool WaitFor(long code, int timeoutMs);

private:
    void Record(Event event);

    mutable std::mutex mutex_;
    std::condition_variable recorded_;
    std::vector<Event> events_;
};

// For failure messages: names as "A, B, C", and a wide text as UTF-8.
std::string JoinNames(const std::vector<std::wstring>& names);
std::string Narrow(const std::wstring& text);
