// The main window mirrors the controller's media events and answers its controls' events.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <cwchar>
#include <functional>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "display/screen_geometry.h"
#include "playback/clip_info.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_button_play.h"
#include "skin/skin_check.h"
#include "skin/skin_screen.h"
#include "skin/skin_sizer.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "support/event_recorder.h"
#include "support/main_wnd_fixture.h"
#include "ui/main_commands.h"
#include "ui/main_menu.h"
#include "ui/on_screen_message.h"
#include "ui/seek_preview_hover.h"

namespace {

std::wstring Progress(CMainWnd& w) { return w.ProgressString().GetText(); }

// The grey a picture of luma Y (limited range) becomes in RGB.
int GreyOfLuma(int luma) { return std::clamp(static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)), 0, 255); }

// One row per controller event: what the window shows after it. Each row starts from a loaded
// and playing look (a "MediaLoaded" of a 75-second record, then "MediaPlaying").
struct ControllerEventCase {
    const char* name;
    std::function<void(CControlCenter&)> raise;
    std::function<void(CMainWnd&)> check;
};

class ControllerEvents : public MainWndTest, public ::testing::WithParamInterface<ControllerEventCase> {};

void ExpectReset(CMainWnd& w) {
    EXPECT_EQ(w.PlayPause().GetPlayState(), 0);
    EXPECT_EQ(w.PlayPause().GetTooltip(), L"Play");  // the play look, whatever the last state said
    EXPECT_FALSE(w.PositionBar().isEnabled());       // nothing loaded in the engine
    EXPECT_EQ(w.PositionBar().GetPosition(), 0);
    EXPECT_FALSE(w.ProgressString().IsShown());
    EXPECT_FALSE(w.TitleString().IsShown());
}

TEST_P(ControllerEvents, WindowShowsTheEvent) {
    AddRows({L"/media/a.mp4", L"/media/b.mp4"});
    wnd->Playlist().SetActive(1);
    center->GetController()->RaiseLoaded(*MakeClip(320, 240, 75.4, L"Clip"));
    center->GetController()->RaiseState(MediaState::Playing);
    GetParam().raise(*center);
    GetParam().check(*wnd);
}

