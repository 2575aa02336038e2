/*
 * Registers the application environment with GoogleTest during static initialization, and sends
 * D-Bus calls asynchronously so the event loop can deliver the answer.
 */
#include "support/desktop_test_support.h"

#include <gtest/gtest.h>
#include <QDBusPendingCall>

#include "support/test_app.h"

namespace {

[[maybe_unused]] auto* const kTestAppEnvironment = ::testing::AddGlobalTestEnvironment(new TestAppEnvironment);

}  // namespace

namespace desktop_test {

QDBusConnection ClientConnection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

QDBusMessage Call(QDBusConnection bus, const QDBusMessage& call, int timeoutMs) {
    QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    // Five seconds beyond the call's own time-out let its error reply arrive first.
    WaitUntil([&] { return pending.isFinished(); }, timeoutMs + 5000);
    return pending.reply();
}

}  // namespace desktop_test
