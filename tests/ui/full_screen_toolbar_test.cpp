// The full-screen toolbar under offscreen Qt on a 1920 x 1080 screen: where it sits, how a skin
// shapes it, how it mirrors and drives playback, how the main window shows and hides it, and that
// it never takes the keyboard from the main window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "playback/clip_info.h"
#include "skin/mem_dc.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_button.h"
#include "skin/skin_button_play.h"
#include "skin/skin_check.h"
#include "skin/skin_screen.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "skin/skinning.h"
#include "support/main_wnd_fixture.h"
#include "ui/full_screen_toolbar.h"
#include "ui/main_commands.h"
#include "ui/playlist_dialogs.h"

namespace {

// Before the application exists: the offscreen platform with a primary screen of 1920 x 1080 and a
// second one of 1024 x 768 placed above it (the harness asks for the plain offscreen platform; this
// only describes its screens).
class ScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform && std::string(platform) != "offscreen") return;
        const std::string path = std::string(TVX_TEST_HOME) + "/tmp/offscreen-screens.json";
        std::ofstream(path) << R"({"windowFrameMargins": false, "screens": [{"name": "Screen1", "x": 0, "y": 0,)"
                               R"( "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBpi": 96, "dpr": 1},)"
                               R"( {"name": "Screen2", "x": 0, "y": -768, "width": 1024, "height": 768,)"
                               R"( "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})";
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const kScreen = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);

const std::wstring& Status(CControlCenter& c) { return c.GetController()->GetEngine().GetStatus(); }

// A main window whose main menu only records where it was asked to open (and may run a test's
// action inside, as a menu command would).
class CMenuSpyWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    std::vector<QPoint> menuAt;
    std::function<void()> onMenu;

protected:
    void ShowMainMenu(const QPoint& globalPos) override {
        menuAt.push_back(globalPos);
        if (onMenu) onMenu();
    }
};

class ToolbarTest : public MainWndTest {
protected:
    std::unique_ptr<CMainWnd> MakeWindow(CControlCenter& c, ISubject& a) override {
        auto w = std::make_unique<CMenuSpyWnd>(c, a);
        spy = w.get();
        return w;
    }
    void TearDown() override {
        CSkinning::SetCurrentSkin(kDefaultSkinName);
        MainWndTest::TearDown();
    }

    // A mouse move over the main window (over the video in full screen), delivered as the window
    // system delivers it: to whichever widget is under the pointer.
    void MoveOverWindow(QPoint local) { QTest::mouseMove(wnd.get(), local); }
    // Full screen, then a mouse move: the main window shows its toolbar.
    CFullScreenToolbar& ShowToolbar() {
        wnd->EnterFullScreen();
        MoveOverWindow(QPoint(300, 200));
        MoveOverWindow(QPoint(310, 205));
        CFullScreenToolbar* toolbar = wnd->GetFullScreenToolbar();
        EXPECT_TRUE(toolbar && toolbar->IsWindowCreated());
        return *toolbar;
    }
    bool ToolbarShown() const { return wnd->GetFullScreenToolbar() && wnd->GetFullScreenToolbar()->IsWindowCreated(); }

    CMenuSpyWnd* spy = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Place and look

TEST(ToolbarRect, IsTheBottomFortyPixelsOfTheScreen) {
    const struct {
        QRect screen;
        QRect expected;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), QRect(QPoint(0, 1040), QPoint(1919, 1079))},
        {QRect(1920, 0, 1280, 1024), QRect(1920, 984, 1280, 40)},  // a second screen to the right
        {QRect(0, -768, 1024, 768), QRect(0, -40, 1024, 40)},      // one above the primary
    };
    for (const auto& c : cases) EXPECT_EQ(CFullScreenToolbar::ToolbarRect(c.screen), c.expected) << c.screen.x();
}

