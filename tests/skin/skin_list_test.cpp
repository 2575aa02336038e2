// The playlist control: rows and records through the playlist interface, keyboard moves, colours,
// events, column fitting, sorting, and the playlist operator driving it.
#include <gtest/gtest.h>

#include <QTest>

#include "playback/clip_info.h"
#include "playlist/playlist_operator.h"
#include "playlist/playlist_sort.h"
#include "support/skin_test_support.h"

namespace {

// Gives each test its own window and two views of the one playlist in it: the concrete control and
// the interface that other code drives. A change made through either reference is therefore
// visible through the other.
struct ListFixture {
    // Must stay the first member: members are initialised in declaration order, and both
    // references bind to the playlist inside this window.
    CSkinTestWnd window{QSize(640, 400)};
    CSkinPlaylist& list;
    IPlaylistAdapter& adapter;
    ListFixture() : list(window.playlist), adapter(window.playlist) {}

    // Rows "a", "b", ... each with a record whose title is the row's text.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            // One letter per row lets a whole row order be compared as a short string such as
            // "badce".
            const std::wstring title(1, static_cast<wchar_t>(L'a' + i));
            adapter.InsertItem(adapter.GetCount(), title);
            auto* clip = new CClipInfo(L"/media/" + title + L".mkv");
            clip->title = title;
            // Sizes fall as the letters rise (a is 100, b is 99), so an ascending sort by size has
            // to reverse the list.
            clip->fileSize = static_cast<std::uint64_t>(100 - i);
            // The row was just appended, so it is the last one; the record passes to it as a raw
            // pointer and Fill keeps no copy.
            adapter.SetItemData(adapter.GetCount() - 1, clip);
        }
    }
    std::wstring Titles() {
        std::wstring titles;
        for (int i = 0; i < adapter.GetCount(); ++i) titles += adapter.GetItemText(i);
        return titles;
    }
    // Clears the old selection first, so that exactly the given rows are selected afterwards.
    void Select(std::initializer_list<int> rows) {
        list.View().clearSelection();
        for (int row : rows) list.View().SetRowSelected(row, true);
    }
    // Rows are visited from the top, so the result is in ascending order whatever order they were
    // selected in.
    std::vector<int> Selected() {
        std::vector<int> rows;
        for (int i = 0; i < adapter.GetCount(); ++i)
            if (adapter.IsSelected(i)) rows.push_back(i);
        return rows;
    }
    // Ctrl is the default because the row moves need it; pass {} for a plain key such as Delete or
    // Return.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(&list.View(), key, modifiers);
    }
};

}  // namespace

