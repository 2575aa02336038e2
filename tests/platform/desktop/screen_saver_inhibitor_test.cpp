// The screen-saver inhibitor against a stand-in org.freedesktop.ScreenSaver service that the test
// registers on a private session bus (the test runs under dbus-run-session), and without any bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/desktop/screen_saver_inhibitor.h"
#include "support/desktop_test_support.h"

using namespace desktop_test;

namespace {

// Answers Inhibit with cookies 7001, 7002, ... and records every call. With `holdAnswers` the
// Inhibit answers wait until AnswerHeld(), so a test can act while a request is on its way.
class CFakeScreenSaver : public QDBusVirtualObject {
public:
    // One Inhibit request as it arrived, stored with the cookie handed out for it, so a test can
    // compare what the inhibitor reports with what the service gave.
    struct InhibitCall {
        QString application;
        QString reason;
        uint cookie;
    };

    // Answers introspection requests only. The calls themselves go to handleMessage, whose
    // argument counts and reply type have to stay in step with the signatures declared here.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.ScreenSaver\">"
            "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
            "</interface>");
    }

    // Returns false for another interface, which leaves the message to Qt. Every path that returns
    // true has sent a reply or stored one in held_; without that the caller would wait until its
    // call times out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(CScreenSaverInhibitor::kInterface)) return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            // The cookie is assigned and the call recorded even when the answer is held, so a test
            // can see in inhibits that a request has arrived while the client still has no cookie.
            uint cookie = nextCookie_++;
            inhibits.push_back({args[0].toString(), args[1].toString(), cookie});
            // Wrapping the uint in a QVariant keeps it unsigned on the wire, matching the "u"
            // output declared in introspect.
            QDBusMessage reply = message.createReply(QVariant::fromValue(cookie));
            if (holdAnswers) {
                // Tells Qt that the reply will be sent by hand later. The reply built above
                // already carries the caller and the call it answers, so it can be kept without
                // the original message.
                message.setDelayedReply(true);
                held_.push_back(reply);
            } else {
                connection.send(reply);
            }
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            uninhibits.push_back(args[0].toUInt());
            connection.send(message.createReply());
            return true;
        }
        // An unknown member, or a known one with the wrong number of arguments, ends here and gets
        // an error at once.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return true;
    }

    // Sends the stored replies in order of arrival and empties the list, so a second call cannot
    // answer the same request twice. The tests pass the connection the service is registered on,
    // because that is where the requests came in. holdAnswers stays set, so later requests would
    // be held again.
    void AnswerHeld(QDBusConnection connection) {
        for (const QDBusMessage& reply : held_) connection.send(reply);
        held_.clear();
    }

    bool holdAnswers = false;
    std::vector<InhibitCall> inhibits;
    std::vector<uint> uninhibits;

private:
    // googletest builds a new fixture for each test, so numbering starts at 7001 every time and
    // the tests can expect exact values.
    uint nextCookie_ = 7001;
    std::vector<QDBusMessage> held_;
};

class ScreenSaverInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        service_ = std::make_unique<QDBusConnection>(ClientConnection(QStringLiteral("fake-screensaver")));
        // The object is registered before the service name, so whoever finds the name can already
        // reach the object behind it.
        ASSERT_TRUE(service_->registerVirtualObject(CScreenSaverInhibitor::kPath, &fake_));
        ASSERT_TRUE(service_->registerService(CScreenSaverInhibitor::kService));
    }
    void TearDown() override {
        service_->unregisterService(CScreenSaverInhibitor::kService);
        service_->unregisterObject(CScreenSaverInhibitor::kPath);
        // Our handle is dropped before the name is disconnected, because a connection stays open
        // as long as a QDBusConnection still refers to it.
        service_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
    }
    bool WaitForCookie(const CScreenSaverInhibitor& inhibitor) {
        return WaitFor([&] { return inhibitor.Cookie().has_value(); });
    }

    // Declared before service_ and therefore destroyed after it, so the object outlives the handle
    // it was registered through.
    CFakeScreenSaver fake_;
    std::unique_ptr<QDBusConnection> service_;
};

}  // namespace

