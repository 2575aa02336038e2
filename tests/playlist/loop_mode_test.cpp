// Loop modes and the playlist operator: navigation of every mode as a table, the active-row
// rules, SetLoopMode matching, forwarding of the list's activation.
#include <gtest/gtest.h>

#include "playback/clip_info.h"
#include "playlist/loop_mode.h"
#include "playlist/memory_playlist.h"
#include "playlist/playlist_operator.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

// Each table row picks its step from these values. NavigationTable's switch turns the value into a
// call on the operator and OpName turns it into text for the trace, so a new value needs a case in
// both.
enum class Op { First, Last, Previous, Next };

// One navigation step on a list of `count` rows. hasPrevious and hasNext serve twice: they are
// compared with the operator's answers before the step, and they decide whether a Previous or Next
// must return null.
struct NavCase {
    const wchar_t* mode;
    int count;
    int active;  // before the operation
    Op op;
    int expectActive;  // after
    bool hasPrevious;  // before the operation, with `active`
    bool hasNext;
};

// With playlist_no_loop, 4 rows and row 3 active, Next has no neighbour: it returns null and row 3
// stays. First and Last are not refused that way, so single_file_no_loop must still return the
// record of row 2 for them.
const NavCase kNavCases[] = {
    // playlist_loop: wraps both ways; always has a neighbour.
    {L"playlist_loop", 4, 1, Op::Next, 2, true, true},
    {L"playlist_loop", 4, 3, Op::Next, 0, true, true},
    {L"playlist_loop", 4, 0, Op::Previous, 3, true, true},
    {L"playlist_loop", 4, 2, Op::First, 0, true, true},
    {L"playlist_loop", 4, 1, Op::Last, 3, true, true},
    {L"playlist_loop", 1, 0, Op::Next, 0, true, true},
    // playlist_no_loop: refuses at the ends, the active row stays.
    {L"playlist_no_loop", 4, 1, Op::Next, 2, true, true},
    {L"playlist_no_loop", 4, 3, Op::Next, 3, true, false},
    {L"playlist_no_loop", 4, 0, Op::Previous, 0, false, true},
    {L"playlist_no_loop", 4, 2, Op::Previous, 1, true, true},
    {L"playlist_no_loop", 4, 2, Op::First, 0, true, true},
    {L"playlist_no_loop", 4, 0, Op::Last, 3, false, true},
    {L"playlist_no_loop", 1, 0, Op::Next, 0, false, false},
    // single_file_loop: always the same row.
    {L"single_file_loop", 4, 2, Op::Next, 2, true, true},
    {L"single_file_loop", 4, 2, Op::Previous, 2, true, true},
    {L"single_file_loop", 4, 2, Op::First, 2, true, true},
    {L"single_file_loop", 4, 2, Op::Last, 2, true, true},
    // single_file_no_loop: no neighbours, nothing moves.
    {L"single_file_no_loop", 4, 2, Op::Next, 2, false, false},
    {L"single_file_no_loop", 4, 2, Op::Previous, 2, false, false},
    {L"single_file_no_loop", 4, 2, Op::First, 2, false, false},
    {L"single_file_no_loop", 4, 2, Op::Last, 2, false, false},
    // playlist_shuffle: first and last do not move (Next/Previous checked separately).
    {L"playlist_shuffle", 4, 2, Op::First, 2, true, true},
    {L"playlist_shuffle", 4, 2, Op::Last, 2, true, true},
};

