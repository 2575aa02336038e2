// The main window's keyboard table, the wheel, full screen with its idle hide, and dropped files.
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cwchar>
#include <functional>

#include "app/misc_func.h"
#include "playback/clip_info.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_screen.h"
#include "skin/skin_slider.h"
#include "support/main_wnd_fixture.h"

namespace {

void Press(CMainWnd& w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &down);
}

const std::wstring& Status(CControlCenter& c) { return c.GetController()->GetEngine().GetStatus(); }

struct KeyCase {
    const char* name;
    int key;
    bool playing;  // start with row 0 playing
    std::function<bool(CMainWnd&, CControlCenter&)> holds;
};

class Keys : public MainWndTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, KeyActs) {
    AddRows({Fixture("playback/long20.mkv"), Fixture("playlist/short_c.mp4"), Fixture("playback/video_only20.mkv")});
    if (GetParam().playing) {
        ASSERT_TRUE(PlayRow(0));
        center->GetController()->SetPosition(10);
        ASSERT_TRUE(SpinUntil([&] { return center->GetController()->GetPosition() >= 10; }));
    }
    Press(*wnd, GetParam().key);
    EXPECT_TRUE(SpinUntil([&] { return GetParam().holds(*wnd, *center); })) << GetParam().name;
}

const KeyCase kKeys[] = {
    {"EnterEntersFullScreen", Qt::Key_Return, false, [](CMainWnd& w, CControlCenter&) { return w.IsFullScreen(); }},
    {"SpacePlays", Qt::Key_Space, false, [](CMainWnd&, CControlCenter& c) { return Status(c) == L"Playing"; }},
    {"SpacePausesWhilePlaying", Qt::Key_Space, true,
     [](CMainWnd&, CControlCenter& c) { return Status(c) == L"Paused"; }},
    {"PageDownPlaysTheNextRow", Qt::Key_PageDown, true,
     [](CMainWnd& w, CControlCenter& c) { return w.Playlist().GetActive() == 1 && Status(c) == L"Playing"; }},
    {"PageUpPlaysThePreviousRow", Qt::Key_PageUp, true,
     [](CMainWnd& w, CControlCenter& c) { return w.Playlist().GetActive() == 2 && Status(c) == L"Playing"; }},
    {"EndPlaysTheLastRow", Qt::Key_End, false,
     [](CMainWnd& w, CControlCenter& c) { return w.Playlist().GetActive() == 2 && Status(c) == L"Playing"; }},
    {"HomePlaysTheFirstRow", Qt::Key_Home, false,
     [](CMainWnd& w, CControlCenter& c) { return w.Playlist().GetActive() == 0 && Status(c) == L"Playing"; }},
    {"LeftSeeksBackTenSeconds", Qt::Key_Left, true,
     [](CMainWnd&, CControlCenter& c) { return c.GetController()->GetPosition() < 5; }},
    {"RightSeeksForwardTenSeconds", Qt::Key_Right, true,
     [](CMainWnd&, CControlCenter& c) { return c.GetController()->GetPosition() >= 18; }},
    {"UpRaisesTheVolume", Qt::Key_Up, false,
     [](CMainWnd& w, CControlCenter& c) {
         return c.GetController()->GetVolume() == 85 && w.VolumeBar().GetPosition() == 85;
     }},
    {"DownLowersTheVolume", Qt::Key_Down, false,
     [](CMainWnd& w, CControlCenter& c) {
         return c.GetController()->GetVolume() == 75 && w.VolumeBar().GetPosition() == 75;
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, Keys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed once the window opens go to the window system's focus, not straight to the window:
// they must reach the key table, not the playlist (which would take Space and Enter for itself).
TEST_F(MainWndTest, KeysTypedAfterTheWindowOpensReachTheKeyTable) {
    AddRows({Fixture("playback/long20.mkv")});
    wnd->show();
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    EXPECT_EQ(QApplication::focusWidget(), wnd.get());
    QTest::keyClick(wnd->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(SpinUntil([&] { return wnd->IsFullScreen(); }));
}

TEST_F(MainWndTest, EscapeOutsideFullScreenDoesNothing) {
    const QRect before = wnd->geometry();
    Press(*wnd, Qt::Key_Escape);
    SpinFor(100);
    EXPECT_FALSE(wnd->IsFullScreen());
    EXPECT_EQ(wnd->geometry(), before);
    EXPECT_FALSE(wnd->IsTimerRunning(1));
}

TEST_F(MainWndTest, FullScreenAndBackRestoresTheWindowAndPanel) {
    const QRect before = wnd->geometry();
    Press(*wnd, Qt::Key_Return);
    ASSERT_TRUE(wnd->IsFullScreen());
    EXPECT_TRUE(wnd->IsTimerRunning(1));
    // The screen takes the whole client area; the other controls are sized to nothing.
    ASSERT_TRUE(SpinUntil([&] { return wnd->Screen().geometry() == wnd->rect() && wnd->Playlist().width() == 0; }));
    Press(*wnd, Qt::Key_Escape);
    EXPECT_FALSE(wnd->IsFullScreen());
    EXPECT_FALSE(wnd->IsTimerRunning(1));
    EXPECT_FALSE(wnd->IsCursorHidden());
    ASSERT_TRUE(SpinUntil([&] { return wnd->geometry() == before; }))
        << wnd->geometry().width() << "x" << wnd->geometry().height();
    EXPECT_GT(wnd->Playlist().width(), 100);
}

TEST_F(MainWndTest, FullScreenIdleHidesTheCursorAfterThreeSeconds) {
    wnd->EnterFullScreen();
    // Within 3 s of the last activity timer 1 does nothing.
    wnd->OnTimer1();
    EXPECT_FALSE(wnd->IsCursorHidden());
    // A menu open keeps it shown whatever the time.
    SpinFor(3100);
    wnd->SetMenuOpen(true);
    wnd->OnTimer1();
    EXPECT_FALSE(wnd->IsCursorHidden());
    wnd->SetMenuOpen(false);
    // Showing the cursor counts as activity; wait out the 3 s again, then it hides.
    SpinFor(3100);
    QCursor::setPos(wnd->geometry().center());
    wnd->OnTimer1();
    EXPECT_TRUE(wnd->IsCursorHidden());
    wnd->LeaveFullScreen();
    EXPECT_FALSE(wnd->IsCursorHidden());
}

TEST_F(MainWndTest, WheelStepsTheVolumeByFiveWithinTheBar) {
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), QPointF(wnd->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(wnd.get(), &e);
    };
    ASSERT_EQ(center->GetController()->GetVolume(), 80);
    wheel(120);
    EXPECT_EQ(center->GetController()->GetVolume(), 85);
    EXPECT_EQ(wnd->VolumeBar().GetPosition(), 85);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(center->GetController()->GetVolume(), 75);
    for (int i = 0; i < 10; ++i) wheel(120);
    EXPECT_EQ(center->GetController()->GetVolume(), 100);  // the bar's maximum
    EXPECT_EQ(wnd->VolumeBar().GetPosition(), 100);
}

std::vector<std::wstring> Rows(CMainWnd& w) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < w.Playlist().GetCount(); ++i) rows.push_back(w.Playlist().GetItemData(i)->path);
    return rows;
}

// A drag that enters the window, then drops there.
void DropData(CMainWnd& w, QMimeData& data, Qt::KeyboardModifiers modifiers) {
    const QPointF at(40, 60);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), modifiers.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&w, &drop);
}