const ControllerEventCase kControllerEvents[] = {
    {"MediaLoaded",
     [](CControlCenter& c) {
         static CClipInfo clip(L"/media/b.mp4");
         clip.width = 640;
         clip.height = 360;
         clip.duration = 75.4;
         clip.title = L"Clip";
         c.GetController()->RaiseLoaded(*&clip);
     },
     [](CMainWnd& w) {
         EXPECT_EQ(w.PlayPause().GetPlayState(), 0);
         EXPECT_EQ(w.PlayPause().GetTooltip(), L"Play");
         EXPECT_TRUE(w.PositionBar().isEnabled());
         EXPECT_EQ(w.PositionBar().GetMaximum(), 75);
         EXPECT_EQ(w.PositionBar().GetPosition(), 0);
         EXPECT_EQ(Progress(w), L"00:00/01:15");
         EXPECT_TRUE(w.ProgressString().IsShown());
         EXPECT_EQ(w.TitleString().GetText(), L"Clip");
         EXPECT_TRUE(w.TitleString().IsShown());
         EXPECT_EQ(w.Playlist().View().GetCellText(1, 1), CMiscFunc::FormatShortLength(75));
         EXPECT_EQ(GetAppIni().GetInt(L"settings::current_play_item"), 1);
         EXPECT_EQ(w.Geometry().GetVideoSize().width, 640);
         EXPECT_EQ(w.Geometry().GetVideoSize().height, 360);
     }},
    {"MediaPlaying", [](CControlCenter&) {},
     [](CMainWnd& w) {
         EXPECT_EQ(w.PlayPause().GetPlayState(), 2);
         EXPECT_EQ(w.PlayPause().GetTooltip(), L"Pause");
     }},
    {"MediaPaused", [](CControlCenter& c) { c.GetController()->RaiseState(MediaState::Paused); },
     [](CMainWnd& w) {
         EXPECT_EQ(w.PlayPause().GetPlayState(), 1);
         EXPECT_EQ(w.PlayPause().GetTooltip(), L"Play");
     }},
    {"MediaStopped", [](CControlCenter& c) { c.GetController()->RaiseState(MediaState::Stopped); }, ExpectReset},
    {"MediaCompleted", [](CControlCenter& c) { WithoutPlaylistLogic(c).RaiseState(MediaState::Completed); }, ExpectReset},
    {"MediaAborted", [](CControlCenter& c) { WithoutPlaylistLogic(c).RaiseState(MediaState::Aborted); }, ExpectReset},
    {"MediaLoadFailed",
     [](CControlCenter& c) {
         c.GetOperator()->GetAdapter()->SetActive(0);
         static CClipInfo failed(L"/media/a.mp4");
         WithoutPlaylistLogic(c).RaiseState(MediaState::LoadFailed, &failed);
     },
     [](CMainWnd& w) {
         ExpectReset(w);
         EXPECT_EQ(w.Playlist().GetActive(), 0);
     }},
    {"MediaPositionChanged", [](CControlCenter& c) { c.GetController()->RaisePosition({30 * UNITS, 80 * UNITS}); },
     [](CMainWnd& w) {
         EXPECT_EQ(w.PositionBar().GetPosition(), 30);
         EXPECT_EQ(w.PositionBar().GetMaximum(), 80);
         EXPECT_EQ(Progress(w), L"00:30/01:20");
     }},
    {"VolumeChanged", [](CControlCenter& c) { c.GetController()->Notify(L"VolumeChanged", 35, 0); },
     [](CMainWnd& w) { EXPECT_EQ(w.VolumeBar().GetPosition(), 35); }},
    {"MuteChanged", [](CControlCenter& c) { c.GetController()->Notify(L"MuteChanged", 1, 0); },
     [](CMainWnd& w) { EXPECT_TRUE(w.Mute().IsChecked()); }},
    {"MuteChangedOff",
     [](CControlCenter& c) {
         c.GetController()->Notify(L"MuteChanged", 1, 0);
         c.GetController()->Notify(L"MuteChanged", 0, 0);
     },
     [](CMainWnd& w) { EXPECT_FALSE(w.Mute().IsChecked()); }},
};