const char* OpName(Op op) {
    switch (op) {
        case Op::First: return "First";
        case Op::Last: return "Last";
        case Op::Previous: return "Previous";
        case Op::Next: return "Next";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace

TEST(LoopModeTest, NavigationTable) {
    for (const auto& c : kNavCases) {
        // The mode is narrowed one character at a time, which keeps the text intact because the
        // names are plain ASCII.
        SCOPED_TRACE(::testing::Message() << std::string(c.mode, c.mode + wcslen(c.mode)) << " n=" << c.count
                                          << " a=" << c.active << " " << OpName(c.op));
        CMemoryPlaylist list;
        FillRows(list, c.count);
        CPlaylistOperator op;
        op.SetAdapter(&list);
        // The adapter has to be set first: SetAdapter puts the operator back to playlist_loop, so
        // a mode chosen before it would be lost.
        op.SetLoopMode(c.mode);
        list.SetActive(c.active);
        // Asked before the step, since the flags describe the row in `active` and not the one the
        // step lands on.
        EXPECT_EQ(op.HasPrevious(), c.hasPrevious);
        EXPECT_EQ(op.HasNext(), c.hasNext);
        CClipInfo* got = nullptr;
        switch (c.op) {
            case Op::First: got = op.First(); break;
            case Op::Last: got = op.Last(); break;
            case Op::Previous: got = op.Previous(); break;
            case Op::Next: got = op.Next(); break;
        }
        EXPECT_EQ(list.GetActive(), c.expectActive);
        const bool refused = (c.op == Op::Next && !c.hasNext) || (c.op == Op::Previous && !c.hasPrevious);
        if (refused)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_EQ(got, list.GetItemData(c.expectActive));
    }
}

// The user's Previous and Next: the loop mode's own, except that single_file_loop moves to the
// neighbouring row (wrapping) while the automatic Next above keeps repeating the row.
TEST(PlaylistOperatorTest, UserNavigationMovesOnInSingleFileLoop) {
    // allowed is both the expected HasUserNext or HasUserPrevious answer and whether the step
    // returns a record. An unchanged row does not mean a refusal: with single_file_loop and one
    // row, Next wraps from 0 to 0 and is allowed.
    struct Case {
        const wchar_t* mode;
        int count;
        int active;
        bool next;  // else Previous
        int expectActive;
        bool allowed;
    } cases[] = {
        {L"single_file_loop", 4, 1, true, 2, true},
        {L"single_file_loop", 4, 3, true, 0, true},
        {L"single_file_loop", 4, 2, false, 1, true},
        {L"single_file_loop", 4, 0, false, 3, true},
        {L"single_file_loop", 1, 0, true, 0, true},
        {L"single_file_no_loop", 4, 2, true, 2, false},
        {L"single_file_no_loop", 4, 2, false, 2, false},
        {L"playlist_no_loop", 4, 3, true, 3, false},
        {L"playlist_no_loop", 4, 0, false, 0, false},
        {L"playlist_no_loop", 4, 1, true, 2, true},
        {L"playlist_loop", 4, 3, true, 0, true},
        {L"playlist_loop", 4, 0, false, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::string(c.mode, c.mode + wcslen(c.mode)) << " a=" << c.active
                                          << (c.next ? " next" : " previous"));
        CMemoryPlaylist list;
        FillRows(list, c.count);
        CPlaylistOperator op;
        op.SetAdapter(&list);
        op.SetLoopMode(c.mode);
        list.SetActive(c.active);
        EXPECT_EQ(c.next ? op.HasUserNext() : op.HasUserPrevious(), c.allowed);
        CClipInfo* got = c.next ? op.UserNext() : op.UserPrevious();
        EXPECT_EQ(list.GetActive(), c.expectActive);
        EXPECT_EQ(got, c.allowed ? list.GetItemData(c.expectActive) : nullptr);
        EXPECT_EQ(op.GetLoopMode()->GetName(), c.mode) << "the user's step leaves the mode as it was";
    }
    // The automatic step of single_file_loop still repeats the row.
    CMemoryPlaylist list;
    FillRows(list, 3);
    CPlaylistOperator op;
    op.SetAdapter(&list);
    op.SetLoopMode(L"single_file_loop");
    // A middle row, so a wrong step in either direction would show as row 0 or row 2.
    list.SetActive(1);
    EXPECT_EQ(op.Next(), list.GetItemData(1));
    EXPECT_EQ(list.GetActive(), 1);
}

// Alternates Next and Previous 400 times, starting with no active row. With uniform draws from 5
// rows the chance of missing a given one is (4/5)^400, practically zero, so an unseen row means
// the draw cannot reach it.
TEST(LoopModeTest, ShuffleDrawsRowsInRangeAndReachesEveryRow) {
    CMemoryPlaylist list;
    FillRows(list, 5);
    CPlaylistOperator op;
    op.SetAdapter(&list);
    op.SetLoopMode(L"playlist_shuffle");
    std::srand(7);
    bool seen[5] = {};
    for (int i = 0; i < 400; ++i) {
        CClipInfo* clip = (i % 2) ? op.Next() : op.Previous();
        int a = list.GetActive();
        // These must be fatal, because the row is used as an index into seen just below.
        ASSERT_GE(a, 0);
        ASSERT_LT(a, 5);
        ASSERT_EQ(clip, list.GetItemData(a));
        seen[a] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

// The other tests recognise the selected mode by comparing pointers, which works only if Instance
// returns the same object each time.
TEST(LoopModeTest, ModesAreSingletons) {
    EXPECT_EQ(CLoopModePlaylistLoop::Instance(), CLoopModePlaylistLoop::Instance());
    // Pointers to two different mode classes cannot be compared directly, so both are converted to
    // the common interface.
    EXPECT_NE(static_cast<ILoopMode*>(CLoopModePlaylistLoop::Instance()),
              static_cast<ILoopMode*>(CLoopModePlaylistOnce::Instance()));
}

// The whole keyword has to match apart from case: "playlist_shuffle " with its trailing space is
// not trimmed and ends up as playlist_loop, just like an unknown or empty keyword.
TEST(PlaylistOperatorTest, SetLoopModeIgnoresCaseAndFallsBackToPlaylistLoop) {
    struct Case {
        const wchar_t* keyword;
        ILoopMode* expect;
    } cases[] = {
        {L"PLAYLIST_SHUFFLE", CLoopModePlaylistShuffle::Instance()},
        {L"Single_File_Loop", CLoopModeSingleFileLoop::Instance()},
        {L"single_file_no_loop", CLoopModeSingleFileOnce::Instance()},
        {L"playlist_NO_loop", CLoopModePlaylistOnce::Instance()},
        {L"playlist_loop", CLoopModePlaylistLoop::Instance()},
        {L"no such mode", CLoopModePlaylistLoop::Instance()},
        {L"", CLoopModePlaylistLoop::Instance()},
        {L"playlist_shuffle ", CLoopModePlaylistLoop::Instance()},
    };
    for (const auto& c : cases) {
        CMemoryPlaylist list;
        CPlaylistOperator op;
        op.SetAdapter(&list);
        CEventRecorder log;
        log.Listen(op, {L"LoopModeChanged"});
        std::wstring seenKeyword;
        // The event passes the keyword as a bare pointer in its first argument, so the text is
        // copied while the notification runs instead of being read afterwards.
        struct KeywordGrab : IObserver {
            std::wstring* out;
            void Update(ISubject*, const std::wstring&, int, EventArg a1, EventArg) override {
                *out = reinterpret_cast<const wchar_t*>(a1);
            }
        } grab;
        // Set before Attach, since Update writes through this pointer.
        grab.out = &seenKeyword;
        op.Attach(&grab, L"LoopModeChanged", 0);
        op.SetLoopMode(c.keyword);
        EXPECT_EQ(op.GetLoopMode(), c.expect);
        // One event is due even for playlist_loop, which SetAdapter had already selected: choosing
        // the current mode again is still announced.
        ASSERT_EQ(log.Count(L"LoopModeChanged"), 1);
        EXPECT_EQ(reinterpret_cast<ILoopMode*>(log.Events()[0].arg2), c.expect);
        // The event carries the keyword as the caller wrote it, for example "no such mode", while
        // the second argument names the mode really chosen.
        EXPECT_EQ(seenKeyword, c.keyword);
    }
}

// Setting an adapter resets the mode even when it is the same adapter again, so callers have to
// choose their loop mode afterwards.
TEST(PlaylistOperatorTest, SetAdapterSelectsPlaylistLoop) {
    CMemoryPlaylist list;
    CPlaylistOperator op;
    EXPECT_EQ(op.GetLoopMode(), CLoopModePlaylistLoop::Instance());  // made on first use
    op.SetAdapter(&list);
    op.SetLoopMode(L"playlist_shuffle");
    op.SetAdapter(&list);
    EXPECT_EQ(op.GetLoopMode(), CLoopModePlaylistLoop::Instance());
}

TEST(PlaylistOperatorTest, EmptyListNavigatesNowhereAndRaisesNothing) {
    CMemoryPlaylist list;
    CPlaylistOperator op;
    op.SetAdapter(&list);
    for (const wchar_t* mode : {L"playlist_loop", L"playlist_no_loop", L"playlist_shuffle", L"single_file_loop"}) {
        // Chosen before the recorder listens, because SetLoopMode raises an event of its own and
        // the log must stay empty.
        op.SetLoopMode(mode);
        CEventRecorder log;
        log.Listen(op, {L"LoopModeChanged", L"ListItemActived"});
        EXPECT_EQ(op.GetCurrent(), nullptr);
        EXPECT_EQ(op.Next(), nullptr);
        EXPECT_EQ(op.Previous(), nullptr);
        EXPECT_EQ(op.First(), nullptr);
        EXPECT_EQ(op.Last(), nullptr);
        EXPECT_FALSE(op.HasNext());
        EXPECT_FALSE(op.HasPrevious());
        EXPECT_FALSE(op.CanNavigate());
        // The operator says false for an empty list, although the adapter's own AllFailed says
        // true for one.
        EXPECT_FALSE(op.AllFailed());
        EXPECT_EQ(op.GetCount(), 0);
        EXPECT_EQ(list.GetActive(), -1);
        EXPECT_TRUE(log.Events().empty());
        // The recorder dies at the end of this pass while the operator lives on, so it must not
        // stay attached.
        op.DetachAll(&log);
    }
    CPlaylistOperator noAdapter;
    EXPECT_EQ(noAdapter.GetCurrent(), nullptr);
    EXPECT_EQ(noAdapter.Next(), nullptr);
    EXPECT_EQ(noAdapter.GetCount(), 0);
}

// The phases share one list and operator, and each puts the active row into the state it needs
// before asking.
TEST(PlaylistOperatorTest, ActiveRowRules) {
    CMemoryPlaylist list;
    FillRows(list, 3);
    CPlaylistOperator op;
    op.SetAdapter(&list);
    // No active row: GetCurrent makes row 0 active and scrolls it into view.
    EXPECT_EQ(list.GetActive(), -1);
    EXPECT_EQ(op.GetCurrent(), list.GetItemData(0));
    EXPECT_EQ(list.GetActive(), 0);
    EXPECT_EQ(list.GetVisibleRow(), 0);
    // First/Last go without the active-row step: in shuffle with no active row they find nothing.
    list.SetActive(-1);
    op.SetLoopMode(L"playlist_shuffle");
    EXPECT_EQ(op.First(), nullptr);
    EXPECT_EQ(list.GetActive(), -1);
    // HasNext makes a row active too.
    op.SetLoopMode(L"playlist_no_loop");
    // Row 0 becomes active first and the answer is given from there: it has row 1 after it, so
    // even playlist_no_loop says yes.
    EXPECT_TRUE(op.HasNext());
    EXPECT_EQ(list.GetActive(), 0);
    // An active index that names no row any more (rows deleted under it) counts as none.
    list.SetActive(7);
    EXPECT_EQ(op.GetCurrent(), list.GetItemData(0));
    EXPECT_EQ(list.GetActive(), 0);
}

// The flags are read from the records at the time of the call, so changing them needs no notice to
// the operator. Two failed rows of three are not enough.
TEST(PlaylistOperatorTest, AllFailedFollowsTheRecords) {
    CMemoryPlaylist list;
    FillRows(list, 3);
    CPlaylistOperator op;
    op.SetAdapter(&list);
    EXPECT_FALSE(op.AllFailed());
    list.GetItemData(0)->loadFailed = 1;
    list.GetItemData(2)->loadFailed = 1;
    EXPECT_FALSE(op.AllFailed());
    list.GetItemData(1)->loadFailed = 1;
    EXPECT_TRUE(op.AllFailed());
    // A row without a record counts as failed; the adapter alone calls an empty list all-failed.
    CMemoryPlaylist bare;
    bare.InsertItem(0, L"x");
    EXPECT_TRUE(bare.AllFailed());
    CMemoryPlaylist empty;
    EXPECT_TRUE(empty.AllFailed());
}

// The activated row arrives unchanged as the first argument of the operator's own event, with 0 as
// the second.
TEST(PlaylistOperatorTest, ForwardsListActivation) {
    CMemoryPlaylist list;
    FillRows(list, 3);
    CPlaylistOperator op;
    op.SetAdapter(&list);
    CEventRecorder log;
    log.Listen(op, {L"ListItemActived"});
    list.ActivateRow(2);
    ASSERT_EQ(log.Events().size(), 1u);
    EXPECT_EQ(log.Events()[0].arg1, 2);
    EXPECT_EQ(log.Events()[0].arg2, 0);
    // A new adapter replaces the old subscription.
    CMemoryPlaylist other;
    op.SetAdapter(&other);
    list.ActivateRow(1);
    // The total of 2 shows that the old list's row 1 was not forwarded. The new list is empty, yet
    // its activation of row 0 is passed on, so forwarding does not check the row.
    other.ActivateRow(0);
    ASSERT_EQ(log.Events().size(), 2u);
    EXPECT_EQ(log.Events()[1].arg1, 0);
}
