// Sorting of playlist rows: keys, direction flip, the active row following its record, and the
// shuffle key's inconsistent answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "playback/clip_info.h"
#include "playlist/memory_playlist.h"
#include "playlist/playlist_sort.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

// Appends by inserting at the current row count. The row's data is the clip pointer itself, so
// tests can follow one record through a sort by comparing pointers.
void AddRow(CMemoryPlaylist& list, CClipInfo* clip) {
    int row = list.InsertItem(list.GetCount(), DisplayTitle(*clip));
    list.SetItemData(row, clip);
}

// Builds each title from the record attached to the row, not from the row's stored text, so the
// order checked is that of the records.
std::vector<std::wstring> Titles(CMemoryPlaylist& list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(DisplayTitle(*list.GetItemData(i)));
    return out;
}

}  // namespace

TEST(SortTest, TitleTwiceFlipsOrderAndKeepsThePlayingRowActive) {
    CMemoryPlaylist list;
    AddRow(list, MakeClip(L"/m/b.mp3", L"beta"));
    AddRow(list, MakeClip(L"/m/A.mp3", L""));  // no title: file name "A.mp3"
    AddRow(list, MakeClip(L"/m/c.mp3", L"Gamma"));
    AddRow(list, MakeClip(L"/m/d.mp3", L"delta"));
    // Row 2 is "Gamma", which the first sort moves to row 3 and the second to row 0. The active
    // index must therefore change for the same record to stay active.
    list.SetActive(2);
    CClipInfo* playing = list.GetItemData(2);

    list.Sort(kSortByTitle);
    // Case must be ignored for this order: by character code "Gamma" would come before "beta".
    EXPECT_EQ(Titles(list), (std::vector<std::wstring>{L"A.mp3", L"beta", L"delta", L"Gamma"}));
    EXPECT_EQ(list.GetItemData(list.GetActive()), playing);
    EXPECT_EQ(list.GetSortKey(), kSortByTitle);
    EXPECT_EQ(list.GetVisibleRow(), list.GetActive());

    list.Sort(kSortByTitle);
    EXPECT_EQ(Titles(list), (std::vector<std::wstring>{L"Gamma", L"delta", L"beta", L"A.mp3"}));
    EXPECT_EQ(list.GetItemData(list.GetActive()), playing);

    // Another key starts ascending again.
    list.Sort(kSortByFileSize);
    // The size sort in between makes title a new key again, so this call doesn't count as another
    // repeat that flips the direction.
    list.Sort(kSortByTitle);
    EXPECT_EQ(Titles(list).front(), L"A.mp3");
    EXPECT_EQ(list.GetItemData(list.GetActive()), playing);
}

TEST(SortTest, NumericKeysAscendingThenDescending) {
    struct Case {
        int key;
        void (*set)(CClipInfo&, int rank);
    } cases[] = {
        {kSortByFileSize, [](CClipInfo& c, int r) { c.fileSize = 1000u * static_cast<unsigned>(r); }},
        {kSortByCreateTime, [](CClipInfo& c, int r) { c.creationTime = 1700000000000000000LL + r; }},
        {kSortByLastAccessTime, [](CClipInfo& c, int r) { c.lastAccessTime = 1600000000000000000LL + r * 7; }},
        {kSortByAddTime, [](CClipInfo& c, int r) { c.addTime = 4000000000u + static_cast<unsigned>(r); }},
    };
    // Neither ascending nor descending, so a sort that leaves the rows alone fails both checks
    // below.
    const int ranks[] = {3, 0, 4, 1, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CMemoryPlaylist list;
        for (int r : ranks) {
            CClipInfo* clip = MakeClip(L"/m/" + std::to_wstring(r), std::to_wstring(r));
            c.set(*clip, r);
            AddRow(list, clip);
        }
        list.Sort(c.key);
        EXPECT_EQ(Titles(list), (std::vector<std::wstring>{L"0", L"1", L"2", L"3", L"4"}));
        list.Sort(c.key);
        EXPECT_EQ(Titles(list), (std::vector<std::wstring>{L"4", L"3", L"2", L"1", L"0"}));
    }
}

