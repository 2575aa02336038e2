// What the main window's controls tell about the player's state: the loop-mode button's look, the
// volume as a percentage in its tooltip, and a title too long for its string in a tooltip.
#include <QApplication>

#include "playback/clip_info.h"
#include "playlist/playlist_operator.h"
#include "skin/list_ctrl_app.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_button.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "support/main_wnd_fixture.h"
#include "ui/on_screen_message.h"

// The cases run in order on one window. The unknown keyword comes right after shuffle, so look 3
// there proves a fall back to playlist loop: had the keyword been ignored, the look would still be
// 4.
TEST_F(MainWndTest, LoopModeButtonShowsTheCurrentMode) {
    CSkinButton* mode = wnd->Button(L"playlist_mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetLook(), 3) << "playlist loop, the mode of a first start";
    const struct {
        const wchar_t* keyword;
        int look;
    } cases[] = {{L"single_file_no_loop", 0}, {L"single_file_loop", 1}, {L"playlist_no_loop", 2},
                 {L"playlist_loop", 3},       {L"playlist_shuffle", 4}, {L"no such mode", 3}};
    for (const auto& c : cases) {
        center->GetOperator()->SetLoopMode(c.keyword);
        EXPECT_EQ(mode->GetLook(), c.look) << std::string(c.keyword, c.keyword + wcslen(c.keyword));
        EXPECT_EQ(mode->ShownLook(), c.look) << "the built-in strip holds every look";
    }
    // A skin change keeps the look.
    center->GetOperator()->SetLoopMode(L"playlist_shuffle");
    wnd->LoadDefaultSkin();
    // The button is looked up again by name, so the check holds whether or not the reload replaced
    // the object behind mode. Shuffle was set first because its look, 4, differs from the 3 of a
    // first start.
    EXPECT_EQ(wnd->Button(L"playlist_mode")->ShownLook(), 4);
}

TEST_F(MainWndTest, VolumeTooltipGivesThePercentage) {
    EXPECT_EQ(wnd->VolumeBar().GetTooltip(), L"Volume");
    // 0 and 100 are the ends of the bar's range. GetTooltip gives the fixed word, while
    // TooltipText adds the current value, so 35 reads "Volume: 35%".
    for (int volume : {35, 0, 100, 80}) {
        center->GetController()->SetVolume(volume);
        EXPECT_EQ(wnd->VolumeBar().TooltipText(), L"Volume: " + std::to_wstring(volume) + L"%");
    }
}

TEST_F(MainWndTest, CutOffTitleShowsItsWholeTextInATooltip) {
    const std::wstring title =
        L"An evening concert recorded in the old town hall, with the full orchestra and the choir, the organ "
        L"and the soloists of the spring festival, conducted by its founder - the second half after the break";
    center->GetController()->RaiseLoaded(*MakeClip(640, 360, 60, title));
    CSkinString& shown = wnd->TitleString();
    ASSERT_TRUE(shown.IsShown());
    EXPECT_FALSE(shown.isEnabled()) << "the mouse falls through to the window";
    EXPECT_TRUE(shown.IsCutOff());
    // Qt sends no mouse events to a disabled widget, so the window has to find the string by
    // position. The point is in the coordinates of the string's parent, as geometry() is.
    EXPECT_EQ(wnd->DisabledControlTooltipAt(shown.geometry().center()), title);
    center->GetController()->RaiseLoaded(*MakeClip(640, 360, 60, L"Short"));
    EXPECT_FALSE(shown.IsCutOff());
    EXPECT_EQ(wnd->DisabledControlTooltipAt(shown.geometry().center()), L"");
}

TEST_F(MainWndTest, AFailedLoadSaysWhyOnTheScreenAndInTheRowsTooltip) {
    // A real failed load: a file of noise.
    AddRows({Fixture("random.mkv")});
    WithoutPlaylistLogic(*center);
    wnd->Playlist().SetActive(0);
    center->SetShiftState(CClipShiftStateJump::Instance());
    center->ShiftNow();
    // The failure arrives while events are processed, so the message, tooltip and colour are read
    // only after the record is marked.
    ASSERT_TRUE(SpinUntil([&] { return wnd->Playlist().GetItemData(0)->loadFailed == 1; }));
    ASSERT_NE(wnd->OnScreenMessage(), nullptr);
    EXPECT_EQ(wnd->OnScreenMessage()->Text(), L"Cannot open: invalid data");
    EXPECT_TRUE(wnd->OnScreenMessage()->IsShowing());
    EXPECT_EQ(wnd->Playlist().View().RowTooltip(0), L"Cannot open: invalid data");
    // Compared with the view's own error colour, so the check does not depend on the skin's
    // palette.
    EXPECT_EQ(wnd->Playlist().View().RowTextColor(0), wnd->Playlist().View().GetErrorColor());
}