TEST_F(ToolbarTest, BuiltInSkinAlongTheBottomOfTheScreen) {
    ASSERT_EQ(wnd->screen()->geometry(), QRect(0, 0, 1920, 1080)) << "the test's screen configuration was not used";
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_TRUE(SpinUntil([&] { return toolbar.isVisible(); }));
    EXPECT_EQ(toolbar.geometry(), QRect(QPoint(0, 1040), QPoint(1919, 1079)));

    // Its own stay-on-top tool window over the main window, never activated.
    const Qt::WindowFlags flags = toolbar.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    for (Qt::WindowType f : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(f)) << std::hex << f;
    EXPECT_TRUE(toolbar.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(toolbar.testAttribute(Qt::WA_AlwaysShowToolTips));
    EXPECT_EQ(toolbar.parentWidget(), wnd.get());

    // Background 132 and the built-in control list.
    ASSERT_NE(toolbar.Background(), nullptr);
    EXPECT_EQ(toolbar.Background()->Size(), QSize(8, 40));
    const std::vector<CSkinCtrl*> order = {toolbar.PlayPause(),   toolbar.StopButton(), toolbar.OpenButton(),
                                           toolbar.Mute(),        toolbar.PrevButton(), toolbar.NextButton(),
                                           toolbar.PositionBar(), toolbar.VolumeBar(),  toolbar.ProgressString()};
    EXPECT_EQ(toolbar.Controls(), order);

    // Built-in places, resolved in the 1920 x 40 strip; tooltips.
    const struct {
        CSkinCtrl* control;
        QRect place;
        const wchar_t* tooltip;
    } controls[] = {
        {toolbar.StopButton(), QRect(43, 16, 20, 20), L"Stop"},
        {toolbar.OpenButton(), QRect(19, 16, 20, 20), L"Open Files"},
        {toolbar.Mute(), QRect(182, 16, 20, 20), L"Mute"},
        {toolbar.PrevButton(), QRect(67, 16, 36, 20), L"Previous File"},
        {toolbar.PlayPause(), QRect(103, 16, 36, 20), L"Play"},
        {toolbar.NextButton(), QRect(142, 16, 36, 20), L"Next File"},
        {toolbar.PositionBar(), QRect(1, 0, 1918, 12), L""},
        {toolbar.VolumeBar(), QRect(206, 20, 50, 12), L"Volume"},
        {toolbar.ProgressString(), QRect(300, 16, 120, 19), L""},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.place) << ToAnsiCopy(c.tooltip);
        EXPECT_EQ(c.control->GetTooltip(), c.tooltip);
        EXPECT_TRUE(c.control->isVisible()) << ToAnsiCopy(c.tooltip);
    }
    // Nothing loaded: stopped look, no seeking, the volume of the controller.
    EXPECT_EQ(toolbar.PlayPause()->GetPlayState(), 0);
    EXPECT_FALSE(toolbar.PositionBar()->isEnabled());
    EXPECT_EQ(toolbar.VolumeBar()->GetMaximum(), 100);
    EXPECT_EQ(toolbar.VolumeBar()->GetPosition(), 80);
    EXPECT_EQ(toolbar.ProgressString()->GetText(), L"00:00/00:00");
    EXPECT_TRUE(toolbar.ProgressString()->IsShown());
    EXPECT_FALSE(toolbar.ProgressString()->isEnabled());
}

TEST_F(ToolbarTest, NeverTakesTheKeyboardFromTheMainWindow) {
    wnd->activateWindow();
    wnd->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == wnd.get() && wnd->hasFocus(); }));
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_TRUE(SpinUntil([&] { return toolbar.isVisible(); }));
    // Clicks on its controls and on the strip itself leave the keyboard where it was.
    QTest::mouseClick(toolbar.StopButton(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(toolbar.VolumeBar(), Qt::LeftButton, {}, QPoint(30, 6));
    QTest::mouseClick(&toolbar, Qt::LeftButton, {}, QPoint(1000, 30));
    SpinFor(200);
    EXPECT_EQ(QApplication::activeWindow(), wnd.get());
    EXPECT_EQ(QApplication::focusWidget(), wnd.get());
    EXPECT_TRUE(wnd->hasFocus());
    // And a key still reaches the main window: Escape leaves full screen (and the toolbar goes).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(wnd->IsFullScreen());
    EXPECT_FALSE(ToolbarShown());
}

// A skin folder of the test: its description and BMP images of plain colours.
struct SkinFiles {
    std::wstring folder;
    std::wstring description;
};

void WriteBmp(const std::wstring& path, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdWString(path), "BMP"));
}

SkinFiles MakeSkin(const std::string& name, const std::string& ini) {
    SkinFiles skin;
    skin.folder = FromFsPath(std::string(TVX_TEST_HOME) + "/tmp/skins/" + name + "/");
    QDir().mkpath(QString::fromStdWString(skin.folder));
    skin.description = skin.folder + L"skin.ini";
    std::ofstream(ToFsPath(skin.description)) << ini;
    WriteBmp(skin.folder + L"strip.bmp", QSize(16, 40), QColor(200, 40, 40));
    WriteBmp(skin.folder + L"stop.bmp", QSize(96, 24), QColor(40, 200, 40));
    return skin;
}

struct SkinCase {
    const char* name;
    std::string ini;  // empty: the description file does not exist
    QSize background;  // 16 x 40: "strip.bmp"; 8 x 40: the built-in strip; empty: no background image
    QRect stop;       // where the stop button lands
    QSize stopImage;  // its image's size
};

class ToolbarSkins : public ToolbarTest, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(ToolbarSkins, SectionsShapeTheStrip) {
    const SkinCase& c = GetParam();
    SkinFiles skin = MakeSkin(c.name, c.ini);
    if (c.ini.empty()) ::unlink(ToFsPath(skin.description).c_str());
    // The toolbar applies the skin the main window has read (one that cannot be read leaves the
    // skin in use, the built-in one here).
    EXPECT_EQ(wnd->LoadSkin(skin.description), !c.ini.empty());
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_TRUE(SpinUntil([&] { return toolbar.isVisible(); }));