TEST(SkinList, KeyboardMovesOfSelectedRows) {
    struct Case {
        const char* name;
        // Each list is in ascending order, since the test follows its first entry. Up and Down
        // shift each selected row by one: with rows 1 and 3, b passes a and d passes c, giving
        // "badce". Home and End shift the whole selection by one distance and keep its gaps: for
        // rows 0 and 2, End needs two steps to bring c to row 4, so a goes from 0 to 2 and the
        // result is "bdaec".
        std::initializer_list<int> selected;
        Qt::Key key;
        const wchar_t* titles;
        std::vector<int> selectedAfter;
    } cases[] = {
        {"Ctrl+Up on the first row does nothing", {0}, Qt::Key_Up, L"abcde", {0}},
        {"Ctrl+Down on the last row does nothing", {4}, Qt::Key_Down, L"abcde", {4}},
        {"Ctrl+End with the last row selected moves nothing", {1, 4}, Qt::Key_End, L"abcde", {1, 4}},
        {"Ctrl+Up moves every selected row", {1, 3}, Qt::Key_Up, L"badce", {0, 2}},
        {"Ctrl+Down moves every selected row", {1, 3}, Qt::Key_Down, L"acbed", {2, 4}},
        {"Ctrl+Up stops at a row already at the top", {0, 2}, Qt::Key_Up, L"abcde", {0, 2}},
        {"Ctrl+Home brings the first selected row to the top", {2, 3}, Qt::Key_Home, L"cdabe", {0, 1}},
        {"Ctrl+End brings the last selected row to the bottom", {0, 2}, Qt::Key_End, L"bdaec", {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        f.Fill(5);
        f.adapter.SetActive(1);
        // Taken before the key press, so that the same record can be looked for at the row's new
        // place.
        CClipInfo* record = f.adapter.GetItemData(*c.selected.begin());
        f.Select(c.selected);
        // NoUpdate makes the row current without changing the selection; otherwise the selection
        // of several rows set up just above could be lost.
        f.list.View().setCurrentItem(f.list.View().topLevelItem(*c.selected.begin()), 0, QItemSelectionModel::NoUpdate);
        f.Key(c.key);
        EXPECT_EQ(f.Titles(), c.titles);
        EXPECT_EQ(f.Selected(), c.selectedAfter);
        // Texts, record and focus travel with the row; the active index stays.
        const int moved = f.list.View().GetSelectionMark();
        // Stops here when no row has the mark, because the next lines use the index to reach into
        // a record.
        ASSERT_GE(moved, 0);
        EXPECT_EQ(f.adapter.GetItemData(moved), record);
        EXPECT_EQ(f.adapter.GetItemData(moved)->title, f.adapter.GetItemText(moved));
        EXPECT_EQ(f.adapter.GetActive(), 1);
    }
}

TEST(SkinList, RowColoursForOrdinaryActiveAndFailedRows) {
    ListFixture f;
    f.Fill(3);
    f.adapter.SetActive(1);
    // The flag is set straight on the record with no call to the view, so the view has to take the
    // colour from the record when it is asked.
    f.adapter.GetItemData(2)->loadFailed = 1;
    CListCtrlApp& view = f.list.View();
    EXPECT_EQ(view.RowTextColor(0), SkinRgb(0, 0, 0));
    EXPECT_EQ(view.RowBackgroundColor(0), SkinRgb(225, 225, 255));
    EXPECT_EQ(view.RowTextColor(1), SkinRgb(75, 160, 20));
    EXPECT_EQ(view.RowBackgroundColor(1), SkinRgb(172, 255, 172));
    EXPECT_EQ(view.RowTextColor(2), SkinRgb(255, 60, 60));
    // A failed active row keeps the error colour on the highlight background.
    f.adapter.SetActive(2);
    EXPECT_EQ(view.RowTextColor(2), SkinRgb(255, 60, 60));
    EXPECT_EQ(view.RowBackgroundColor(2), SkinRgb(172, 255, 172));

    // And the painted list shows them: the far right of each row (no text there) and the empty area.
    f.adapter.SetActive(1);
    const QImage shown = RenderAt(view, 1.0);
    const int x = view.viewport()->width() - 3;
    // Item rectangles are in viewport coordinates while the image covers the whole view, so the
    // point is mapped before the pixel is read. The mask drops alpha and leaves only the colour to
    // compare.
    auto rowPixel = [&](int row) {
        const QRect r = view.visualItemRect(view.topLevelItem(row));
        return QColor(shown.pixel(view.viewport()->mapTo(&view, QPoint(x, r.center().y())))).rgb() & 0xffffff;
    };
    EXPECT_EQ(rowPixel(0), QColor(225, 225, 255).rgb() & 0xffffff);
    EXPECT_EQ(rowPixel(1), QColor(172, 255, 172).rgb() & 0xffffff);
    // Three rows leave the bottom of the list empty, and that area must have the background of an
    // ordinary row.
    EXPECT_EQ(QColor(shown.pixel(x, view.height() - 3)).rgb() & 0xffffff, QColor(225, 225, 255).rgb() & 0xffffff);
}

TEST(SkinList, EventsOfTheListView) {
    ListFixture f;
    f.Fill(4);
    CEventRecorder log;
    // The recorder has to listen before the first input; after each input the tests look at its
    // latest entry.
    log.Listen(f.list, {L"ListItemActived", L"ListItemRightClicked", L"SelectedItemsDeleted"});
    CListCtrlApp& view = f.list.View();
    const QRect row2 = view.visualItemRect(view.topLevelItem(2));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, row2.center());
    // Calling back() on an empty list of events is undefined, so an empty log ends the test.
    ASSERT_FALSE(log.Empty());
    EXPECT_EQ(log.Events().back(), (CEventRecorder::Event{L"ListItemActived", 2, 0}));
    // Return has no position of its own and acts on the current row, which the double click has
    // left at row 2.
    f.Key(Qt::Key_Return, {});
    EXPECT_EQ(log.Events().back(), (CEventRecorder::Event{L"ListItemActived", 2, 0}));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, row2.center());
    EXPECT_EQ(log.Events().back().name, L"ListItemRightClicked");
    EXPECT_EQ(log.Events().back().arg1, 2);
    // The second argument is the top of the row in the view's coordinates, not the height of the
    // click, which was at the row's centre.
    EXPECT_EQ(log.Events().back().arg2, view.viewport()->mapTo(&view, row2.topLeft()).y());
}

TEST(SkinList, DeleteKeyFreesAndDeletesBeforeTheEvent) {
    ListFixture f;
    f.Fill(4);
    f.Select({1, 2});
    // Reads the row count from inside the notification. Of four rows, two are left only if the
    // deletion is already done by then; a count still at -1 would mean that the event never came.
    struct CountAtEvent : IObserver {
        CSkinPlaylist* list = nullptr;
        int count = -1;
        void Update(ISubject*, const std::wstring&, int, EventArg, EventArg) override { count = list->GetCount(); }
    } observer;
    observer.list = &f.list;
    f.list.Attach(&observer, L"SelectedItemsDeleted", 0);
    f.Key(Qt::Key_Delete, {});
    EXPECT_EQ(observer.count, 2);
    EXPECT_EQ(f.Titles(), L"ad");
}