INSTANTIATE_TEST_SUITE_P(Table, ControllerEvents, ::testing::ValuesIn(kControllerEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWndTest, MediaLoadingLeavesTheControlsAsTheyAre) {
    // A load announced but not done yet names no record the window could show: nothing changes.
    center->GetController()->RaiseState(MediaState::Playing);
    const int max = wnd->PositionBar().GetMaximum();
    center->GetController()->RaiseState(MediaState::Loading);
    EXPECT_EQ(wnd->PlayPause().GetPlayState(), 2);
    EXPECT_FALSE(wnd->PositionBar().isEnabled());
    EXPECT_EQ(wnd->PositionBar().GetMaximum(), max);
    EXPECT_FALSE(wnd->ProgressString().IsShown());
    EXPECT_FALSE(wnd->TitleString().IsShown());
    EXPECT_EQ(GetAppIni().GetInt(L"settings::current_play_item"), -1);
}

TEST_F(MainWndTest, FitToSourceGrowsTheWindowByTheDifference) {
    GetAppIni().SetString(L"settings::window_resizing_mode", L"fit_to_source");
    // Make the screen control 400 x 240 (the window is wider and higher than it by its frame); a
    // 540 x 360 video grows it by 140 x 60 and still fits the offscreen platform's 800 x 600 screen
    // (a window that would not fit is scaled down: window_fit_test.cpp, window_x11_check.cpp).
    const int dw = wnd->width() - wnd->Screen().width(), dh = wnd->height() - wnd->Screen().height();
    wnd->move(0, 0);
    wnd->resize(400 + dw, 240 + dh);
    ASSERT_TRUE(SpinUntil([&] { return wnd->Screen().width() == 400 && wnd->Screen().height() == 240; }));
    const QSize before = wnd->size();
    center->GetController()->RaiseLoaded(*MakeClip(540, 300, 10, L"v"));
    ASSERT_TRUE(SpinUntil([&] { return wnd->size() == before + QSize(140, 60); }))
        << wnd->width() << "x" << wnd->height();
    EXPECT_EQ(wnd->Screen().width(), 540);
    EXPECT_EQ(wnd->Screen().height(), 300);

    // "fixed" keeps the size.
    GetAppIni().SetString(L"settings::window_resizing_mode", L"fixed");
    const QSize fixed = wnd->size();
    center->GetController()->RaiseLoaded(*MakeClip(320, 200, 10, L"w"));
    SpinFor(100);
    EXPECT_EQ(wnd->size(), fixed);
}

TEST_F(MainWndTest, SizerClampResetsTheStoredWidth) {
    // A drag released at 400 with press x 3: the panel takes the rest of the client width.
    wnd->Sizer().Notify(L"SkinSizerPosChanged", 400, 3);
    EXPECT_EQ(wnd->GetPlaylistWidth(), wnd->width() - 400 - 3);
    EXPECT_FALSE(wnd->Sizer().IsBoxChecked());
    EXPECT_EQ(wnd->Playlist().GetGeometry().x, -(wnd->width() - 403));
    // Clamped (press x 0): the box is checked and the stored width is back to 158.
    wnd->Sizer().Notify(L"SkinSizerPosChanged", 300, 0);
    EXPECT_TRUE(wnd->Sizer().IsBoxChecked());
    EXPECT_EQ(wnd->GetPlaylistWidth(), 158);
}

TEST_F(MainWndTest, SizerBoxCollapsesAndRestoresThePanel) {
    // The panel's four buttons go with it (else they lie over the video, still clickable).
    const wchar_t* const buttons[] = {L"playlist_add", L"playlist_delete", L"playlist_mode", L"playlist_sort"};
    auto hidden = [&](bool expected) {
        for (const wchar_t* name : buttons) {
            ASSERT_NE(wnd->Button(name), nullptr);
            EXPECT_EQ(wnd->Button(name)->isHidden(), expected) << std::string(name, name + wcslen(name));
        }
    };
    hidden(false);
    wnd->Sizer().Notify(L"SkinSizerBoxChecked", 1, 0);
    EXPECT_EQ(wnd->Playlist().GetGeometry().x, -5);
    EXPECT_EQ(wnd->Screen().GetGeometry().width, -15);
    hidden(true);
    wnd->Sizer().Notify(L"SkinSizerBoxChecked", 0, 0);
    EXPECT_EQ(wnd->Playlist().GetGeometry().x, -158);
    EXPECT_EQ(wnd->Screen().GetGeometry().width, -168);
    hidden(false);
}

// A real drag of the sizer with the mouse, released with or without Ctrl: with Ctrl the window
// changes its width and the panel keeps its own (the screen becomes p - 10 wide); otherwise the
// window keeps its size and the panel takes the new width. Ctrl is whatever the release event
// carries (offscreen Qt has no keyboard to hold it).
struct SizerDragCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool resizesWindow;
};

class SizerDrag : public MainWndTest, public ::testing::WithParamInterface<SizerDragCase> {};

