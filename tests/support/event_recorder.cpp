/*
 * Collects named events and graph events in one ordered vector: Update and Notify both build an
 * Event and pass it to Record, which stores it under the mutex and wakes WaitFor. The query
 * methods take a copy through Events and filter it with the lock released, telling named events
 * from graph events by code 0.
 */
#include "support/event_recorder.h"

#include <chrono>

#include "app/misc_func.h"

void CEventRecorder::Listen(ISubject& subject, const std::vector<std::wstring>& names) {
    for (const auto& n : names) subject.Attach(this, n, 0);
}

void CEventRecorder::Update(ISubject*, const std::wstring& name, int, EventArg arg1, EventArg arg2) {
    Record(Event{name, arg1, arg2, 0});
}

HRESULT CEventRecorder::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
    Record(Event{std::wstring(), param1, param2, code});
    return S_OK;
}

// The hook gets the local copy after the lock is released, so it may call Events or Count itself
// without deadlocking on the mutex.
void CEventRecorder::Record(Event event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    recorded_.notify_all();
    if (onEvent) onEvent(event);
}

std::vector<CEventRecorder::Event> CEventRecorder::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void CEventRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

int CEventRecorder::Count(const std::wstring& name) const {
    int n = 0;
    for (const Event& e : Events()) n += e.code == 0 && e.name == name;
    return n;
}

std::vector<std::wstring> CEventRecorder::Names() const {
    std::vector<std::wstring> out;
    for (const Event& e : Events())
        if (e.code == 0) out.push_back(e.name);
    return out;
}

std::vector<std::wstring> CEventRecorder::StatusNames() const {
    std::vector<std::wstring> out;
    for (const std::wstring& name : Names())
        if (name != L"PositionChanged" && name != L"MediaPositionChanged") out.push_back(name);
    return out;
}

std::vector<EventArg> CEventRecorder::Args1(const std::wstring& name) const {
    std::vector<EventArg> out;
    for (const Event& e : Events())
        if (e.code == 0 && e.name == name) out.push_back(e.arg1);
    return out;
}

std::optional<CEventRecorder::Event> CEventRecorder::Last(const std::wstring& name) const {
    // Both iterators must come from one vector, and each Events call returns a new one, hence the
    // named copy.
    const std::vector<Event> events = Events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->code == 0 && it->name == name) return *it;
    return std::nullopt;
}

int CEventRecorder::Count(long code) const {
    int n = 0;
    for (const Event& e : Events()) n += e.code == code;
    return n;
}

bool CEventRecorder::WaitFor(long code, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate searches the whole record, so an event stored before the call ends the wait at
    // once. It reads events_ directly because Events would lock the mutex a second time.
    return recorded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Event& e : events_)
            if (e.code == code) return true;
        return false;
    });
}

std::string Narrow(const std::wstring& text) { return ToAnsiCopy(text); }

std::string JoinNames(const std::vector<std::wstring>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ", ";
        out += Narrow(n);
    }
    return out;
}
