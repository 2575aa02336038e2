// The main window's size and place on a real X server (Xvfb at 1600x1000, started by the test's
// launcher): "fit_to_source" with a 1080p video keeps the whole window on the screen, and "Fixed"
// gives the size from before back; where the window was (place, size, the playlist panel, mute, the
// skin) comes back at the next start, on a screen that still exists.
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/window_state.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_check.h"
#include "skin/skin_screen.h"
#include "skin/skin_sizer.h"
#include "skin/skinning.h"
#include "support/main_wnd_fixture.h"
#include "ui/main_commands.h"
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
    // Closes the window as the close button does, then starts the window again as a new run of
    // the player would (a new control center and window; the skin of the last run forgotten).
    void CloseAndStartAgain() {
        wnd->CloseLikeCloseButton();
        ASSERT_TRUE(SpinUntil([&] { return !wnd->isVisible(); }));
        wnd.reset();
        center.reset();
        CSkinning::SetCurrentSkin(kDefaultSkinName);
        center = std::make_unique<CControlCenter>();
        wnd = std::make_unique<CMainWnd>(*center, app);
        ASSERT_TRUE(wnd->Initialize(nullptr));
        ASSERT_TRUE(Exposed());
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

TEST_F(WindowX11, WhereTheWindowWasComesBackAtTheNextStart) {
    const QRect placed(210, 130, 900, 560);
    wnd->setGeometry(placed);
    ASSERT_TRUE(Exposed());
    ASSERT_TRUE(SpinUntil([&] { return wnd->geometry() == placed; })) << Text(wnd->geometry());
    // The Ember skin (a skin change shows the playlist again), a wider playlist, then collapsed;
    // muted.
    const std::wstring ember = FromFsPath(std::string(TVX_SOURCE_DIR) + "/resources/skins/Ember/Ember.ini");
    ASSERT_TRUE(wnd->Commands().ChooseSkin(ember));
    wnd->Sizer().Notify(L"SkinSizerPosChanged", 900 - 240 - 3, 3);
    ASSERT_EQ(wnd->GetPlaylistWidth(), 240);
    wnd->Sizer().SetBoxChecked(true);
    wnd->Sizer().Notify(L"SkinSizerBoxChecked", 1, 0);
    center->GetController()->SetMute(true);
    const std::string settingsBefore = [] {
        std::ifstream in(ToFsPath(CAppIni::SettingsFilePath()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    CloseAndStartAgain();
    EXPECT_TRUE(SpinUntil([&] { return wnd->geometry() == placed; })) << Text(wnd->geometry());
    EXPECT_EQ(wnd->GetPlaylistWidth(), 240);
    EXPECT_TRUE(wnd->Sizer().IsBoxChecked()) << "the playlist stays collapsed";
    EXPECT_LE(wnd->Playlist().width(), 5);
    EXPECT_EQ(center->GetController()->GetMute(), 1);
    EXPECT_TRUE(wnd->Mute().IsChecked());
    EXPECT_EQ(CSkinning::CurrentSkin(), ember);
    // Kept beside the settings, not in them: the settings file is as it was.
    std::ifstream in(ToFsPath(CAppIni::SettingsFilePath()), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), settingsBefore);

    // Shown again, unmuted, the built-in skin, moved: that is what the next start finds.
    wnd->Sizer().SetBoxChecked(false);
    wnd->Sizer().Notify(L"SkinSizerBoxChecked", 0, 0);
    center->GetController()->SetMute(false);
    wnd->OnCommand(menu_cmd::kDefaultSkin);
    const QRect moved(40, 60, 1000, 620);
    wnd->setGeometry(moved);
    ASSERT_TRUE(SpinUntil([&] { return wnd->geometry() == moved; })) << Text(wnd->geometry());
    CloseAndStartAgain();
    EXPECT_TRUE(SpinUntil([&] { return wnd->geometry() == moved; })) << Text(wnd->geometry());
    EXPECT_FALSE(wnd->Sizer().IsBoxChecked());
    EXPECT_EQ(wnd->Playlist().width(), 240 - 5);
    EXPECT_EQ(center->GetController()->GetMute(), 0);
    EXPECT_EQ(CSkinning::CurrentSkin(), kDefaultSkinName);
}

TEST_F(WindowX11, WindowLastSeenOnAScreenThatIsGoneOpensCentredOnThePrimary) {
    // As if the window was closed on a second screen to the right, unplugged since.
    WindowState gone;
    gone.x = 1900;
    gone.y = 100;
    gone.width = 800;
    gone.height = 500;
    gone.playlistWidth = 200;
    ASSERT_TRUE(SaveWindowState(gone));
    wnd.reset();
    center.reset();
    center = std::make_unique<CControlCenter>();
    wnd = std::make_unique<CMainWnd>(*center, app);
    ASSERT_TRUE(wnd->Initialize(nullptr));
    ASSERT_TRUE(Exposed());
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(SpinUntil([&] { return wnd->size() == QSize(800, 500) && wnd->geometry().center() == primary.center(); }))
        << Text(wnd->geometry());
    EXPECT_EQ(wnd->GetPlaylistWidth(), 200);
}

}  // namespace