TEST_P(SizerDrag, ReleaseDecidesBetweenPanelAndWindow) {
    CSkinSizer& sizer = wnd->Sizer();
    const QSize before = wnd->size();
    const int panel = wnd->Playlist().width();
    const int screenWidth = wnd->Screen().width();
    ASSERT_GT(panel, 0);
    // Press 2 pixels into the sizer, drag 60 pixels to the left, release there.
    const int pressX = 2, releaseX = pressX - 60;
    const int p = sizer.x() + releaseX;  // the sizer's reported left edge
    QTest::mousePress(&sizer, Qt::LeftButton, {}, QPoint(pressX, 20));
    QTest::mouseMove(&sizer, QPoint(releaseX, 20));
    QTest::mouseRelease(&sizer, Qt::LeftButton, GetParam().modifiers, QPoint(releaseX, 20));

    EXPECT_EQ(wnd->GetPlaylistWidth(), before.width() - p - pressX);
    EXPECT_FALSE(sizer.IsBoxChecked());
    if (GetParam().resizesWindow) {
        const QSize expected(before.width() + p - screenWidth - 10, before.height());
        ASSERT_TRUE(SpinUntil([&] { return wnd->size() == expected && wnd->Screen().width() == p - 10; }))
            << wnd->width() << "x" << wnd->height() << ", screen " << wnd->Screen().width() << ", expected "
            << expected.width() << "x" << expected.height() << ", screen " << p - 10;
        EXPECT_EQ(wnd->Playlist().width(), panel);
    } else {
        ASSERT_TRUE(SpinUntil([&] { return wnd->Playlist().width() == before.width() - p - pressX - 5; }))
            << "panel " << wnd->Playlist().width();
        SpinFor(50);
        EXPECT_EQ(wnd->size(), before);
    }
}

const SizerDragCase kSizerDrags[] = {
    {"Plain", Qt::NoModifier, false},
    {"Shift", Qt::ShiftModifier, false},
    {"Ctrl", Qt::ControlModifier, true},
    {"CtrlShift", Qt::ControlModifier | Qt::ShiftModifier, true},
};