TEST(SkinList, PlaylistInterfaceRowsAndRecords) {
    ListFixture f;
    EXPECT_TRUE(f.adapter.AllFailed());  // empty list
    EXPECT_EQ(f.adapter.GetActive(), -1);
    f.Fill(3);
    // The return value is the index where the row really landed, 3 after three rows, not the 99
    // asked for.
    EXPECT_EQ(f.adapter.InsertItem(99, L"z"), 3);  // past the end appends
    // A row inserted without a record gives null, and so does an index outside the list.
    EXPECT_EQ(f.adapter.GetItemData(3), nullptr);
    EXPECT_EQ(f.adapter.GetItemData(-1), nullptr);
    f.adapter.SetItemText(0, 1, L"01:15");
    EXPECT_EQ(f.list.View().GetCellText(0, 1), L"01:15");
    EXPECT_FALSE(f.adapter.AllFailed());
    for (int i = 0; i < 3; ++i) f.adapter.GetItemData(i)->loadFailed = 1;
    // The row without a record goes first, so that only rows with failed records remain for
    // AllFailed.
    f.adapter.DeleteItem(3);
    EXPECT_TRUE(f.adapter.AllFailed());
    EXPECT_TRUE(f.adapter.CanDelete(0));
    // DeleteSelected removes rows only: the caller keeps the record it took.
    CClipInfo* kept = f.adapter.GetItemData(0);
    f.Select({0});
    f.adapter.DeleteSelected();
    EXPECT_EQ(f.adapter.GetCount(), 2);
    delete kept;
}

TEST(SkinList, ColumnsFitAndNarrowWhenRowsOverflow) {
    ListFixture f;
    f.window.ApplyPlaylistWidth(158);
    CListCtrlApp& view = f.list.View();
    f.Fill(3);
    f.adapter.AdjustColumns();
    // The second column gets a fixed 40 pixels and the first takes whatever is left of the view's
    // width.
    EXPECT_EQ(view.columnWidth(1), 40);
    EXPECT_EQ(view.columnWidth(0), view.width() - 40);
    for (int i = 0; i < 60; ++i) f.adapter.InsertItem(f.adapter.GetCount(), L"more");
    // The narrower width below applies only when the rows do not fit on one page, so this must
    // hold first.
    ASSERT_GT(f.adapter.GetCount(), view.RowsPerPage());
    f.adapter.AdjustColumns();
    EXPECT_EQ(view.columnWidth(0), view.width() - 40 - 18);
}

TEST(SkinList, SortKeepsTheActiveRowOnItsItem) {
    ListFixture f;
    f.Fill(4);               // sizes 100, 99, 98, 97
    f.adapter.SetActive(1);  // "b"
    // Ascending sizes 97 to 100 give d, c, b, a. The active index has to change from 1 to 2 to
    // stay on b, whereas a keyboard move leaves the index as it is.
    f.adapter.Sort(kSortByFileSize);
    EXPECT_EQ(f.Titles(), L"dcba");
    EXPECT_EQ(f.adapter.GetActive(), 2);
    EXPECT_EQ(f.adapter.GetSortKey(), kSortByFileSize);
    f.adapter.Sort(kSortByFileSize);  // the same key again reverses
    EXPECT_EQ(f.Titles(), L"abcd");
    EXPECT_EQ(f.adapter.GetActive(), 1);
    // The shuffled order cannot be predicted, so only the number of rows and the title of the
    // active row are checked.
    f.adapter.Sort(kSortShuffle);
    EXPECT_EQ(f.adapter.GetCount(), 4);
    EXPECT_EQ(f.adapter.GetItemText(f.adapter.GetActive()), L"b");
}

TEST(SkinList, PlaylistOperatorDrivesTheListThroughTheInterface) {
    ListFixture f;
    f.Fill(3);
    CPlaylistOperator op;
    op.SetAdapter(&f.adapter);
    CEventRecorder log;
    // Listens to the operator and not to the list, so the event seen below has gone through the
    // operator; exactly one entry shows that it is passed on once.
    log.Listen(op, {L"ListItemActived"});
    CListCtrlApp& view = f.list.View();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(view.topLevelItem(1)).center());
    ASSERT_EQ(log.Events().size(), 1u);
    EXPECT_EQ(log.Events()[0], (CEventRecorder::Event{L"ListItemActived", 1, 0}));
    // Sets a known starting point: from row 0, Next has to make row 1 active and return that row's
    // record.
    f.adapter.SetActive(0);
    CClipInfo* next = op.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->title, L"b");
    EXPECT_EQ(f.adapter.GetActive(), 1);
}
