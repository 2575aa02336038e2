// The main window's size and place on a real X server (Xvfb at 1600x1000, started by the test's
// launcher): "fit_to_source" with a 1080p video keeps the whole window on the screen, and "Fixed"
// gives the size from before back.
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "skin/skin_screen.h"
#include "support/main_wnd_fixture.h"
#include "ui/main_menu.h"

namespace {

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class WindowX11 : public MainWndTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        setenv("QT_QPA_PLATFORM", "xcb", 1);  // before the application exists
        MainWndTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    bool Exposed() {
        return SpinUntil([&] { return wnd->windowHandle() && wnd->windowHandle()->isExposed(); });
    }
};

TEST_F(WindowX11, FitToSourceStaysOnTheScreenAndFixedRestoresTheSize) {
    const QRect available = wnd->screen()->availableGeometry();
    ASSERT_EQ(wnd->screen()->geometry().size(), QSize(1600, 1000)) << "the launcher's screen";
    const QRect before(300, 200, 800, 500);
    wnd->setGeometry(before);
    ASSERT_TRUE(Exposed());
    ASSERT_TRUE(SpinUntil([&] { return wnd->geometry() == before; })) << Text(wnd->geometry());

    wnd->OnCommand(menu_cmd::kWindowSizeFitToSource);
    AddRows({Fixture("window/hd1080.mkv")});
    ASSERT_TRUE(PlayRow(0));
    // The window settles inside the screen's available area, as large as it can be there.
    EXPECT_TRUE(SpinUntil([&] { return available.contains(wnd->geometry()) && wnd->width() == available.width(); }))
        << Text(wnd->geometry()) << " on " << Text(available);
    // The video area keeps the picture's 16:9.
    const QSize video = wnd->Screen().size();
    EXPECT_NEAR(double(video.width()) / video.height(), 1920.0 / 1080.0, 0.01)
        << video.width() << "x" << video.height();
    EXPECT_LT(video.width(), 1920);

    wnd->OnCommand(menu_cmd::kWindowSizeFixed);
    EXPECT_TRUE(SpinUntil([&] { return wnd->size() == before.size(); })) << Text(wnd->geometry());
    EXPECT_TRUE(available.contains(wnd->geometry())) << Text(wnd->geometry());
    // A second "Fixed" has nothing left to restore and leaves the window alone.
    wnd->resize(900, 560);
    ASSERT_TRUE(SpinUntil([&] { return wnd->size() == QSize(900, 560); }));
    wnd->OnCommand(menu_cmd::kWindowSizeFixed);
    SpinFor(150);
    EXPECT_EQ(wnd->size(), QSize(900, 560));
}

}  // namespace
