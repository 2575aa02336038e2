/*
 * Gives tests a process-wide QApplication, fixture paths, event-loop waiting and an observer that
 * logs events. The waits pump Qt events on the calling thread, so queued calls and timers can run
 * while a test polls its condition. Subjects call Update, which appends to one vector; the queries
 * scan that vector in arrival order.
 */
#include "support/test_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>

#include "app/misc_func.h"

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "tvx-playback-test";
    static char* argv[] = {name, nullptr};
    // Set before the application is built, because Qt picks its platform plugin during
    // construction; a value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Never deleted, and argc and argv are static because QApplication keeps references to them.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string FixturePath(const std::string& name) { return std::string(TVX_FIXTURES_DIR) + "/" + name; }
std::wstring FixturePathW(const std::string& name) { return FromAnsi(FixturePath(name)); }

bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending, so this pause keeps the loop from
        // spinning a core.
        QThread::msleep(2);
    }
    return true;
}

void SpinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

void CEventRecorder::Listen(ISubject& subject, const std::vector<std::wstring>& names) {
    for (const auto& n : names) subject.Attach(this, n, 0);
}

void CEventRecorder::Update(ISubject*, const std::wstring& name, int, EventArg a1, EventArg a2) {
    events.push_back({name, a1, a2});
    // The hook gets a reference into the vector, valid only until the next append or Clear.
    if (onEvent) onEvent(events.back());
}

std::vector<std::wstring> CEventRecorder::Names() const {
    std::vector<std::wstring> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
}

std::vector<std::wstring> CEventRecorder::StatusNames() const {
    std::vector<std::wstring> out;
    for (const auto& e : events)
        if (e.name != L"PositionChanged" && e.name != L"MediaPositionChanged") out.push_back(e.name);
    return out;
}

int CEventRecorder::Count(const std::wstring& name) const {
    int n = 0;
    for (const auto& e : events) n += e.name == name;
    return n;
}

// Searches from the newest event back; the pointer has the same short life, and is null when
// nothing matches.
const CEventRecorder::Event* CEventRecorder::Last(const std::wstring& name) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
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