void Drop(CMainWnd& w, const std::vector<std::wstring>& paths, Qt::KeyboardModifiers modifiers) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdWString(p)));
    data.setUrls(urls);
    DropData(w, data, modifiers);
}

TEST_F(MainWndTest, DropWithCtrlAppendsAndPlaysNothing) {
    const std::wstring a = Fixture("playback/long20.mkv"), b = Fixture("playlist/short_c.mp4");
    AddRows({a});
    Drop(*wnd, {b}, Qt::ControlModifier);
    EXPECT_EQ(Rows(*wnd), (std::vector<std::wstring>{a, b}));
    SpinFor(300);
    EXPECT_EQ(Status(*center), L"Stopped");
}

TEST_F(MainWndTest, DropWithoutCtrlReplacesAndPlays) {
    const std::wstring a = Fixture("playback/long20.mkv"), b = Fixture("playlist/short_c.mp4");
    const std::wstring c = Fixture("playback/video_only20.mkv");
    AddRows({a});
    Drop(*wnd, {b, c}, Qt::NoModifier);
    EXPECT_EQ(Rows(*wnd), (std::vector<std::wstring>{b, c}));
    EXPECT_TRUE(SpinUntil([&] { return Status(*center) == L"Playing"; }));
    EXPECT_EQ(wnd->Playlist().GetActive(), 0);
}