TEST(SortTest, SizesAboveFourGigabytesCompareAsUnsigned64) {
    CClipInfo a, b;
    // The low 32 bits are all zero, so a comparison cut to 32 bits would see 0 against 5 and put
    // the larger file first.
    a.fileSize = 0x1'0000'0000ull;  // 4 GiB
    b.fileSize = 5;
    EXPECT_GT(ComparePlaylistRecords(&a, &b, kSortByFileSize), 0);
    EXPECT_EQ(ComparePlaylistRecords(&a, nullptr, kSortByFileSize), 0);
    EXPECT_EQ(ComparePlaylistRecords(&a, &b, 12345), 0);  // unknown key: equal
}

TEST(SortTest, NoActiveRowStaysNoActiveRow) {
    CMemoryPlaylist list;
    FillRows(list, 4);
    list.Sort(kSortByTitle);
    EXPECT_EQ(list.GetActive(), -1);
    CMemoryPlaylist empty;
    // An empty list leaves the sort key at 0 instead of recording the title key.
    empty.Sort(kSortByTitle);  // nothing to do, no key remembered
    EXPECT_EQ(empty.GetSortKey(), 0);
}

TEST(SortTest, UnknownKeyKeepsOrderAndSelectionMovesWithRows) {
    CMemoryPlaylist list;
    AddRow(list, MakeClip(L"/m/c", L"c"));
    AddRow(list, MakeClip(L"/m/a", L"a"));
    AddRow(list, MakeClip(L"/m/b", L"b"));
    // The selection must travel with its record: "c" goes from row 0 to row 2 once the titles are
    // sorted.
    list.SetSelected(0, true);  // "c"
    list.Sort(0);               // header click: a key nothing fills, all rows equal
    EXPECT_EQ(Titles(list), (std::vector<std::wstring>{L"c", L"a", L"b"}));
    list.Sort(kSortByTitle);
    EXPECT_EQ(Titles(list), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_FALSE(list.IsSelected(0));
}

TEST(SortTest, ShuffleIsAPermutationAndKeepsTheActiveRecord) {
    CMemoryPlaylist list;
    FillRows(list, 200);
    list.SetActive(50);
    CClipInfo* active = list.GetItemData(50);
    std::srand(1);
    list.Sort(kSortShuffle);
    std::set<std::wstring> titles;
    // The set drops duplicates, so a row lost or overwritten by a copy of another would leave
    // fewer than 200 titles.
    for (auto& t : Titles(list)) titles.insert(t);
    EXPECT_EQ(titles.size(), 200u);
    EXPECT_EQ(list.GetItemData(list.GetActive()), active);
    std::vector<std::wstring> ordered;
    for (int i = 0; i < 200; ++i) ordered.push_back(L"row" + std::to_wstring(i));
    EXPECT_NE(Titles(list), ordered);  // 200 rows left in place by chance: practically impossible
}

TEST(SortTest, MergeSortIsStableAndBoundedUnderInconsistentAnswers) {
    std::vector<std::pair<int, int>> items;
    // The first number is the sort key, 0 to 6, shared by 142 or 143 items each. The second is the
    // original index, which must still rise within equal keys if the sort is stable.
    for (int i = 0; i < 1000; ++i) items.push_back({i % 7, i});
    MergeSortRows(items, [](const auto& a, const auto& b) { return a.first - b.first; });
    for (std::size_t i = 1; i < items.size(); ++i) {
        ASSERT_LE(items[i - 1].first, items[i].first);
        if (items[i - 1].first == items[i].first) {
            ASSERT_LT(items[i - 1].second, items[i].second);
        }
    }
    // A comparison that contradicts itself must still yield a permutation.
    std::vector<int> v(5000);
    for (int i = 0; i < 5000; ++i) v[static_cast<std::size_t>(i)] = i;
    unsigned state = 12345;
    MergeSortRows(v, [&](int, int) {
        // Unsigned arithmetic wraps, so the sequence is well defined and repeatable. The result is
        // -1, 0 or 1 whatever the two items are; std::sort would have undefined behaviour with
        // such a comparison.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % 3) - 1;
    });
    // Sorting a copy must give back exactly 0 to 4999, which shows that no element was lost or
    // duplicated.
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
}

TEST(SortTest, TitleComparisonIgnoresCaseBeyondAscii) {
    EXPECT_EQ(CompareTitleText(L"ÉTÉ", L"été"), 0);
    // By character code "a" is greater than "A"; with case ignored, the third letter decides.
    EXPECT_LT(CompareTitleText(L"abc", L"ABD"), 0);
    // When one title is a prefix of the other, the shorter comes first.
    EXPECT_LT(CompareTitleText(L"ab", L"AB c"), 0);
}
