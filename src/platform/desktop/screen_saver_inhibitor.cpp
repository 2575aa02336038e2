/*
 * Asks the desktop over D-Bus to hold off the screen saver, and hands back the cookie it got once
 * that is no longer wanted. Inhibit sends its call without waiting and goes from Idle to Pending;
 * OnInhibitAnswered then moves to Held with the cookie, or back to Idle. Release during Pending
 * can only leave a flag for the answer to act on, because there is no cookie to return yet.
 */
#include "platform/desktop/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include "app/logger.h"

namespace {

QDBusMessage MakeCall(const char* method) {
    return QDBusMessage::createMethodCall(CScreenSaverInhibitor::kService, CScreenSaverInhibitor::kPath,
                                          CScreenSaverInhibitor::kInterface, method);
}

}  // namespace

CScreenSaverInhibitor::CScreenSaverInhibitor() : CScreenSaverInhibitor(QDBusConnection::sessionBus()) {}

CScreenSaverInhibitor::CScreenSaverInhibitor(const QDBusConnection& bus)
    : bus_(bus), context_(std::make_unique<QObject>()) {}

CScreenSaverInhibitor::~CScreenSaverInhibitor() {
    if (state_ == State::Held) {
        SendUnInhibit(bus_, cookie_);
    } else if (state_ == State::Pending) {
        // The answer outlives us: a watcher of its own gives the cookie back when it arrives.
        auto* orphan = new QDBusPendingCallWatcher(*pending_);
        // The handler runs after this object is gone, so it captures its own copy of the
        // connection and never `this`.
        QDBusConnection bus = bus_;
        QObject::connect(orphan, &QDBusPendingCallWatcher::finished, orphan, [bus](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            if (!reply.isError()) SendUnInhibit(bus, reply.value());
            w->deleteLater();
        });
    }
    context_.reset();  // no answer reaches this object any more
}

void CScreenSaverInhibitor::Inhibit(const std::wstring& reason) {
    if (!bus_.isConnected()) {
        // One flag covers this and a refused call, so repeated attempts log a single line per
        // object.
        if (!failureLogged_) {
            failureLogged_ = true;
            Print(LogSite("CScreenSaverInhibitor::Inhibit", LogLevel::Info),
                  "No session bus: the screen saver is not inhibited");
        }
        return;
    }
    if (state_ == State::Pending) {
        // Inhibit, Release, Inhibit before the answer thus sends one call, and its cookie is kept.
        releaseWhenAnswered_ = false;  // wanted again before the answer came
        return;
    }
    // Requests are not counted: after two Inhibits one Release ends the hold, and the second
    // reason is not sent.
    if (state_ == State::Held) return;

    QDBusMessage call = MakeCall("Inhibit");
    call << QString::fromLatin1(kApplicationName) << QString::fromStdWString(reason);
    pending_ = bus_.asyncCall(call);
    state_ = State::Pending;
    releaseWhenAnswered_ = false;
    const std::uint64_t request = ++request_;
    // context_ is both the watcher's parent and the connection's context, so resetting it in the
    // destructor deletes the watcher before its handler could use a dead `this`.
    auto* watcher = new QDBusPendingCallWatcher(*pending_, context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, request](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<uint> reply = *w;
                         if (reply.isError())
                             OnInhibitAnswered(request, false, 0, reply.error().message());
                         else
                             OnInhibitAnswered(request, true, reply.value(), QString());
                         w->deleteLater();
                     });
}

void CScreenSaverInhibitor::Release() {
    switch (state_) {
        case State::Idle: return;
        case State::Pending: releaseWhenAnswered_ = true; return;
        case State::Held:
            SendUnInhibit(bus_, cookie_);
            state_ = State::Idle;
            cookie_ = 0;
            return;
    }
}

void CScreenSaverInhibitor::OnInhibitAnswered(std::uint64_t request, bool ok, std::uint32_t cookie,
                                              const QString& error) {
    // Only the answer to the latest request, while still awaited, may change the state.
    if (request != request_ || state_ != State::Pending) return;
    pending_.reset();
    // Back to Idle, so a later Inhibit sends a new call.
    if (!ok) {
        state_ = State::Idle;
        releaseWhenAnswered_ = false;
        if (!failureLogged_) {
            failureLogged_ = true;
            Print(LogSite("CScreenSaverInhibitor::Inhibit", LogLevel::Info), "The screen saver is not inhibited: %s",
                  error.toUtf8().constData());
        }
        return;
    }
    // Release came first: the cookie goes straight back and Held is never entered.
    if (releaseWhenAnswered_) {
        releaseWhenAnswered_ = false;
        SendUnInhibit(bus_, cookie);
        state_ = State::Idle;
        return;
    }
    cookie_ = cookie;
    state_ = State::Held;
}

// Static and given the connection by value, so it also works from the destructor's orphan handler.
// Auto-start is off so that returning a cookie does not launch the service.
void CScreenSaverInhibitor::SendUnInhibit(QDBusConnection bus, std::uint32_t cookie) {
    QDBusMessage call = MakeCall("UnInhibit");
    call << static_cast<uint>(cookie);
    // Nothing to do with the answer: a cookie the service no longer knows is harmless.
    call.setAutoStartService(false);
    bus.asyncCall(call);
}