TEST_F(ScreenSaverInhibitorTest, CookieGoesBackToTheServiceOnRelease) {
    CScreenSaverInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.HasBus());
    inhibitor.Inhibit(L"Playing video");
    EXPECT_TRUE(inhibitor.IsRequested());
    ASSERT_TRUE(WaitForCookie(inhibitor));
    ASSERT_EQ(fake_.inhibits.size(), 1u);
    EXPECT_EQ(fake_.inhibits[0].application, QStringLiteral("tvx"));
    EXPECT_EQ(fake_.inhibits[0].reason, QStringLiteral("Playing video"));
    EXPECT_EQ(*inhibitor.Cookie(), fake_.inhibits[0].cookie);

    inhibitor.Release();
    // The cookie is forgotten as soon as Release returns, while the UnInhibit call reaches the
    // service later. That is why the next check on the service has to wait.
    EXPECT_FALSE(inhibitor.Cookie().has_value());
    EXPECT_FALSE(inhibitor.IsRequested());
    ASSERT_TRUE(WaitFor([&] { return !fake_.uninhibits.empty(); }));
    EXPECT_EQ(fake_.uninhibits, std::vector<uint>{7001});

    // A new inhibition after the release gets a new cookie, given back in its turn.
    inhibitor.Inhibit(L"Playing video");
    ASSERT_TRUE(WaitForCookie(inhibitor));
    EXPECT_EQ(*inhibitor.Cookie(), 7002u);
    inhibitor.Release();
    ASSERT_TRUE(WaitFor([&] { return fake_.uninhibits.size() == 2; }));
    EXPECT_EQ(fake_.uninhibits, (std::vector<uint>{7001, 7002}));
}

// Covers a repeated Inhibit in both states, before the answer and after it, and a Release with
// nothing held both before and after the real one.
TEST_F(ScreenSaverInhibitorTest, RepeatedCallsHoldOneInhibition) {
    CScreenSaverInhibitor inhibitor;
    inhibitor.Release();  // nothing held: nothing sent
    inhibitor.Inhibit(L"first");
    inhibitor.Inhibit(L"second, before the answer");
    ASSERT_TRUE(WaitForCookie(inhibitor));
    inhibitor.Inhibit(L"third, after the answer");
    // The absence of a call cannot be waited for, so this gives a stray second request time to
    // arrive before the count is checked.
    Spin(200);
    EXPECT_EQ(fake_.inhibits.size(), 1u);
    inhibitor.Release();
    inhibitor.Release();
    Spin(200);
    EXPECT_EQ(fake_.uninhibits, std::vector<uint>{7001});
}

TEST_F(ScreenSaverInhibitorTest, DestructionReleases) {
    {
        CScreenSaverInhibitor inhibitor;
        inhibitor.Inhibit(L"Playing video");
        ASSERT_TRUE(WaitForCookie(inhibitor));
    }
    ASSERT_TRUE(WaitFor([&] { return !fake_.uninhibits.empty(); }));
    EXPECT_EQ(fake_.uninhibits, std::vector<uint>{7001});
}

TEST_F(ScreenSaverInhibitorTest, ReleaseWhileTheAnswerIsOnItsWayGivesTheCookieBackWhenItComes) {
    fake_.holdAnswers = true;
    CScreenSaverInhibitor inhibitor;
    inhibitor.Inhibit(L"Playing video");
    ASSERT_TRUE(WaitFor([&] { return fake_.inhibits.size() == 1; }));
    // The service has already assigned 7001 but the client does not know it yet, so this Release
    // has no cookie to send. It can only be remembered until the answer arrives.
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsRequested());
    fake_.AnswerHeld(*service_);
    ASSERT_TRUE(WaitFor([&] { return !fake_.uninhibits.empty(); }));
    EXPECT_EQ(fake_.uninhibits, std::vector<uint>{7001});
    EXPECT_FALSE(inhibitor.Cookie().has_value());
}