INSTANTIATE_TEST_SUITE_P(Table, SizerDrag, ::testing::ValuesIn(kSizerDrags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWndTest, VolumeMuteAndSeeksPutAMessageOverTheVideo) {
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->parentWidget(), &wnd->Screen()) << "over the video, in the window and in full screen";
    AddRows({Fixture("playback/long20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    // A load re-applies the volume and the mute: nothing changed, nothing to say.
    EXPECT_FALSE(message->IsShowing());

    CPlaybackController& c = *center->GetController();
    const int volume = c.GetVolume() >= 50 ? 30 : 70;
    struct Step {
        const wchar_t* command;
        std::wstring expected;
    } steps[] = {
        {volume == 30 ? L"set-volume 30" : L"set-volume 70", L"Volume: " + std::to_wstring(volume) + L"%"},
        {L"set-mute 1", L"Mute: on"},
        {L"set-mute 0", L"Mute: off"},
        {L"seek-to 12.5", L"00:12 / 00:20"},
    };
    for (const Step& step : steps) {
        message->ShowMessage(L"");
        ASSERT_TRUE(center->GetCommands().Run(step.command)) << Narrow(step.command);
        ASSERT_TRUE(SpinUntil([&] { return message->IsShowing(); })) << Narrow(step.command);
        EXPECT_EQ(message->Text(), step.expected) << Narrow(step.command);
    }
    // The same volume again changes nothing: no message.
    message->ShowMessage(L"");
    c.SetVolume(c.GetVolume());
    SpinFor(50);
    EXPECT_FALSE(message->IsShowing());
}

// The resume seek has its own message ("Resumed at ..."); the seek message of that seek must not
// replace it. A seek the user makes afterwards still says where it landed.
TEST_F(MainWndTest, TheResumeMessageStaysOverTheVideo) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp ? tmp : "/tmp/") + "tvx_main_wnd_resume_" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    const std::string state = folder + "/resume_positions";
    ::unlink(state.c_str());
    center->EnableResume(FromFsPath(state));
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    AddRows({Fixture("playback/long120.mkv")});
    ASSERT_TRUE(PlayRow(0));
    CPlaybackController& c = *center->GetController();
    c.SeekTo(30 * UNITS);
    ASSERT_TRUE(SpinUntil([&] { return c.GetPositionTime() >= 30 * UNITS; }));
    center->StopPlayback();
    center->FlushResumePositions();

    message->ShowMessage(L"");
    ASSERT_TRUE(PlayRow(0));
    // Until the resume seek has been carried out and told.
    ASSERT_TRUE(SpinUntil([&] { return !c.HasPendingSeek() && c.GetPositionTime() >= 29 * UNITS; }));
    SpinFor(100);
    EXPECT_TRUE(message->IsShowing());
    EXPECT_EQ(message->Text(), L"Resumed at 00:30");

    ASSERT_TRUE(center->GetCommands().Run(L"seek-to 50"));
    ASSERT_TRUE(SpinUntil([&] { return message->Text() != L"Resumed at 00:30"; }));
    EXPECT_EQ(message->Text(), L"00:50 / 02:00");
    center->StopPlayback();
    center->FlushResumePositions();
    ::unlink(state.c_str());
    ::rmdir(folder.c_str());
}

// A seek past the readable end of a cut-off file (30 % of a 5 s file: its data ends near 1.5 s)
// stays on the last readable picture, paused, instead of ending the item, and says where the
// file ends.
TEST_F(MainWndTest, ASeekPastTheEndOfACutOffFileSaysWhereItEnds) {
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    AddRows({Fixture("truncated.mkv")});
    ASSERT_TRUE(PlayRow(0));
    CPlaybackController& c = *center->GetController();
    ASSERT_TRUE(center->GetCommands().Run(L"seek-to 4"));
    ASSERT_TRUE(SpinUntil([&] { return message->Text() == L"The file ends at 00:01"; }));
    EXPECT_TRUE(message->IsShowing());
    EXPECT_EQ(c.GetStateName(), L"Paused");
    SpinFor(500);
    EXPECT_EQ(c.GetStateName(), L"Paused") << "the item must not play on to its end";
    EXPECT_GE(c.GetPositionTime(), 9 * UNITS / 10);
    EXPECT_LE(c.GetPositionTime(), 11 * UNITS / 10);
}

TEST_F(MainWndTest, HoverShowsTheHoveredTimeForThreeSeconds) {
    AddRows({Fixture("playback/long20.mkv")});
    ASSERT_TRUE(PlayRow(0));
    wnd->PositionBar().Notify(L"SliderPosHovered", 12, 200);
    EXPECT_EQ(Progress(*wnd), L"00:12/00:20");
    EXPECT_TRUE(wnd->IsHoverDisplay());
    EXPECT_TRUE(wnd->IsTimerRunning(3));
    // Position events within the 3 seconds move the bar but leave the text.
    center->GetController()->RaisePosition({5 * UNITS, 20 * UNITS});
    EXPECT_EQ(wnd->PositionBar().GetPosition(), 5);
    EXPECT_EQ(Progress(*wnd), L"00:12/00:20");
    // Timer 3 ends the display (it fires by itself after 3 s).
    ASSERT_TRUE(SpinUntil([&] { return !wnd->IsHoverDisplay(); }, 20000));
    EXPECT_FALSE(wnd->IsTimerRunning(3));
    center->GetController()->RaisePosition({6 * UNITS, 20 * UNITS});
    EXPECT_EQ(Progress(*wnd), L"00:06/00:20");
}

TEST_F(MainWndTest, HoverWithoutMediaShowsNothing) {
    wnd->PositionBar().Notify(L"SliderPosHovered", 12, 200);
    EXPECT_FALSE(wnd->IsHoverDisplay());
    EXPECT_FALSE(wnd->IsTimerRunning(3));
}

// One row per control event that needs no dialog or menu: what follows it.
struct ControlEventCase {
    const char* name;
    std::function<void(MainWndTest&, CMainWnd&, CControlCenter&)> act;
    std::function<bool(CMainWnd&, CControlCenter&)> holds;
};

class ControlEvents : public MainWndTest, public ::testing::WithParamInterface<ControlEventCase> {
public:
    using MainWndTest::AddRows;
    using MainWndTest::PlayRow;
};

TEST_P(ControlEvents, WindowActs) {
    AddRows({Fixture("playback/long20.mkv"), Fixture("playlist/short_c.mp4"), Fixture("playback/video_only20.mkv")});
    GetParam().act(*this, *wnd, *center);
    EXPECT_TRUE(SpinUntil([&] { return GetParam().holds(*wnd, *center); })) << GetParam().name;
}

CPlaybackController& Ctl(CControlCenter& c) { return *c.GetController(); }
const std::wstring& Status(CControlCenter& c) { return c.GetController()->GetEngine().GetStatus(); }

const ControlEventCase kControlEvents[] = {
    {"PlayPauseStartsTheActiveRow",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.PlayPause().Notify(L"LeftClicked", 1, 1); },
     [](CMainWnd& w, CControlCenter& c) { return Status(c) == L"Playing" && w.PlayPause().GetPlayState() == 2; }},
    {"PlayPauseWhilePlayingPauses",
     [](MainWndTest& t, CMainWnd& w, CControlCenter&) {
         ASSERT_TRUE(static_cast<ControlEvents&>(t).PlayRow(0));
         w.PlayPause().Notify(L"LeftClicked", 1, 1);
     },
     [](CMainWnd& w, CControlCenter& c) { return Status(c) == L"Paused" && w.PlayPause().GetPlayState() == 1; }},
    {"StopStops",
     [](MainWndTest& t, CMainWnd& w, CControlCenter&) {
         ASSERT_TRUE(static_cast<ControlEvents&>(t).PlayRow(0));
         w.Button(L"stop")->Notify(L"LeftClicked", 1, 1);
     },
     [](CMainWnd& w, CControlCenter& c) { return Status(c) == L"Stopped" && w.PlayPause().GetPlayState() == 0; }},
    {"NextMovesAndPlaysTheNextRow",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.Button(L"next")->Notify(L"LeftClicked", 1, 1); },
     [](CMainWnd& w, CControlCenter& c) { return w.Playlist().GetActive() == 1 && Status(c) == L"Playing"; }},
    {"PrevWrapsToTheLastRow",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.Button(L"prev")->Notify(L"LeftClicked", 1, 1); },
     [](CMainWnd& w, CControlCenter& c) { return w.Playlist().GetActive() == 2 && Status(c) == L"Playing"; }},
    {"MuteTogglesTheControllersMute",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.Mute().Notify(L"LeftClicked", 1, 1); },
     [](CMainWnd& w, CControlCenter& c) { return Ctl(c).GetMute() == 1 && w.Mute().IsChecked(); }},
    {"VolumeBarSetsTheVolume",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.VolumeBar().Notify(L"SliderPosChanged", 30, 38); },
     [](CMainWnd& w, CControlCenter& c) { return Ctl(c).GetVolume() == 30 && w.VolumeBar().GetPosition() == 30; }},
    {"PositionBarSeeks",
     [](MainWndTest& t, CMainWnd& w, CControlCenter&) {
         ASSERT_TRUE(static_cast<ControlEvents&>(t).PlayRow(0));
         w.PositionBar().Notify(L"SliderPosChanged", 15, 200);
     },
     [](CMainWnd& w, CControlCenter& c) { return Ctl(c).GetPosition() >= 15 && w.PositionBar().GetPosition() >= 15; }},
    {"CloseSavesThePlaylistAndHides",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.Button(L"close")->Notify(L"LeftClicked", 1, 1); },
     [](CMainWnd& w, CControlCenter&) {
         struct stat st {};
         return !w.isVisible() && ::stat(ToFsPath(CControlCenter::DefaultPlaylistPath()).c_str(), &st) == 0 &&
                st.st_size > 2;
     }},
    {"MinimizeMinimizes",
     [](MainWndTest&, CMainWnd& w, CControlCenter&) { w.Button(L"minimize")->Notify(L"LeftClicked", 1, 1); },
     [](CMainWnd& w, CControlCenter&) { return w.isMinimized(); }},
};

