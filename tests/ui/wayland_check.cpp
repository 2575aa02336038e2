// The player as a native Wayland client (a headless Weston started by the test's launcher): Qt's
// Wayland platform is there, the window shows, full screen fills the output with the toolbar
// inside the full-screen window (a client cannot place a window of its own there), and stay on
// top, which Wayland does not offer, only says so in the log.
#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QTest>

#include "playback/clip_info.h"
#include "support/log_capture.h"
#include "support/main_wnd_fixture.h"
#include "ui/full_screen_toolbar.h"
#include "ui/main_commands.h"
#include "ui/main_menu.h"

namespace {

class WaylandWindow : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    }
};

TEST_F(WaylandWindow, RunsOnQtsWaylandPlatform) {
    EXPECT_TRUE(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        << QGuiApplication::platformName().toStdString();
    ASSERT_NE(wnd->windowHandle(), nullptr);
    EXPECT_TRUE(wnd->windowHandle()->isExposed());
}

TEST_F(WaylandWindow, FullScreenFillsTheOutputWithTheToolbarInside) {
    AddRows({Fixture("playback/long20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    wnd->EnterFullScreen();
    const QSize output = wnd->screen()->geometry().size();
    ASSERT_TRUE(SpinUntil([&] { return wnd->size() == output; }, 10000))
        << wnd->width() << "x" << wnd->height() << " on " << output.width() << "x" << output.height();
    EXPECT_TRUE(wnd->windowHandle()->windowStates() & Qt::WindowFullScreen);

    wnd->ShowFullScreenToolbar(true, 0);
    CFullScreenToolbar* toolbar = wnd->GetFullScreenToolbar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return toolbar->isVisible(); }));
    // Part of the full-screen window, along its bottom edge, across its width.
    EXPECT_FALSE(toolbar->isWindow());
    EXPECT_EQ(toolbar->parentWidget(), wnd.get());
    EXPECT_EQ(toolbar->geometry().bottom(), wnd->height() - 1);
    EXPECT_EQ(toolbar->width(), wnd->width());

    // Straight back, before the compositor has answered the first request.
    wnd->LeaveFullScreen();
    EXPECT_TRUE(SpinUntil([&] { return !(wnd->windowHandle()->windowStates() & Qt::WindowFullScreen); }, 10000))
        << "states " << int(wnd->windowHandle()->windowStates()) << " widget " << int(wnd->windowState());
    EXPECT_TRUE(SpinUntil([&] { return wnd->size() != output; }, 10000)) << wnd->width() << "x" << wnd->height();
}

TEST_F(WaylandWindow, StayOnTopIsKeptAsAChoiceAndLogged) {
    LogCapture log;
    wnd->OnCommand(menu_cmd::kStayOnTop);
    EXPECT_TRUE(wnd->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(log.Contains("Stay on top is not available on Wayland"));
    // Off again: nothing more to say.
    log.Clear();
    wnd->OnCommand(menu_cmd::kStayOnTop);
    EXPECT_FALSE(wnd->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(log.Contains("Stay on top"));
}

}  // namespace
