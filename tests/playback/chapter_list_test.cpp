// Moving between chapters: which chapter plays, where next and previous go (the grace after a
// chapter's start), and the names the menu and the messages use.
#include "playback/chapter_list.h"

#include <gtest/gtest.h>

namespace {

// UNITS is one second in 100 ns steps, so the chapters start at 0, 10 and 20 s. The middle title
// is empty on purpose: it drives the numbered fallback name.
const std::vector<ClipChapter> kThree = {{0, L"Opening"}, {10 * UNITS, L""}, {20 * UNITS, L"Ending"}};
// A file whose first chapter starts late.
const std::vector<ClipChapter> kLateStart = {{5 * UNITS, L"A"}, {8 * UNITS, L"B"}};

}  // namespace

// Previous restarts the current chapter once the grace has passed and goes one chapter back before
// that. With no earlier chapter it stays at the first start. Ahead of the first chapter the index
// is -1, and both moves lead to its start at 5 s.
TEST(ChapterList, WhereEachMoveGoes) {
    struct Case {
        const char* what;
        const std::vector<ClipChapter>* chapters;
        REFERENCE_TIME position;
        int index;
        std::optional<REFERENCE_TIME> next, previous;
    } cases[] = {
        {"at the start", &kThree, 0, 0, 10 * UNITS, 0},
        {"2 s in", &kThree, 2 * UNITS, 0, 10 * UNITS, 0},
        {"on a start", &kThree, 10 * UNITS, 1, 20 * UNITS, 0},
        {"just under the grace", &kThree, 10 * UNITS + kChapterBackGrace - 1, 1, 20 * UNITS, 0},
        {"at the grace", &kThree, 10 * UNITS + kChapterBackGrace, 1, 20 * UNITS, 10 * UNITS},
        {"in the last", &kThree, 25 * UNITS, 2, std::nullopt, 20 * UNITS},
        {"before the first chapter", &kLateStart, 2 * UNITS, -1, 5 * UNITS, 5 * UNITS},
        {"second of two, inside the grace", &kLateStart, 9 * UNITS, 1, std::nullopt, 5 * UNITS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChapterIndexAt(*c.chapters, c.position), c.index) << c.what;
        EXPECT_EQ(NextChapterStart(*c.chapters, c.position), c.next) << c.what;
        EXPECT_EQ(PreviousChapterStart(*c.chapters, c.position), c.previous) << c.what;
    }
    const std::vector<ClipChapter> none;
    // An empty list gives -1 and no target, at whatever position is asked.
    EXPECT_EQ(ChapterIndexAt(none, 5 * UNITS), -1);
    EXPECT_EQ(NextChapterStart(none, 0), std::nullopt);
    EXPECT_EQ(PreviousChapterStart(none, 5 * UNITS), std::nullopt);
}

TEST(ChapterList, NamesAndSeekBarSeconds) {
    EXPECT_EQ(ChapterName(kThree, 0), L"Opening");
    EXPECT_EQ(ChapterName(kThree, 1), L"Chapter 2");  // untitled: numbered from 1
    // Index 3 is one past the last chapter; both bounds yield an empty name.
    EXPECT_EQ(ChapterName(kThree, 3), L"");
    EXPECT_EQ(ChapterName(kThree, -1), L"");
    // Seconds are cut, not rounded: 19999999 / 10000000 gives 1.
    EXPECT_EQ(ChapterStartSeconds({{0, L""}, {19999999, L""}, {20 * UNITS, L""}}), (std::vector<int>{0, 1, 20}));
}