    EXPECT_EQ(toolbar.Background() != nullptr, !c.background.isEmpty());
    if (toolbar.Background()) {
        EXPECT_EQ(toolbar.Background()->Size(), c.background);
    }
    EXPECT_EQ(toolbar.StopButton()->geometry(), c.stop);
    ASSERT_NE(toolbar.StopButton()->GetImage(), nullptr);
    EXPECT_EQ(toolbar.StopButton()->GetImage()->Size(), c.stopImage);
    // Controls without a section keep their built-in place and images.
    EXPECT_EQ(toolbar.OpenButton()->geometry(), QRect(19, 16, 20, 20));
    ASSERT_NE(toolbar.OpenButton()->GetImage(), nullptr);
    EXPECT_EQ(toolbar.OpenButton()->GetImage()->Size(), QSize(80, 20));
    EXPECT_EQ(toolbar.PositionBar()->geometry(), QRect(1, 0, 1918, 12));
    // Every control is in the list, in the order the sections are applied.
    // (The built-in skin lists them in its own order.)
    const std::vector<CSkinCtrl*> order = {toolbar.StopButton(),  toolbar.OpenButton(), toolbar.Mute(),
                                           toolbar.PrevButton(),  toolbar.PlayPause(),  toolbar.NextButton(),
                                           toolbar.PositionBar(), toolbar.VolumeBar(),  toolbar.ProgressString()};
    const std::vector<CSkinCtrl*> builtInOrder = {
        toolbar.PlayPause(),   toolbar.StopButton(), toolbar.OpenButton(),
        toolbar.Mute(),        toolbar.PrevButton(), toolbar.NextButton(),
        toolbar.PositionBar(), toolbar.VolumeBar(),  toolbar.ProgressString()};
    EXPECT_EQ(toolbar.Controls(), c.background == QSize(8, 40) ? builtInOrder : order);
    // The strip shows the background (red) where no control covers it, else black.
    const QImage shown = toolbar.grab().toImage();
    if (c.background != QSize(8, 40))
        EXPECT_EQ(QColor(shown.pixel(1000, 30)), c.background.isEmpty() ? QColor(Qt::black) : QColor(200, 40, 40));
    // Reading the skin never makes a description that was not there.
    EXPECT_EQ(CFilePath(skin.description).Exists(), !c.ini.empty());
}

const SkinCase kSkinCases[] = {
    {"WithWindowSection", "[fullscreen_window]\nimage=strip.bmp\n[fullscreen_stop]\nimage=stop.bmp\nleft=500\ntop=4\n",
     QSize(16, 40), QRect(500, 4, 24, 24), QSize(96, 24)},
    {"WithoutWindowSection", "[fullscreen_stop]\nimage=stop.bmp\nleft=-60\ntop=8\n", QSize(), QRect(1860, 8, 24, 24),
     QSize(96, 24)},
    {"WindowSectionOnly", "[window]\nimage=strip.bmp\n[fullscreen_window]\nimage=strip.bmp\n", QSize(16, 40),
     QRect(43, 16, 20, 20), QSize(80, 20)},
    {"MissingDescription", "", QSize(8, 40), QRect(43, 16, 20, 20), QSize(80, 20)},
};

