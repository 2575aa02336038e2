// "Stay on Top" on a real X server (Xvfb, started by the test's launcher): the main window asks for
// _NET_WM_STATE_ABOVE and back, and neither moves, resizes, re-maps nor activates itself.
//
// Nobody manages the windows on Xvfb, so this program plays the window manager's part just enough
// to see what the player asks of one: its own connection selects SubstructureRedirect on the root
// window, which routes every request a managed window makes (configure, map, the _NET_WM_STATE and
// _NET_ACTIVE_WINDOW client messages) to it instead of carrying it out. The windows are mapped
// before it starts listening.
#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "playback/clip_info.h"
#include "support/main_wnd_fixture.h"
#include "ui/main_commands.h"
#include "ui/main_menu.h"

namespace {

class WindowManagerStandIn {
public:
    bool Start() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t c = xcb_change_window_attributes_checked(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* e = xcb_request_check(conn_, c)) {
            std::free(e);  // another client manages the windows already
            return false;
        }
        netWmState_ = Atom("_NET_WM_STATE");
        above_ = Atom("_NET_WM_STATE_ABOVE");
        activeWindow_ = Atom("_NET_ACTIVE_WINDOW");
        return true;
    }
    ~WindowManagerStandIn() {
        if (conn_) xcb_disconnect(conn_);
    }

    // Reads what has arrived.
    void Drain() {
        xcb_flush(conn_);
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            switch (e->response_type & 0x7f) {
                case XCB_CONFIGURE_REQUEST: ++configureRequests; break;
                case XCB_MAP_REQUEST: ++mapRequests; break;
                case XCB_CLIENT_MESSAGE: {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    if (m->type == activeWindow_) ++activationRequests;
                    if (m->type == netWmState_ && (m->data.data32[1] == above_ || m->data.data32[2] == above_))
                        aboveRequests.push_back(static_cast<int>(m->data.data32[0]));  // 1 add, 0 remove
                    break;
                }
                default: break;
            }
            std::free(e);
        }
    }

    int configureRequests = 0;
    int mapRequests = 0;
    int activationRequests = 0;
    std::vector<int> aboveRequests;

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : 0;
        std::free(r);
        return atom;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmState_ = 0, above_ = 0, activeWindow_ = 0;
};

class StayOnTopX11 : public MainWndTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        setenv("QT_QPA_PLATFORM", "xcb", 1);  // before the application exists
        MainWndTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
};

TEST_F(StayOnTopX11, TwiceRestoresWithoutMovingOrActivating) {
    wnd->setGeometry(100, 80, 800, 450);
    ASSERT_TRUE(SpinUntil([&] { return wnd->windowHandle() && wnd->windowHandle()->isExposed(); }));
    // Another window has the focus, as when the user works elsewhere and pins the player.
    QWidget other;
    other.setGeometry(300, 300, 200, 120);
    other.show();
    ASSERT_TRUE(SpinUntil([&] { return other.windowHandle() && other.windowHandle()->isExposed(); }));
    other.activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return other.isActiveWindow(); }));
    SpinFor(100);

    WindowManagerStandIn wm;
    ASSERT_TRUE(wm.Start());
    const QRect geometry = wnd->geometry();
    const WId id = wnd->winId();

    wnd->OnCommand(menu_cmd::kStayOnTop);
    SpinFor(200);
    wm.Drain();
    EXPECT_TRUE(wnd->Commands().IsStayOnTop());
    EXPECT_TRUE(wnd->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(wm.aboveRequests, std::vector<int>{1});

    wnd->OnCommand(menu_cmd::kStayOnTop);
    SpinFor(200);
    wm.Drain();
    EXPECT_FALSE(wnd->Commands().IsStayOnTop());
    EXPECT_FALSE(wnd->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(wm.aboveRequests, (std::vector<int>{1, 0}));

    // Nothing else was asked of the window manager, and the window is the same one, where it was.
    EXPECT_EQ(wm.configureRequests, 0);
    EXPECT_EQ(wm.mapRequests, 0);
    EXPECT_EQ(wm.activationRequests, 0);
    EXPECT_EQ(wnd->winId(), id);
    EXPECT_EQ(wnd->geometry(), geometry);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_FALSE(wnd->isActiveWindow());
}

// Nobody manages the windows here, so nobody honours the full-screen state: the window must still
// cover its screen, and come back to where it was.
TEST_F(StayOnTopX11, FullScreenCoversTheScreenWithoutAWindowManager) {
    wnd->setGeometry(100, 80, 800, 450);
    ASSERT_TRUE(SpinUntil([&] { return wnd->windowHandle() && wnd->windowHandle()->isExposed(); }));
    ASSERT_TRUE(SpinUntil([&] { return wnd->geometry() == QRect(100, 80, 800, 450); }));
    const QRect screen = wnd->screen()->geometry();
    wnd->EnterFullScreen();
    EXPECT_TRUE(SpinUntil([&] { return wnd->geometry() == screen; }))
        << wnd->geometry().x() << "," << wnd->geometry().y() << " " << wnd->geometry().width() << "x"
        << wnd->geometry().height();
    wnd->LeaveFullScreen();
    EXPECT_TRUE(SpinUntil([&] { return wnd->geometry() == QRect(100, 80, 800, 450); }));
}

}  // namespace