TEST_F(ScreenSaverInhibitorTest, InhibitAfterAPendingReleaseKeepsTheInhibition) {
    fake_.holdAnswers = true;
    CScreenSaverInhibitor inhibitor;
    inhibitor.Inhibit(L"Playing video");
    ASSERT_TRUE(WaitFor([&] { return fake_.inhibits.size() == 1; }));
    inhibitor.Release();
    // Takes back the pending release. The first request is still unanswered, so its cookie 7001 is
    // adopted and no second request goes out: one Inhibit and no UnInhibit in the end.
    inhibitor.Inhibit(L"Playing video");
    EXPECT_TRUE(inhibitor.IsRequested());
    fake_.AnswerHeld(*service_);
    ASSERT_TRUE(WaitForCookie(inhibitor));
    EXPECT_EQ(*inhibitor.Cookie(), 7001u);
    Spin(200);
    EXPECT_TRUE(fake_.uninhibits.empty());
    EXPECT_EQ(fake_.inhibits.size(), 1u);
}

TEST_F(ScreenSaverInhibitorTest, DestructionWhileTheAnswerIsOnItsWayStillReleases) {
    fake_.holdAnswers = true;
    {
        CScreenSaverInhibitor inhibitor;
        inhibitor.Inhibit(L"Playing video");
        ASSERT_TRUE(WaitFor([&] { return fake_.inhibits.size() == 1; }));
    }
    // The inhibitor is already gone when the answer arrives, so giving the cookie back must not
    // depend on the object still being alive.
    fake_.AnswerHeld(*service_);
    ASSERT_TRUE(WaitFor([&] { return !fake_.uninhibits.empty(); }));
    EXPECT_EQ(fake_.uninhibits, std::vector<uint>{7001});
}

// A bus without any screen saver service: the call fails, nothing is held, and a later try is
// just as quiet.
TEST(ScreenSaverInhibitorWithoutService, NothingIsHeld) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    CScreenSaverInhibitor inhibitor;
    inhibitor.Inhibit(L"Playing video");
    EXPECT_TRUE(inhibitor.IsRequested());
    // IsRequested is true straight after the call and falls back to false once the failure has
    // come in, which makes it the sign to wait for here.
    ASSERT_TRUE(WaitFor([&] { return !inhibitor.IsRequested(); }));
    EXPECT_FALSE(inhibitor.Cookie().has_value());
    inhibitor.Release();
    // A failed attempt must not block the next one, so the request is accepted again and fails in
    // the same way.
    inhibitor.Inhibit(L"again");
    EXPECT_TRUE(inhibitor.IsRequested());
    ASSERT_TRUE(WaitFor([&] { return !inhibitor.IsRequested(); }));
    EXPECT_FALSE(inhibitor.Cookie().has_value());
}

// Uses the fixture although the inhibitor never reaches it: with a working service on the session
// bus, the empty record at the end shows that the inhibitor does not fall back to that bus when
// given a dead connection.
TEST_F(ScreenSaverInhibitorTest, AnUnconnectedBusDoesNothing) {
    QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tvx-test-bus"), QStringLiteral("nowhere"));
    {
        // The inner scope makes the destructor run on the unconnected bus too, before the
        // connection's name is removed.
        CScreenSaverInhibitor inhibitor(nowhere);
        EXPECT_FALSE(inhibitor.HasBus());
        inhibitor.Inhibit(L"Playing video");
        EXPECT_FALSE(inhibitor.IsRequested());
        EXPECT_FALSE(inhibitor.Cookie().has_value());
        inhibitor.Release();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    Spin(100);
    EXPECT_TRUE(fake_.inhibits.empty());
}

// Run by a second test entry with DBUS_SESSION_BUS_ADDRESS pointing nowhere: the default
// constructor finds no session bus, and every call is harmless.
TEST(NoSessionBus, InhibitorDoesNothing) {
    // Stops the test when a session bus is reachable, since the checks below would then say
    // nothing about the case without one.
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
    CScreenSaverInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.HasBus());
    inhibitor.Inhibit(L"Playing video");
    inhibitor.Inhibit(L"Playing video");
    EXPECT_FALSE(inhibitor.IsRequested());
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Cookie().has_value());
}
