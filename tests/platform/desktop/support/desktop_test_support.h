#pragma once
// Helpers of the desktop-integration tests: D-Bus calls that keep the event loop turning while they
// wait (the services under test answer on this same thread), on connections of their own. Every
// test program here has the shared QApplication from its start (tests/support/test_app.h).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include "support/wait.h"

namespace desktop_test {

// A second connection to the session bus under its own name, so calls and signals really cross
// the bus daemon even though the service lives in this process.
QDBusConnection ClientConnection(const QString& name);

// Sends a call and runs the event loop until the answer (or an error) arrives.
QDBusMessage Call(QDBusConnection bus, const QDBusMessage& call, int timeoutMs = kDefaultWaitMs);

}  // namespace desktop_test