INSTANTIATE_TEST_SUITE_P(Table, ToolbarSkins, ::testing::ValuesIn(kSkinCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarTest, EmberSkinPlacesItsOwnControls) {
    const std::wstring ember = FromFsPath(std::string(TVX_SOURCE_DIR) + "/resources/skins/Ember/Ember.ini");
    ASSERT_TRUE(wnd->LoadSkin(ember));
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_NE(toolbar.Background(), nullptr);
    EXPECT_FALSE(toolbar.Background()->IsEmpty());
    EXPECT_EQ(toolbar.OpenButton()->geometry().topLeft(), QPoint(12, 8));
    EXPECT_EQ(toolbar.PositionBar()->geometry(), QRect(296, 15, 1920 - 170 - 296, toolbar.PositionBar()->height()));
    EXPECT_EQ(toolbar.ProgressString()->geometry(), QRect(1760, 10, 150, 20));
    EXPECT_EQ(toolbar.ProgressString()->GetFontHeight(), 13);
    // Ember's strip (its background image) shows where no control covers it.
    const QImage shown = toolbar.grab().toImage();
    const QImage& strip = toolbar.Background()->Image();
    EXPECT_EQ(shown.pixel(1700, 38), strip.pixel(1700 % strip.width(), 38));
    if (const char* dir = std::getenv("TVX_TOOLBAR_SHOT_DIR")) {
        toolbar.resize(900, 40);
        for (const int ratio : {1, 2}) {
            QImage image(toolbar.size() * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            toolbar.render(&image);
            image.save(QString("%1/fullscreen-toolbar-Ember-%2x.png").arg(dir).arg(ratio));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mirroring the player

TEST_F(ToolbarTest, ShownWhilePausedShowsThePlayLook) {
    AddRows({Fixture("playback/long20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    center->GetController()->SetPosition(5);
    ASSERT_TRUE(SpinUntil([&] { return center->GetController()->GetPosition() >= 5; }));
    center->Play();  // pause
    ASSERT_TRUE(SpinUntil([&] { return Status(*center) == L"Paused"; }));

    CFullScreenToolbar& toolbar = ShowToolbar();
    EXPECT_EQ(toolbar.PlayPause()->GetPlayState(), 1);
    EXPECT_FALSE(toolbar.PlayPause()->IsChecked());
    EXPECT_EQ(toolbar.PlayPause()->GetTooltip(), L"Play");
    EXPECT_TRUE(toolbar.PositionBar()->isEnabled());
    EXPECT_EQ(toolbar.PositionBar()->GetMaximum(), 20);
    EXPECT_GE(toolbar.PositionBar()->GetPosition(), 5);
    EXPECT_EQ(toolbar.ProgressString()->GetText().substr(0, 5),
              L"00:0" + std::to_wstring(toolbar.PositionBar()->GetPosition()));

    // Shown again while playing: the pause look.
    wnd->LeaveFullScreen();
    center->Play();
    ASSERT_TRUE(SpinUntil([&] { return Status(*center) == L"Playing"; }));
    CFullScreenToolbar& again = ShowToolbar();
    EXPECT_EQ(again.PlayPause()->GetPlayState(), 2);
    EXPECT_TRUE(again.PlayPause()->IsChecked());
    EXPECT_EQ(again.PlayPause()->GetTooltip(), L"Pause");
}

// One event (on the control center or the controller) and what the toolbar shows afterwards.
struct MirrorCase {
    const char* name;
    std::function<void(CControlCenter&, CClipInfo*)> raise;
    std::function<void(CFullScreenToolbar&, CControlCenter&)> expect;
};

class ToolbarMirrors : public ToolbarTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(ToolbarMirrors, Event) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    // From a loaded, playing 90-second item at 00:30.
    CClipInfo* clip = MakeClip(640, 360, 90, L"Made up");
    center->GetController()->RaiseLoaded(*clip);
    center->GetController()->RaiseState(MediaState::Playing);
    center->GetController()->RaisePosition({30 * UNITS, 90 * UNITS});
    ASSERT_EQ(toolbar.PlayPause()->GetPlayState(), 2);
    GetParam().raise(*center, clip);
    GetParam().expect(toolbar, *center);
}

void ExpectReset(CFullScreenToolbar& t) {
    EXPECT_EQ(t.PlayPause()->GetPlayState(), 0);
    EXPECT_EQ(t.PlayPause()->GetTooltip(), L"Play");
    EXPECT_FALSE(t.PositionBar()->isEnabled());
    EXPECT_EQ(t.PositionBar()->GetPosition(), 0);
}

CClipInfo* OtherClip() {
    static CClipInfo other(L"/media/other.mkv");
    other.duration = 125;
    return &other;
}

const MirrorCase kMirrorCases[] = {
    {"LoadedItemRestartsTheBar",
     [](CControlCenter& c, CClipInfo*) { c.GetController()->RaiseLoaded(*OtherClip()); },
     [](CFullScreenToolbar& t, CControlCenter& c) {
         EXPECT_EQ(t.PlayPause()->GetPlayState(), 0);
         EXPECT_EQ(t.PlayPause()->GetTooltip(), L"Play");
         EXPECT_TRUE(t.PositionBar()->isEnabled());
         EXPECT_EQ(t.PositionBar()->GetMaximum(), 125);
         EXPECT_EQ(t.PositionBar()->GetPosition(), 0);
         EXPECT_EQ(t.VolumeBar()->GetPosition(), c.GetController()->GetVolume());
         EXPECT_EQ(t.ProgressString()->GetText(), L"00:00/02:05");
         EXPECT_TRUE(t.ProgressString()->IsShown());
     }},
    {"LoadingLeavesTheControlsAsTheyAre",
     [](CControlCenter& c, CClipInfo*) { c.GetController()->RaiseState(MediaState::Loading); },
     [](CFullScreenToolbar& t, CControlCenter&) {
         EXPECT_EQ(t.PlayPause()->GetPlayState(), 2);
         EXPECT_TRUE(t.PositionBar()->isEnabled());
         EXPECT_EQ(t.PositionBar()->GetMaximum(), 90);
         EXPECT_EQ(t.PositionBar()->GetPosition(), 30);
         EXPECT_EQ(t.ProgressString()->GetText(), L"00:30/01:30");
     }},
    {"PlayingShowsThePauseLook",
     [](CControlCenter& c, CClipInfo*) {
         c.GetController()->RaiseState(MediaState::Paused);
         c.GetController()->RaiseState(MediaState::Playing);
     },
     [](CFullScreenToolbar& t, CControlCenter&) {
         EXPECT_EQ(t.PlayPause()->GetPlayState(), 2);
         EXPECT_TRUE(t.PlayPause()->IsChecked());
         EXPECT_EQ(t.PlayPause()->GetTooltip(), L"Pause");
     }},
    {"PausedShowsThePlayLook", [](CControlCenter& c, CClipInfo*) { c.GetController()->RaiseState(MediaState::Paused); },
     [](CFullScreenToolbar& t, CControlCenter&) {
         EXPECT_EQ(t.PlayPause()->GetPlayState(), 1);
         EXPECT_FALSE(t.PlayPause()->IsChecked());
         EXPECT_EQ(t.PlayPause()->GetTooltip(), L"Play");
     }},
    {"StoppedResetsAndHidesTheProgress", [](CControlCenter& c, CClipInfo*) { c.GetController()->RaiseState(MediaState::Stopped); },
     [](CFullScreenToolbar& t, CControlCenter&) {
         ExpectReset(t);
         EXPECT_FALSE(t.ProgressString()->IsShown());
     }},
    {"CompletedResets", [](CControlCenter& c, CClipInfo*) { WithoutPlaylistLogic(c).RaiseState(MediaState::Completed); },
     [](CFullScreenToolbar& t, CControlCenter&) {
         ExpectReset(t);
         EXPECT_TRUE(t.ProgressString()->IsShown());
     }},
    {"AbortedResets", [](CControlCenter& c, CClipInfo*) { WithoutPlaylistLogic(c).RaiseState(MediaState::Aborted); },
     [](CFullScreenToolbar& t, CControlCenter&) { ExpectReset(t); }},
    {"LoadFailedResets",
     [](CControlCenter& c, CClipInfo* clip) { WithoutPlaylistLogic(c).RaiseState(MediaState::LoadFailed, clip); },
     [](CFullScreenToolbar& t, CControlCenter&) { ExpectReset(t); }},
    {"PositionMovesTheBarAndTheText", [](CControlCenter& c, CClipInfo*) { c.GetController()->RaisePosition({75 * UNITS, 100 * UNITS}); },
     [](CFullScreenToolbar& t, CControlCenter&) {
         EXPECT_EQ(t.PositionBar()->GetMaximum(), 100);
         EXPECT_EQ(t.PositionBar()->GetPosition(), 75);
         EXPECT_EQ(t.ProgressString()->GetText(), L"01:15/01:40");
     }},
    {"PositionPastAnHourShowsHours",
     [](CControlCenter& c, CClipInfo*) { c.GetController()->RaisePosition({3725 * UNITS, 7200 * UNITS}); },
     [](CFullScreenToolbar& t, CControlCenter&) { EXPECT_EQ(t.ProgressString()->GetText(), L"01:02:05/02:00:00"); }},
    {"VolumeMovesTheVolumeBar",
     [](CControlCenter& c, CClipInfo*) { c.GetController()->Notify(L"VolumeChanged", 35, 0); },
     [](CFullScreenToolbar& t, CControlCenter&) { EXPECT_EQ(t.VolumeBar()->GetPosition(), 35); }},
    {"MuteChecksTheMuteButton", [](CControlCenter& c, CClipInfo*) { c.GetController()->Notify(L"MuteChanged", 1, 0); },
     [](CFullScreenToolbar& t, CControlCenter&) { EXPECT_TRUE(t.Mute()->IsChecked()); }},
    {"UnmuteUnchecksIt",
     [](CControlCenter& c, CClipInfo*) {
         c.GetController()->Notify(L"MuteChanged", 1, 0);
         c.GetController()->Notify(L"MuteChanged", 0, 0);
     },
     [](CFullScreenToolbar& t, CControlCenter&) { EXPECT_FALSE(t.Mute()->IsChecked()); }},
};

INSTANTIATE_TEST_SUITE_P(Table, ToolbarMirrors, ::testing::ValuesIn(kMirrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarTest, HoveredTimeStaysForThreeSeconds) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    CClipInfo* clip = MakeClip(640, 360, 90, L"Made up");
    center->GetController()->RaiseLoaded(*clip);
    toolbar.PositionBar()->Notify(L"SliderPosHovered", 45, 0);
    const std::wstring hovered =
        L"00:45/" + CMiscFunc::FormatClock(static_cast<int>(center->GetController()->GetDuration()));
    EXPECT_EQ(toolbar.ProgressString()->GetText(), hovered);
    EXPECT_TRUE(toolbar.IsHoverDisplay());
    EXPECT_TRUE(toolbar.IsHoverTimerRunning());
    // Position events move the bar but leave the hovered time on display...
    center->GetController()->RaisePosition({31 * UNITS, 90 * UNITS});
    EXPECT_EQ(toolbar.PositionBar()->GetPosition(), 31);
    EXPECT_EQ(toolbar.ProgressString()->GetText(), hovered);
    // ... until timer 3 ends it (the real timer, 3000 ms; the pointer rests on the strip so the
    // main window's idle check keeps it meanwhile).
    QCursor::setPos(toolbar.geometry().center());
    EXPECT_TRUE(SpinUntil([&] { return !toolbar.IsHoverDisplay(); }));
    EXPECT_FALSE(toolbar.IsHoverTimerRunning());
    center->GetController()->RaisePosition({32 * UNITS, 90 * UNITS});
    EXPECT_EQ(toolbar.ProgressString()->GetText(), L"00:32/01:30");
}

TEST_F(ToolbarTest, DestroyedWindowLeavesEverySubjectAndIgnoresEvents) {
    CControlCenter& c = *center;
    const std::size_t centerBefore = c.SubscriptionCount();
    const std::size_t controllerBefore = c.GetController()->SubscriptionCount();
    CFullScreenToolbar& toolbar = ShowToolbar();
    EXPECT_EQ(c.SubscriptionCount(), centerBefore) << "the media notifications come from the controller";
    EXPECT_EQ(c.GetController()->SubscriptionCount(), controllerBefore + 2);
    EXPECT_EQ(toolbar.StopButton()->SubscriptionCount(), 1u);
    toolbar.PositionBar()->Notify(L"SliderPosHovered", 4, 0);

    wnd->LeaveFullScreen();
    EXPECT_FALSE(toolbar.IsWindowCreated());
    EXPECT_FALSE(toolbar.isVisible());
    EXPECT_EQ(c.SubscriptionCount(), centerBefore);
    EXPECT_EQ(c.GetController()->SubscriptionCount(), controllerBefore);
    EXPECT_FALSE(toolbar.IsHoverDisplay());
    EXPECT_FALSE(toolbar.IsHoverTimerRunning());
    EXPECT_EQ(toolbar.PlayPause(), nullptr);
    // Every event after the destruction reaches nobody of the toolbar (an address sanitizer run
    // would report a touch of the retired controls).
    CClipInfo* clip = MakeClip(640, 360, 90, L"Made up");
    CPlaybackController& controller = WithoutPlaylistLogic(c);
    controller.RaiseLoaded(*clip);
    for (MediaState state : {MediaState::Loading, MediaState::Playing, MediaState::Paused, MediaState::Stopped,
                             MediaState::Completed, MediaState::Aborted, MediaState::LoadFailed})
        controller.RaiseState(state, clip);
    c.GetController()->RaisePosition({10 * UNITS, 90 * UNITS});
    c.GetController()->Notify(L"VolumeChanged", 20, 0);
    c.GetController()->Notify(L"MuteChanged", 1, 0);
    EXPECT_FALSE(toolbar.IsWindowCreated());
    // The retired controls go from the event loop.
    EXPECT_TRUE(SpinUntil([&] { return toolbar.RetiredControlCount() == 0; }));
}

TEST_F(ToolbarTest, DestroyedAndRebuiltInsideItsOwnRightClick) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    CSkinCtrl* oldStop = toolbar.StopButton();
    std::size_t retiredInside = 0;
    // A command of the menu leaves full screen and the pointer brings it back, all before the
    // right click's delivery has finished.
    spy->onMenu = [&] {
        wnd->LeaveFullScreen();
        ShowToolbar();
        retiredInside = toolbar.RetiredControlCount();
    };
    QTest::mouseClick(&toolbar, Qt::RightButton, {}, QPoint(1500, 30));
    EXPECT_EQ(retiredInside, 9u);  // kept while the handler ran
    EXPECT_TRUE(toolbar.IsWindowCreated());
    EXPECT_NE(toolbar.StopButton(), oldStop);
    EXPECT_TRUE(SpinUntil([&] { return toolbar.RetiredControlCount() == 0; }));
    // The rebuilt strip works.
    QTest::mouseClick(toolbar.Mute(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(center->GetController()->GetMute(), 1);
    EXPECT_TRUE(toolbar.Mute()->IsChecked());
}

TEST_F(ToolbarTest, RightClickOpensTheMainMenuWhereClicked) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_TRUE(SpinUntil([&] { return toolbar.isVisible(); }));
    QTest::mouseClick(&toolbar, Qt::RightButton, {}, QPoint(1000, 30));
    // On a control the click goes on to the strip.
    QTest::mouseClick(toolbar.StopButton(), Qt::RightButton, {}, QPoint(5, 6));
    // A left click is no menu.
    QTest::mouseClick(&toolbar, Qt::LeftButton, {}, QPoint(1200, 30));
    EXPECT_EQ(spy->menuAt, (std::vector<QPoint>{QPoint(1000, 1070), QPoint(48, 1062)}));
}

// ---------------------------------------------------------------------------------------------
// Driving the player

struct DriveCase {
    const char* name;
    std::function<void(CFullScreenToolbar&)> act;
    std::function<bool(CControlCenter&, CFullScreenToolbar&)> holds;
};

class ToolbarDrives : public ToolbarTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(ToolbarDrives, Player) {
    AddRows({Fixture("playback/long20.mkv"), Fixture("playlist/short_c.mp4"), Fixture("playback/video_only20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_TRUE(SpinUntil([&] { return toolbar.isVisible() && toolbar.PositionBar()->isEnabled(); }));
    GetParam().act(toolbar);
    EXPECT_TRUE(SpinUntil([&] { return GetParam().holds(*center, toolbar); })) << GetParam().name;
}

void Click(QWidget* control, QPoint at = QPoint(10, 10)) { QTest::mouseClick(control, Qt::LeftButton, {}, at); }

const DriveCase kDriveCases[] = {
    {"PlayPausePauses", [](CFullScreenToolbar& t) { Click(t.PlayPause()); },
     [](CControlCenter& c, CFullScreenToolbar& t) {
         return Status(c) == L"Paused" && t.PlayPause()->GetPlayState() == 1;
     }},
    {"PlayPauseTwiceResumes",
     [](CFullScreenToolbar& t) {
         Click(t.PlayPause());
         Click(t.PlayPause());
     },
     [](CControlCenter& c, CFullScreenToolbar& t) {
         return Status(c) == L"Playing" && t.PlayPause()->GetPlayState() == 2;
     }},
    {"StopStops", [](CFullScreenToolbar& t) { Click(t.StopButton()); },
     [](CControlCenter& c, CFullScreenToolbar& t) {
         return Status(c) == L"Stopped" && !t.ProgressString()->IsShown();
     }},
    {"NextPlaysTheNextRow", [](CFullScreenToolbar& t) { Click(t.NextButton()); },
     [](CControlCenter& c, CFullScreenToolbar&) {
         return c.GetOperator()->GetAdapter()->GetActive() == 1 && Status(c) == L"Playing";
     }},
    {"PrevPlaysThePreviousRow", [](CFullScreenToolbar& t) { Click(t.PrevButton()); },
     [](CControlCenter& c, CFullScreenToolbar&) {
         return c.GetOperator()->GetAdapter()->GetActive() == 2 && Status(c) == L"Playing";
     }},
    {"MuteMutes", [](CFullScreenToolbar& t) { Click(t.Mute()); },
     [](CControlCenter& c, CFullScreenToolbar& t) {
         return c.GetController()->GetMute() == 1 && t.Mute()->IsChecked();
     }},
    {"VolumeBarSetsTheVolume", [](CFullScreenToolbar& t) { Click(t.VolumeBar(), QPoint(8, 6)); },
     [](CControlCenter& c, CFullScreenToolbar& t) {
         return c.GetController()->GetVolume() < 20 && t.VolumeBar()->GetPosition() == c.GetController()->GetVolume();
     }},
    {"PositionBarSeeks",
     [](CFullScreenToolbar& t) { Click(t.PositionBar(), QPoint(t.PositionBar()->width() * 3 / 4, 6)); },
     [](CControlCenter& c, CFullScreenToolbar&) { return c.GetController()->GetPosition() >= 13; }},
};

INSTANTIATE_TEST_SUITE_P(Table, ToolbarDrives, ::testing::ValuesIn(kDriveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The open button runs "Open File..." of the main window's dispatcher: its dialog (through the
// dialog seam here), marked as an open menu while it runs, and what was chosen plays.
class OpenDialogSpy : public IFileDialogHost {
public:
    explicit OpenDialogSpy(CMainWnd& w, std::wstring file) : wnd_(w), file_(std::move(file)) {}
    bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) override {
        requests.push_back(request);
        menuOpenMeanwhile = wnd_.IsMenuOpen();
        chosen = {file_};
        return true;
    }
    bool BrowseForFolder(std::wstring&) override { return false; }
    void ShowMessage(const std::wstring&) override {}
    std::vector<FileDialogRequest> requests;
    bool menuOpenMeanwhile = false;

private:
    CMainWnd& wnd_;
    std::wstring file_;
};

TEST_F(ToolbarTest, OpenButtonRunsTheOpenFileCommand) {
    OpenDialogSpy host(*wnd, Fixture("playback/long20.mkv"));
    wnd->Commands().SetFileDialogHost(&host);
    CFullScreenToolbar& toolbar = ShowToolbar();
    // (The request names the folder the settings hold now; the choice moves it.)
    const FileDialogRequest expected = CPlaylistDialogs::OpenMediaRequest();
    Click(toolbar.OpenButton());
    wnd->Commands().SetFileDialogHost(nullptr);
    EXPECT_EQ(host.requests, std::vector<FileDialogRequest>{expected});
    EXPECT_TRUE(host.menuOpenMeanwhile);
    EXPECT_FALSE(wnd->IsMenuOpen());
    EXPECT_TRUE(SpinUntil([&] { return Status(*center) == L"Playing"; }));
    EXPECT_EQ(toolbar.PlayPause()->GetPlayState(), 2);
}

TEST_F(ToolbarTest, WheelStepsTheVolumeByFiveWithinTheBar) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    // (A wheel turned over a control reaches the strip through Qt's propagation of the system's
    // event; a synthesized event is not propagated, so it goes to the strip itself here.)
    auto wheel = [&](QWidget* target, int delta) {
        QWheelEvent e(QPointF(1000, 30), QPointF(target->mapToGlobal(QPoint(1000, 30))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    ASSERT_EQ(center->GetController()->GetVolume(), 80);
    wheel(&toolbar, 120);
    EXPECT_EQ(center->GetController()->GetVolume(), 85);
    EXPECT_EQ(toolbar.VolumeBar()->GetPosition(), 85);
    wheel(&toolbar, -120);
    wheel(&toolbar, -120);
    EXPECT_EQ(center->GetController()->GetVolume(), 75);
    for (int i = 0; i < 10; ++i) wheel(&toolbar, 120);
    EXPECT_EQ(center->GetController()->GetVolume(), 100);
    for (int i = 0; i < 30; ++i) wheel(&toolbar, -120);
    EXPECT_EQ(center->GetController()->GetVolume(), 0);
    EXPECT_EQ(toolbar.VolumeBar()->GetPosition(), 0);
}

// ---------------------------------------------------------------------------------------------
// Shown and hidden by the main window

TEST_F(ToolbarTest, HidesAfterThePauseUnlessThePointerIsOnIt) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    // The pointer rests on the strip: past the pause it stays.
    QCursor::setPos(toolbar.geometry().center());
    SpinFor(3200);
    wnd->OnTimer1();
    EXPECT_TRUE(ToolbarShown());
    EXPECT_FALSE(wnd->IsCursorHidden());
    // A menu open: it stays whatever the pointer does.
    QCursor::setPos(QPoint(960, 300));
    wnd->SetMenuOpen(true);
    SpinFor(3200);
    wnd->OnTimer1();
    EXPECT_TRUE(ToolbarShown());
    wnd->SetMenuOpen(false);
    // Away from the bottom, the idle check (the real timer 1) takes it and the cursor away.
    EXPECT_TRUE(SpinUntil([&] { return !ToolbarShown(); }));
    EXPECT_TRUE(wnd->IsCursorHidden());
    EXPECT_FALSE(toolbar.isVisible());
    // The next move brings it back, anew.
    MoveOverWindow(QPoint(500, 500));
    EXPECT_TRUE(ToolbarShown());
    EXPECT_TRUE(toolbar.isVisible());
    EXPECT_FALSE(wnd->IsCursorHidden());
    // Leaving full screen takes it whatever the pointer does.
    QCursor::setPos(toolbar.geometry().center());
    wnd->LeaveFullScreen();
    EXPECT_FALSE(ToolbarShown());
}

TEST_F(ToolbarTest, FollowsTheMainWindowToAScreenAboveThePrimary) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QScreen* upper = screens[1];
    ASSERT_EQ(upper->geometry(), QRect(0, -768, 1024, 768));
    wnd->windowHandle()->setScreen(upper);
    wnd->move(100, -600);
    ASSERT_TRUE(SpinUntil([&] { return wnd->screen() == upper; }));
    CFullScreenToolbar& toolbar = ShowToolbar();
    EXPECT_EQ(toolbar.geometry(), QRect(0, -40, 1024, 40));
    // Its top lies above y = 0 here: the idle check and leaving full screen still take it.
    QCursor::setPos(QPoint(500, -500));
    EXPECT_TRUE(SpinUntil([&] { return !ToolbarShown(); }));
    MoveOverWindow(QPoint(200, 200));
    ASSERT_TRUE(ToolbarShown());
    wnd->LeaveFullScreen();
    EXPECT_FALSE(ToolbarShown());
    EXPECT_FALSE(toolbar.isVisible());
}

// The built-in artwork drawn in the strip at 1x and 2x: the background's copies side by side and
// the play button's piece, each exactly as the images hold them. With TVX_TOOLBAR_SHOT_DIR set,
// the renderings are also written there as PNG.
TEST_F(ToolbarTest, BuiltInArtworkAtOneAndTwoTimes) {
    CFullScreenToolbar& toolbar = ShowToolbar();
    ASSERT_TRUE(SpinUntil([&] { return toolbar.isVisible(); }));
    toolbar.resize(640, 40);  // a strip of a size worth looking at
    toolbar.LayoutControls();
    for (const int ratio : {1, 2}) {
        QImage shown(toolbar.size() * ratio, QImage::Format_RGB32);
        shown.setDevicePixelRatio(ratio);
        shown.fill(QColor(0, 255, 0));
        toolbar.render(&shown);
        const auto strip = CMemDC2::FromResource(kBuiltInToolbarBackground);
        const QImage& art = ratio == 2 ? strip->Image2x() : strip->Image();
        ASSERT_FALSE(art.isNull()) << ratio;
        // Columns right of every control: the background's copies, 8 logical pixels apart.
        for (int x = 440 * ratio; x < 640 * ratio; x += 7)
            for (int y = 14 * ratio; y < 40 * ratio; ++y)
                ASSERT_EQ(shown.pixel(x, y), art.pixel(x % art.width(), y)) << ratio << " at " << x << "," << y;
        const auto play = CMemDC2::FromResource(20017);
        const QImage& piece = (ratio == 2 ? play->Image2x() : play->Image()).copy(0, 0, 36 * ratio, 20 * ratio);
        EXPECT_EQ(shown.copy(103 * ratio, 16 * ratio, 36 * ratio, 20 * ratio).convertToFormat(QImage::Format_RGB32),
                  piece.convertToFormat(QImage::Format_RGB32))
            << ratio;
        if (const char* dir = std::getenv("TVX_TOOLBAR_SHOT_DIR"))
            shown.save(QString("%1/fullscreen-toolbar-%2x.png").arg(dir).arg(ratio));
    }
}

// Over a playing video the pointer is over the engine's video widget, which does not track moves:
// the move must still reach the main window, or full screen never shows its toolbar.
TEST_F(ToolbarTest, PointerMovingOverThePlayingVideoShowsTheToolbar) {
    AddRows({Fixture("playback/long20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    wnd->EnterFullScreen();
    ASSERT_TRUE(SpinUntil([&] { return wnd->Screen().geometry() == wnd->rect(); }));
    QTest::mouseMove(wnd.get(), QPoint(300, 200));
    QTest::mouseMove(wnd.get(), QPoint(320, 210));
    EXPECT_TRUE(ToolbarShown());
}

}  // namespace
