// Tooltips that say what a control cannot show: the volume as a percentage, the whole text of a cut-
// off title string, and the whole title and the failure reason of a playlist row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "playback/clip_info.h"
#include "support/skin_test_support.h"
#include "support/wait.h"

namespace {

// What the tooltip shows after the pointer rested on `widget` at `at` (empty: none shown).
QString TooltipShownAt(QWidget& widget, QPoint at) {
    // Hiding takes a moment; wait for it, so what follows is this event's answer alone.
    QToolTip::hideText();
    WaitUntil([] { return !QToolTip::isVisible(); }, 3000);
    QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

const std::wstring kLongTitle =
    L"A title far too long for any title string or playlist cell of this window - part two of three";

}  // namespace

TEST(SkinTooltip, SliderGivesThePercentageOfItsValue) {
    struct Case {
        int maximum, position;
        bool percent;
        const wchar_t* expect;
    } cases[] = {
        {100, 80, true, L"Volume: 80%"},   {100, 0, true, L"Volume: 0%"},  {100, 100, true, L"Volume: 100%"},
        {200, 50, true, L"Volume: 25%"},   {3, 2, true, L"Volume: 67%"},   {0, 0, true, L"Volume: 0%"},
        {100, 80, false, L"Volume"},
    };
    CSkinTestWnd window;
    CSkinSlider& bar = window.volumeBar;
    bar.SetTooltip(L"Volume");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << "/" << c.maximum);
        bar.SetPercentInTooltip(c.percent);
        bar.SetMaximum(c.maximum);
        bar.SetPosition(c.position);
        EXPECT_EQ(bar.TooltipText(), c.expect);
        EXPECT_EQ(bar.GetTooltip(), L"Volume") << "the label itself stays";
    }
    // The tooltip shown is the value at the time the pointer rests there.
    bar.SetPercentInTooltip(true);
    bar.SetMaximum(100);
    bar.SetPosition(35);
    EXPECT_EQ(TooltipShownAt(bar, QPoint(2, 2)), QStringLiteral("Volume: 35%"));
    bar.SetPosition(90);
    EXPECT_EQ(TooltipShownAt(bar, QPoint(2, 2)), QStringLiteral("Volume: 90%"));
}

TEST(SkinTooltip, CutOffStringShowsItsWholeText) {
    CSkinTestWnd window;
    window.LayoutControls();
    CSkinString& title = window.titleString;
    title.Show(true);
    ASSERT_GT(title.width(), 40);
    title.SetText(L"Short");
    EXPECT_FALSE(title.IsCutOff());
    EXPECT_EQ(title.TooltipText(), L"");
    title.SetText(kLongTitle);
    EXPECT_TRUE(title.IsCutOff());
    EXPECT_EQ(title.TooltipText(), kLongTitle);
    // The strings are disabled so the mouse falls through to the window: the window shows their
    // tooltip then.
    title.setEnabled(false);
    const QPoint inside = title.geometry().center();
    EXPECT_EQ(window.DisabledControlTooltipAt(inside), kLongTitle);
    EXPECT_EQ(TooltipShownAt(window, inside), QString::fromStdWString(kLongTitle));
    title.SetText(L"Short");
    EXPECT_EQ(window.DisabledControlTooltipAt(inside), L"");
    EXPECT_EQ(TooltipShownAt(window, inside), QString());
    // A hidden string shows nothing.
    title.SetText(kLongTitle);
    title.Show(false);
    EXPECT_EQ(window.DisabledControlTooltipAt(inside), L"");
}

TEST(SkinTooltip, PlaylistRowTellsItsWholeTitleAndWhyItFailed) {
    CSkinTestWnd window(QSize(640, 400));
    window.ApplyPlaylistWidth(158);
    CSkinPlaylist& list = window.playlist;
    struct Row {
        std::wstring title;
        bool failed;
        std::wstring reason;
        std::wstring expect;
    } rows[] = {
        {L"short.mkv", false, L"", L""},
        {kLongTitle, false, L"", kLongTitle},
        {L"bad.mkv", true, L"Cannot open: invalid data", L"Cannot open: invalid data"},
        {kLongTitle, true, L"The file ends at 00:31", kLongTitle + L"\n" + L"The file ends at 00:31"},
        {L"x.mkv", true, L"", L""},  // failed, no reason known: nothing to add
    };
    for (const Row& r : rows) {
        const int index = list.InsertItem(list.GetCount(), r.title);
        auto* clip = new CClipInfo(L"/media/" + r.title);
        if (r.failed) clip->MarkLoadFailed(r.reason);
        list.SetItemData(index, clip);
    }
    list.AdjustColumns();
    window.LayoutControls();
    CListCtrlApp& view = list.View();
    for (int i = 0; i < list.GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view.RowTooltip(i), rows[i].expect);
        const QRect cell = view.visualRect(view.model()->index(i, 0));
        EXPECT_EQ(TooltipShownAt(*view.viewport(), cell.center()), QString::fromStdWString(rows[i].expect));
    }
    // A row that loads later says nothing any more; a wider list shows the whole title.
    list.GetItemData(2)->MarkLoaded();
    EXPECT_EQ(view.RowTooltip(2), L"");
    view.setColumnWidth(0, 2000);
    EXPECT_EQ(view.RowTooltip(1), L"");
}
