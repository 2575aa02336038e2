#pragma once
// Helpers of the desktop-integration tests: one QApplication for the test program (offscreen),
// waiting on the event loop with generous time-outs, and D-Bus calls that keep the event loop
// turning while they wait (the services under test answer on this same thread).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <functional>

namespace desktop_test {

// Spins the event loop until cond() holds or the time-out passes; returns cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000);
// Spins the event loop for the given time.
void Spin(int ms);

// A second connection to the session bus under its own name, so calls and signals really cross
// the bus daemon even though the service lives in this process.
QDBusConnection ClientConnection(const QString& name);

// Sends a call and spins the event loop until the answer (or an error) arrives.
QDBusMessage Call(QDBusConnection bus, const QDBusMessage& call, int timeoutMs = 20000);

}  // namespace desktop_test