INSTANTIATE_TEST_SUITE_P(Table, ControlEvents, ::testing::ValuesIn(kControlEvents),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_F(MainWndTest, ChaptersMarkTheBarAndAJumpNamesItsChapter) {
    AddRows({Fixture("chapters/chapters.mkv")});
    ASSERT_TRUE(PlayRow(0));
    EXPECT_EQ(wnd->PositionBar().GetMarks(), (std::vector<int>{0, 10, 20}));
    CPlaybackController& c = *center->GetController();
    c.SetPosition(2);
    ASSERT_TRUE(SpinUntil([&] { return c.GetPositionTime() >= 2 * UNITS; }));
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    message->ShowMessage(L"");
    // Ctrl+Right through the window's key handling: from 2 s to the next chapter at 10 s.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QApplication::sendEvent(wnd.get(), &press);
    ASSERT_TRUE(SpinUntil([&] { return message->IsShowing(); }));
    EXPECT_EQ(message->Text(), L"00:10 / 00:30 \u2014 Middle");
    // It plays on from there.
    EXPECT_GE(c.GetPositionTime(), 10 * UNITS);
    EXPECT_LT(c.GetPositionTime(), 12 * UNITS);
    // The chapters menu lists them with the one playing marked; choosing one seeks there.
    const MenuState state = wnd->Commands().StateNow(false);
    EXPECT_EQ(state.chapterNames, (std::vector<std::wstring>{L"Opening", L"Middle", L"Ending"}));
    EXPECT_EQ(state.currentChapter, 1);
    message->ShowMessage(L"");
    ASSERT_TRUE(wnd->Commands().Run(menu_cmd::kChapterFirst + 2));
    ASSERT_TRUE(SpinUntil([&] { return message->IsShowing(); }));
    EXPECT_EQ(message->Text(), L"00:20 / 00:30 \u2014 Ending");
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kChapterFirst + 3)) << "no fourth chapter";
    // Stopped: the marks go with the item.
    center->StopPlayback();
    ASSERT_TRUE(SpinUntil([&] { return wnd->PositionBar().GetMarks().empty(); }));
}