TEST_F(MainWndTest, DroppedFolderStandsForItsFiles) {
    const std::wstring folder = Fixture("playlist");
    Drop(*wnd, {folder}, Qt::ControlModifier);
    ASSERT_GE(wnd->Playlist().GetCount(), 3);
    for (const auto& row : Rows(*wnd)) EXPECT_EQ(row.rfind(folder + L"/", 0), 0u) << ToAnsiCopy(row);
}

// Links (http, https) dropped from a browser become rows as they are, beside files; other schemes
// are left out; a link dragged as plain text counts too.
TEST_F(MainWndTest, DroppedLinksBecomeRows) {
    const std::wstring a = Fixture("playback/long20.mkv");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdWString(a)), QUrl("http://127.0.0.1:9/a%20b.mkv"),
                  QUrl("ftp://127.0.0.1/x.mkv"), QUrl("HTTPS://example.invalid/live.m3u8")});
    DropData(*wnd, data, Qt::ControlModifier);
    EXPECT_EQ(Rows(*wnd), (std::vector<std::wstring>{a, L"http://127.0.0.1:9/a%20b.mkv",
                                                     L"https://example.invalid/live.m3u8"}));

    QMimeData text;
    text.setText("  https://example.invalid/other.mp4\n");
    DropData(*wnd, text, Qt::ControlModifier);
    ASSERT_EQ(wnd->Playlist().GetCount(), 4);
    EXPECT_EQ(Rows(*wnd).back(), L"https://example.invalid/other.mp4");
}

