#pragma once
// Shared helpers of the playback tests: one QApplication (offscreen), the fixture folder, an event
// recorder and a waiter that spins the event loop until a condition holds or a generous time-out.
#include <functional>
#include <string>
#include <vector>

#include "events/subject.h"

class QApplication;
QApplication& TestApp();

std::string FixturePath(const std::string& name);
std::wstring FixturePathW(const std::string& name);

// Spins the Qt event loop until `done` is true or `timeoutMs` passed; returns done().
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// Spins the event loop for about `ms` milliseconds.
void SpinFor(int ms);

// Records the named events of a subject in order, with their arguments.
class CEventRecorder : public IObserver {
public:
    struct Event {
        std::wstring name;
        EventArg arg1;
        EventArg arg2;
    };
    // Subscribes to every name given (handler id 0 so Update records it).
    void Listen(ISubject& subject, const std::vector<std::wstring>& names);
    void Update(ISubject*, const std::wstring& name, int, EventArg a1, EventArg a2) override;
    // A hook run inside Update, after recording (to look at state at raise time).
    std::function<void(const Event&)> onEvent;

    std::vector<Event> events;
    std::vector<std::wstring> Names() const;
    // Names without "PositionChanged"/"MediaPositionChanged" poll noise.
    std::vector<std::wstring> StatusNames() const;
    int Count(const std::wstring& name) const;
    const Event* Last(const std::wstring& name) const;
    void Clear() { events.clear(); }
};

std::string Narrow(const std::wstring& text);
std::string JoinNames(const std::vector<std::wstring>& names);