TEST_F(MainWndTest, HoveringTheSeekBarShowsAPreviewOfThatMoment) {
    wnd->show();
    AddRows({Fixture("chapters/chapters.mkv"), Fixture("audio.mp3")});
    ASSERT_TRUE(PlayRow(0));
    CSeekPreviewHover* hover = wnd->SeekPreviewHover();
    ASSERT_NE(hover, nullptr);
    wnd->PositionBar().Notify(L"SliderPosHovered", 12, 200);
    ASSERT_TRUE(SpinUntil([&] { return hover->IsShowing(); }));
    CSeekPreviewPopup* popup = hover->Popup();
    EXPECT_EQ(popup->TimeText(), QString::fromStdWString(L"00:12 \u2014 Middle"));
    // The keyframe at 12 s: a grey of luma 96, shown 4:3 inside the box.
    EXPECT_EQ(popup->Picture().size(), QSize(144, 108));
    EXPECT_NEAR(QColor(popup->Picture().pixel(72, 54)).green(), 93, 4);
    // Above the bar, centred on the hovered spot.
    const QPoint spot = wnd->PositionBar().mapToGlobal(QPoint(wnd->PositionBar().MarkPixel(12), 0));
    EXPECT_LE(popup->geometry().bottom(), spot.y());
    EXPECT_LE(std::abs(popup->geometry().center().x() - spot.x()), 1);
    // Another second: the picture follows.
    wnd->PositionBar().Notify(L"SliderPosHovered", 25, 200);
    ASSERT_TRUE(SpinUntil([&] { return popup->TimeText().startsWith("00:25"); }));
    EXPECT_NEAR(QColor(popup->Picture().pixel(72, 54)).green(), GreyOfLuma(200), 4);
    // The pointer leaves the bar: the preview goes.
    wnd->PositionBar().Notify(L"MouseLeave", 0, 0);
    EXPECT_FALSE(hover->IsShowing());
    // An item without video has no previews.
    ASSERT_TRUE(PlayRow(1));
    wnd->PositionBar().Notify(L"SliderPosHovered", 1, 200);
    SpinFor(300);
    EXPECT_FALSE(hover->IsShowing());
}