TEST_F(MainWndTest, NonFileDropIsRefused) {
    QMimeData data;
    data.setText("just text");
    QDragEnterEvent enter(QPoint(40, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// Every way of removing the row that plays frees its record with the row: afterwards the window
// and the control center must hold no pointer to it, and the pause, stop and end that follow
// (each updates the screen-saver state) must not read it. The asan build reports such a read.
struct RemovalCase {
    const char* name;
    std::function<void(CMainWnd&)> remove;
};

class RemovingThePlayingRow : public MainWndTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovingThePlayingRow, LeavesNoRecordBehind) {
    AddRows({Fixture("playback/long20.mkv"), Fixture("playlist/short_c.mp4")});
    ASSERT_TRUE(PlayRow(0));
    ASSERT_EQ(wnd->GetCurrentClip(), wnd->Playlist().GetItemData(0));
    GetParam().remove(*wnd);
    EXPECT_EQ(wnd->GetCurrentClip(), nullptr) << GetParam().name;
    EXPECT_EQ(center->LoadedRecord(), nullptr) << GetParam().name;
    center->Play();  // pause, or play again what is left
    SpinFor(200);
    center->StopPlayback();
    EXPECT_TRUE(SpinUntil([&] { return !center->GetController()->GetEngine().IsActive(); })) << GetParam().name;
    EXPECT_EQ(wnd->GetCurrentClip(), nullptr) << GetParam().name;
}

const RemovalCase kRemovals[] = {
    {"DeleteKeyOnThePlayingRow",
     [](CMainWnd& w) {
         CListCtrlApp& view = w.Playlist().View();
         view.SetRowSelected(0, true);
         QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
         QCoreApplication::sendEvent(&view, &del);
         ASSERT_EQ(w.Playlist().GetCount(), 1);
     }},
    {"ReplacingDropThatFailsToLoad",
     [](CMainWnd& w) {
         Drop(w, {L"/nowhere/gone.mp4"}, Qt::NoModifier);
         ASSERT_EQ(w.Playlist().GetCount(), 1);
     }},
    {"DeleteSelectedCommand",
     [](CMainWnd& w) {
         w.Playlist().View().SetRowSelected(0, true);
         w.GetControlCenter().DeleteSelected();
         ASSERT_EQ(w.Playlist().GetCount(), 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, RemovingThePlayingRow, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(info.param.name); });

// Deleting a row that does not play keeps the loaded record.
TEST_F(MainWndTest, DeletingAnotherRowKeepsThePlayingRecord) {
    AddRows({Fixture("playback/long20.mkv"), Fixture("playlist/short_c.mp4")});
    ASSERT_TRUE(PlayRow(0));
    CClipInfo* playing = wnd->Playlist().GetItemData(0);
    CListCtrlApp& view = wnd->Playlist().View();
    view.SetRowSelected(1, true);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &del);
    ASSERT_EQ(wnd->Playlist().GetCount(), 1);
    EXPECT_EQ(wnd->GetCurrentClip(), playing);
}

// Space plays and pauses while the playlist has the focus, as it does over the window.
TEST_F(MainWndTest, SpaceInThePlaylistPlaysAndPauses) {
    AddRows({Fixture("playback/long20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    CListCtrlApp& view = wnd->Playlist().View();
    view.setFocus();
    auto& engine = center->GetController()->GetEngine();
    for (const wchar_t* expected : {L"Paused", L"Playing"}) {
        QTest::keyClick(&view, Qt::Key_Space);
        EXPECT_TRUE(SpinUntil([&] { return engine.GetStatus() == expected; }))
            << std::string(expected, expected + wcslen(expected)) << " " << ToAnsiCopy(engine.GetStatus());
    }
}

// The main menu opens from the keyboard; F10 alone is not the menu's.
class MenuKeyWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    void ShowMainMenu(const QPoint&) override { ++opened; }
    int opened = 0;
};

class MainMenuKeys : public MainWndTest {
protected:
    std::unique_ptr<CMainWnd> MakeWindow(CControlCenter& c, ISubject& a) override {
        return std::make_unique<MenuKeyWnd>(c, a);
    }
    int Opened() { return static_cast<MenuKeyWnd&>(*wnd).opened; }
};

TEST_F(MainMenuKeys, MenuKeyAndShiftF10OpenTheMainMenu) {
    Press(*wnd, Qt::Key_F10);
    EXPECT_EQ(Opened(), 0);
    Press(*wnd, Qt::Key_Menu);
    EXPECT_EQ(Opened(), 1);
    QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::sendEvent(wnd.get(), &shiftF10);
    EXPECT_EQ(Opened(), 2);
}

// A screen reader finds a name for every control the window shows.
TEST_F(MainWndTest, EveryShownControlHasAnAccessibleName) {
    wnd->show();
    int checked = 0;
    // The controls carry no meta-object of their own: findChildren cannot tell them apart.
    for (QWidget* child : wnd->findChildren<QWidget*>()) {
        auto* control = dynamic_cast<CSkinCtrl*>(child);
        if (!control || !control->IsShown()) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << ToAnsiCopy(control->GetTypeName());
        ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&wnd->PositionBar())->text(QAccessible::Name),
              QStringLiteral("Seek"));
}

// A keyboard user on the volume slider changes the volume and stays on the slider, although the
// window takes the focus back after a mouse change.
TEST_F(MainWndTest, FocusedVolumeSliderFollowsArrowsAndKeepsTheFocus) {
    wnd->show();
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    const int before = center->GetController()->GetVolume();
    wnd->VolumeBar().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&wnd->VolumeBar(), Qt::Key_Left);
    QTest::keyClick(&wnd->VolumeBar(), Qt::Key_Left);
    EXPECT_TRUE(SpinUntil([&] { return center->GetController()->GetVolume() == before - 2; }));
    EXPECT_EQ(wnd->VolumeBar().GetPosition(), before - 2);
    EXPECT_TRUE(wnd->VolumeBar().hasFocus());
}

}  // namespace
