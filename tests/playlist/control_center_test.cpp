// The control center's decisions and file operations. Items here point at paths that do not exist
// (their loads fail at once, inside the engine's Load) or the decision is driven by raising the
// controller's media events directly; control_center_e2e_test.cpp plays real media.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/ini_document.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/loop_mode.h"
#include "playlist/memory_playlist.h"
#include "playlist/playlist_file.h"
#include "playback/support/media_event_log.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

const std::vector<std::wstring> kMediaEvents = {L"MediaLoading",   L"MediaLoaded",     L"MediaPlaying",
                                                L"MediaPaused",    L"MediaStopped",    L"MediaAborted",
                                                L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged"};

class ControlCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_.resize(320, 240);
        ASSERT_TRUE(center_.Init(&parent_, &list_, 500));
        media_.Listen(*center_.GetController(), kMediaEvents);
        missing_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"gone/";
    }
    void TearDown() override {
        center_.StopPlayback();
        center_.ReleaseGraph();
    }
    // Rows whose files do not exist.
    void AddMissing(int count) {
        for (int i = 0; i < count; ++i) center_.AddFile(missing_ + L"item" + std::to_wstring(i) + L".mp3");
    }
    std::vector<int> FailedRows() const {
        std::vector<int> rows;
        for (EventArg a : log_.Args1(L"MediaLoadFailed"))
            rows.push_back(RowOf(const_cast<CMemoryPlaylist&>(list_), reinterpret_cast<CClipInfo*>(a)));
        return rows;
    }

    QWidget parent_;
    CMemoryPlaylist list_;  // declared before the center: the list outlives it, as the window's does
    CControlCenter center_;
    CEventRecorder log_;
    CMediaEventLog media_{log_};  // the controller's typed notifications, by name
    std::wstring missing_;
};

}  // namespace

TEST_F(ControlCenterTest, AddFileFillsTheRecordFromTheFileSystem) {
    const std::wstring folder = FreshFolder("addfile");
    const std::wstring path = folder + L"Clip Name.MP3";
    WriteBytes(path, std::string(12345, 'x'));
    const std::uint32_t before = CClipInfo::SystemMilliseconds();
    center_.AddFile(path);
    center_.AddFile(folder + L"absent.ogg");
    ASSERT_EQ(list_.GetCount(), 2);

    CClipInfo* clip = list_.GetItemData(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->path, path);  // exactly as given, case kept
    EXPECT_EQ(clip->title, L"Clip Name.MP3");
    EXPECT_EQ(list_.GetCellText(0, 0), L"Clip Name.MP3");
    EXPECT_EQ(list_.GetCellText(0, 1), L"");
    EXPECT_EQ(clip->fileSize, 12345u);
    struct statx sx {};
    ASSERT_EQ(statx(AT_FDCWD, ToFsPath(path).c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &sx), 0);
    const auto ns = [](const statx_timestamp& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
    EXPECT_EQ(clip->creationTime, (sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : ns(sx.stx_mtime));
    EXPECT_EQ(clip->lastAccessTime, ns(sx.stx_atime));
    EXPECT_GE(clip->addTime - before, 0u);
    EXPECT_LT(clip->addTime - before, 60000u);  // "now", allowing for a slow machine
    EXPECT_EQ(clip->loadFailed, 0);

    CClipInfo* absent = list_.GetItemData(1);
    EXPECT_EQ(absent->title, L"absent.ogg");
    EXPECT_EQ(absent->fileSize, 0u);
    EXPECT_EQ(absent->creationTime, 0);
    EXPECT_EQ(absent->lastAccessTime, 0);
    EXPECT_EQ(list_.GetColumnWidth(1), 40);
}

TEST_F(ControlCenterTest, DoubleClickedRowPlaysAtOnce) {
    AddMissing(4);
    list_.ActivateRow(2);
    // No timer: the load was attempted inside the activation itself.
    ASSERT_FALSE(log_.Args1(L"MediaLoadFailed").empty());
    EXPECT_EQ(FailedRows().front(), 2);
    EXPECT_EQ(list_.GetItemData(2)->loadFailed, 1);
    EXPECT_EQ(center_.GetShiftState(), CClipShiftStateFinished::Instance());
}

TEST_F(ControlCenterTest, ActivationWithoutARowStartsNothing) {
    AddMissing(3);
    list_.ActivateRow(-1);  // double click with no row selected
    list_.ActivateRow(3);   // past the end
    SpinFor(50);
    EXPECT_TRUE(log_.Events().empty());
    EXPECT_EQ(list_.GetActive(), -1);
}

TEST_F(ControlCenterTest, SecondInitDoesNotDoubleTheEvents) {
    CMemoryPlaylist other;
    ASSERT_TRUE(center_.Init(&parent_, &other, 500));
    center_.AddFile(missing_ + L"x.mp3");
    EXPECT_EQ(other.GetCount(), 1);
    center_.Play();
    EXPECT_EQ(log_.Count(L"MediaLoadFailed"), 1);
    center_.Clear();
}

TEST_F(ControlCenterTest, EveryRowFailingTriesEachRowOnceAndStops) {
    const struct {
        const wchar_t* mode;
        int start;
    } cases[] = {{L"playlist_loop", 0}, {L"playlist_loop", 3}, {L"playlist_shuffle", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start);
        center_.Clear();
        log_.Clear();
        AddMissing(6);
        center_.GetOperator()->SetLoopMode(c.mode);
        list_.SetActive(c.start);
        center_.Play();
        std::vector<int> rows = FailedRows();
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows.front(), c.start);
        std::vector<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        if (std::wstring(c.mode) == L"playlist_loop") {
            for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], (rows[i - 1] + 1) % 6);
        }
        EXPECT_TRUE(list_.AllFailed());
        EXPECT_EQ(log_.Count(L"MediaLoaded"), 0);
        EXPECT_EQ(center_.GetController()->GetStateName(), L"Stopped");
        SpinFor(50);  // nothing further was scheduled
        EXPECT_EQ(FailedRows().size(), 6u);
    }
}

TEST_F(ControlCenterTest, FailureChainsRunOneAfterAnotherNotNested) {
    // Thousands of failing rows: each attempt runs at the same stack depth as the first.
    AddMissing(3000);
    struct DepthProbe : IMediaListener {
        std::uintptr_t first = 0, lowest = 0, highest = 0;
        int calls = 0;
        void OnMediaState(MediaState state, CClipInfo*) override {
            if (state != MediaState::LoadFailed) return;
            volatile char marker = 0;
            auto here = reinterpret_cast<std::uintptr_t>(&marker);
            if (calls++ == 0) first = lowest = highest = here;
            lowest = std::min(lowest, here);
            highest = std::max(highest, here);
        }
    } probe;
    center_.GetController()->AddMediaListener(&probe);
    center_.Play();
    EXPECT_EQ(probe.calls, 3000);
    EXPECT_LT(probe.highest - probe.lowest, 256u) << "load attempts are nested inside each other";
    EXPECT_EQ(center_.GetController()->GetStateName(), L"Stopped");
    center_.GetController()->RemoveMediaListener(&probe);
}

TEST_F(ControlCenterTest, TheControllerIsTheOneRelayOfMediaEvents) {
    // The windows hear of loads and failures from the controller; the control center raises none.
    CEventRecorder own;
    own.Listen(center_, kMediaEvents);
    AddMissing(3);
    center_.Play();
    EXPECT_GT(log_.Count(L"MediaLoadFailed"), 0);
    EXPECT_TRUE(own.Empty()) << JoinNames(own.Names());
    center_.DetachAll(&own);
}

TEST_F(ControlCenterTest, RetriesOfTheSameRowAreBounded) {
    // single_file_loop: the next row after a failure is the same row; other rows have not failed.
    AddMissing(5);
    center_.GetOperator()->SetLoopMode(L"single_file_loop");
    list_.SetActive(1);
    center_.Play();
    EXPECT_EQ(FailedRows(), std::vector<int>{1});
    EXPECT_EQ(list_.GetActive(), 1);
    EXPECT_FALSE(list_.AllFailed());
    // A later user request tries again (the file may be back by then).
    log_.Clear();
    center_.Play();
    EXPECT_EQ(FailedRows(), std::vector<int>{1});

    // Shuffle over thousands of failing rows: random picks that land on tried rows move on, so the
    // chain ends after one attempt per row.
    center_.Clear();
    log_.Clear();
    AddMissing(2000);
    center_.GetOperator()->SetLoopMode(L"playlist_shuffle");
    center_.Play();
    EXPECT_EQ(FailedRows().size(), 2000u);
    EXPECT_TRUE(list_.AllFailed());
}

TEST_F(ControlCenterTest, FailureIsSkippedUntilAGoodRowAndTheChainEndsThere) {
    // Drive the decision through the controller's events: a good load ends the failure chain.
    AddMissing(3);
    CPlaybackController& controller = *center_.GetController();
    controller.RaiseLoaded(*list_.GetItemData(0));
    EXPECT_EQ(center_.GetShiftState(), CClipShiftStateFinished::Instance());
    list_.SetActive(0);
    // The engine abandons the item: the next row is loaded at once and fails, and so on.
    controller.RaiseState(MediaState::Completed);
    EXPECT_EQ(FailedRows(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(log_.Count(L"MediaCompleted"), 1);
    // Forwarded first: the completion reached the windows before the next load.
    const auto events = log_.Events();
    ASSERT_GE(events.size(), 2u);
    std::size_t completed = 0, firstFail = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].name == L"MediaCompleted") completed = i;
        if (events[i].name == L"MediaLoadFailed" && !firstFail) firstFail = i;
    }
    EXPECT_LT(completed, firstFail);
}

TEST_F(ControlCenterTest, PlaylistNoLoopStopsAfterTheLastItemAndLeavesItActive) {
    AddMissing(3);
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    CPlaybackController& controller = *center_.GetController();
    list_.SetActive(2);
    controller.RaiseLoaded(*list_.GetItemData(2));
    controller.RaiseState(MediaState::Completed);
    EXPECT_EQ(list_.GetActive(), 2);
    EXPECT_EQ(log_.Count(L"MediaLoadFailed"), 0);
    EXPECT_EQ(controller.GetStateName(), L"Stopped");
    // Before the last row it moves on to the next one.
    list_.SetActive(0);
    controller.RaiseState(MediaState::Completed);
    EXPECT_EQ(FailedRows().front(), 1);
    EXPECT_EQ(list_.GetActive(), 2);  // rows 1 and 2 failed; no row after the last
}

TEST_F(ControlCenterTest, ThreePlayNextWithinTheDelayLoadOnlyTheThirdRowOnce) {
    AddMissing(6);
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    list_.SetActive(0);
    center_.PlayNext();
    center_.PlayNext();
    center_.PlayNext();
    EXPECT_EQ(list_.GetActive(), 3);
    EXPECT_TRUE(log_.Events().empty()) << "nothing loads before the delay";
    EXPECT_EQ(center_.GetShiftState(), CClipShiftStateJump::Instance());
    ASSERT_TRUE(WaitUntil([&] { return !log_.Args1(L"MediaLoadFailed").empty(); }));
    // The jump loaded row 3; its failure moved on through the rest (no loop: rows 4 and 5).
    EXPECT_EQ(FailedRows(), (std::vector<int>{3, 4, 5}));
    SpinFor(700);
    EXPECT_EQ(FailedRows().size(), 3u) << "the timer fired once";
}

TEST_F(ControlCenterTest, SingleFileLoopRepeatsAtTheEndButTheUsersNextMovesOn) {
    AddMissing(4);
    center_.GetOperator()->SetLoopMode(L"single_file_loop");
    CPlaybackController& controller = *center_.GetController();
    list_.SetActive(1);
    controller.RaiseLoaded(*list_.GetItemData(1));
    controller.RaiseState(MediaState::Completed);
    ASSERT_FALSE(FailedRows().empty());
    EXPECT_EQ(FailedRows().front(), 1) << "the end of the item loads the same row again";
    EXPECT_EQ(list_.GetActive(), 1);
    log_.Clear();
    center_.PlayNext();
    EXPECT_EQ(list_.GetActive(), 2);
    ASSERT_TRUE(WaitUntil([&] { return !log_.Args1(L"MediaLoadFailed").empty(); }));
    EXPECT_EQ(FailedRows().front(), 2);
    log_.Clear();
    list_.SetActive(0);
    center_.PlayPrevious();
    EXPECT_EQ(list_.GetActive(), 3) << "Previous from the first row wraps to the last";
    ASSERT_TRUE(WaitUntil([&] { return !log_.Args1(L"MediaLoadFailed").empty(); }));
    EXPECT_EQ(FailedRows().front(), 3);
}

TEST_F(ControlCenterTest, FirstLastAndPreviousAreDebouncedToo) {
    AddMissing(5);
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    list_.SetActive(2);
    center_.PlayLast();
    center_.PlayPrevious();
    center_.PlayFirst();
    EXPECT_EQ(list_.GetActive(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !log_.Args1(L"MediaLoadFailed").empty(); }));
    EXPECT_EQ(FailedRows().front(), 0);
    // At row 0 in no-loop mode there is no previous: nothing is scheduled.
    center_.Clear();
    log_.Clear();
    AddMissing(2);
    list_.SetActive(0);
    center_.PlayPrevious();
    SpinFor(700);
    EXPECT_TRUE(log_.Events().empty());
    EXPECT_EQ(list_.GetActive(), 0);
}

TEST_F(ControlCenterTest, TransportRequestsOnAnEmptyListDoNothing) {
    center_.Play();
    center_.PlayNext();
    center_.PlayPrevious();
    center_.PlayFirst();
    center_.PlayLast();
    center_.StopPlayback();
    SpinFor(700);
    EXPECT_TRUE(log_.Events().empty());
    EXPECT_EQ(list_.GetActive(), -1);
}

TEST_F(ControlCenterTest, FolderPathAddsOneRowThatFailsWhenPlayed) {
    const std::wstring folder = FreshFolder("folderrow");
    WriteBytes(folder + L"inside.mp3", "x");
    center_.AddFiles({folder}, true);
    ASSERT_EQ(list_.GetCount(), 1);
    EXPECT_EQ(list_.GetItemData(0)->path, folder);
    center_.Play();
    EXPECT_EQ(FailedRows(), std::vector<int>{0});
    EXPECT_EQ(list_.GetItemData(0)->loadFailed, 1);
}

TEST_F(ControlCenterTest, AddFilesReadsPlaylistsByExtensionIgnoringCase) {
    const std::wstring folder = FreshFolder("addfiles");
    ASSERT_TRUE(WritePlaylistFile(folder + L"LIST.MPL", {L"/m/one.mp3", L"/m/two.mp3"}));
    ASSERT_TRUE(WritePlaylistFile(folder + L"other.Mpl", {L"/m/three.mp3"}));
    center_.AddFiles({L"/m/zero.mp3", folder + L"LIST.MPL", folder + L"other.Mpl", L"/m/four.MP3"}, true);
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    std::vector<std::wstring> paths;
    for (int i = 0; i < list_.GetCount(); ++i) paths.push_back(list_.GetItemData(i)->path);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/m/zero.mp3", L"/m/one.mp3", L"/m/two.mp3", L"/m/three.mp3",
                                                L"/m/four.MP3"}));
    EXPECT_TRUE(log_.Events().empty()) << "appending plays nothing";

    // Without append: the list is replaced and playing starts (the first row here fails).
    center_.AddFiles({missing_ + L"a.mp3", missing_ + L"b.mp3"}, false);
    ASSERT_EQ(list_.GetCount(), 2);
    EXPECT_EQ(list_.GetItemData(0)->path, missing_ + L"a.mp3");
    EXPECT_EQ(FailedRows(), (std::vector<int>{0, 1}));
}

TEST_F(ControlCenterTest, SaveAndLoadPlaylistFiles) {
    const std::wstring folder = FreshFolder("saveload");
    center_.AddFile(L"/music/Ä.flac");
    center_.AddFile(L"/music/b.MKV");
    center_.AddFile(L"");
    const std::wstring file = folder + L"mine.mpl";
    ASSERT_TRUE(center_.SavePlaylistFile(file));
    EXPECT_EQ(ReadBytes(file), SerializePlaylist({L"/music/Ä.flac", L"/music/b.MKV", L""}));
    center_.Clear();
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_EQ(list_.GetActive(), -1);
    ASSERT_TRUE(LoadPlaylistAndWait(center_, file));
    ASSERT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(list_.GetItemData(1)->path, L"/music/b.MKV");
    EXPECT_EQ(list_.GetItemText(0), L"Ä.flac");
    EXPECT_FALSE(LoadPlaylistAndWait(center_, folder + L"nothing.mpl"));
    EXPECT_EQ(list_.GetCount(), 3);
    EXPECT_FALSE(center_.SavePlaylistFile(folder + L"no/folder/x.mpl"));
}

TEST_F(ControlCenterTest, DefaultPlaylistRoundTrip) {
    EXPECT_EQ(CControlCenter::DefaultPlaylistPath(), CAppFolder().Playlists() + L"__default.mpl");
    std::filesystem::remove(ToFsPath(CControlCenter::DefaultPlaylistPath()));
    center_.AddFile(L"/x/1.mp3");
    center_.LoadDefaultPlaylist();  // no default playlist yet: just cleared
    EXPECT_EQ(list_.GetCount(), 0);
    center_.AddFile(L"/x/1.mp3");
    center_.AddFile(L"/x/2.mp3");
    ASSERT_TRUE(center_.SaveDefaultPlaylist());
    center_.AddFile(L"/x/3.mp3");
    center_.LoadDefaultPlaylist();
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    ASSERT_EQ(list_.GetCount(), 2);
    EXPECT_EQ(list_.GetItemData(1)->path, L"/x/2.mp3");
    // An empty list saves as the mark alone and loads as nothing.
    center_.Clear();
    ASSERT_TRUE(center_.SaveDefaultPlaylist());
    EXPECT_EQ(ReadBytes(CControlCenter::DefaultPlaylistPath()), std::string("\xFF\xFE", 2));
}

namespace {

// What lies at a path, as lstat sees it, and a link's target.
std::string Describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISREG(st.st_mode)) return "file";
    return "other";
}

// A playlist file is read on another thread and the call returns at once: no event loop runs
// inside it (an event posted before the call has not run when it returns, where a wait in a nested
// loop would have run it), and requests made while the read runs are carried out in the order they
// were made once it is done. A Clear acts at once and drops what was asked for before it.
TEST_F(ControlCenterTest, PlaylistReadsReturnAtOnceAndRequestsKeepTheirOrder) {
    const std::wstring folder = FreshFolder("offthread");
    ASSERT_TRUE(WritePlaylistFile(folder + L"one.mpl", {L"/m/a.mp3", L"/m/b.mp3"}));
    ASSERT_TRUE(WritePlaylistFile(folder + L"two.mpl", {L"/m/c.mp3"}));
    const std::wstring one = folder + L"one.mpl", two = folder + L"two.mpl";
    struct Case {
        const char* name;
        std::function<void(CControlCenter&)> requests;
        std::vector<std::wstring> rows;
    } cases[] = {
        {"one read", [&](CControlCenter& c) { c.LoadPlaylistFile(one); }, {L"/m/a.mp3", L"/m/b.mp3"}},
        {"files and reads interleaved",
         [&](CControlCenter& c) {
             c.LoadPlaylistFile(one);
             c.AddFile(L"/m/x.mp3");
             c.LoadPlaylistFile(two);
             c.AddFiles({L"/m/y.mp3", one}, true);
         },
         {L"/m/a.mp3", L"/m/b.mp3", L"/m/x.mp3", L"/m/c.mp3", L"/m/y.mp3", L"/m/a.mp3", L"/m/b.mp3"}},
        {"cleared while reading",
         [&](CControlCenter& c) {
             c.LoadPlaylistFile(one);
             c.AddFile(L"/m/x.mp3");
             c.Clear();
             c.AddFile(L"/m/z.mp3");
             c.LoadPlaylistFile(two);
         },
         {L"/m/z.mp3", L"/m/c.mp3"}},
        {"a replacing open while reading",
         [&](CControlCenter& c) {
             c.LoadPlaylistFile(one);
             c.OpenPlaylistPath(two);
         },
         {L"/m/c.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        center_.Clear();
        bool ranInside = false, returned = false;
        QMetaObject::invokeMethod(qApp, [&] { ranInside = !returned; }, Qt::QueuedConnection);
        c.requests(center_);
        returned = true;
        EXPECT_FALSE(ranInside) << "an event loop ran inside the request";
        EXPECT_TRUE(center_.PlaylistWorkPending());
        ASSERT_TRUE(WaitForPlaylistWork(center_));
        std::vector<std::wstring> rows;
        for (int i = 0; i < list_.GetCount(); ++i) rows.push_back(list_.GetItemData(i)->path);
        EXPECT_EQ(rows, c.rows);
    }
}

// An open that replaces the list plays once the rows of its playlist are in, not before (the
// list would still be empty) and not in the middle of them.
TEST_F(ControlCenterTest, AReplacingOpenPlaysAfterItsPlaylistIsRead) {
    const std::wstring list = FreshFolder("openplays") + L"list.mpl";
    ASSERT_TRUE(WritePlaylistFile(list, {missing_ + L"a.mp3", missing_ + L"b.mp3"}));
    center_.AddFiles({list, missing_ + L"c.mp3"}, false);
    EXPECT_TRUE(log_.Events().empty());
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    ASSERT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(FailedRows(), (std::vector<int>{0, 1, 2}));
}

// A save made while a read runs holds the rows of that read too; a center destroyed while a read
// runs waits for its worker and frees the rows it read.
TEST_F(ControlCenterTest, ASaveOrAnEndWhileReadingLosesNothing) {
    const std::wstring folder = FreshFolder("savewhilereading");
    ASSERT_TRUE(WritePlaylistFile(folder + L"in.mpl", {L"/m/a.mp3", L"/m/b.mp3"}));
    center_.AddFile(L"/m/first.mp3");
    center_.LoadPlaylistFile(folder + L"in.mpl");
    center_.AddFile(L"/m/last.mp3");
    ASSERT_TRUE(center_.SavePlaylistFile(folder + L"out.mpl"));
    std::vector<std::wstring> saved;
    ASSERT_TRUE(ReadPlaylistFile(folder + L"out.mpl", saved));
    EXPECT_EQ(saved, (std::vector<std::wstring>{L"/m/first.mp3", L"/m/a.mp3", L"/m/b.mp3", L"/m/last.mp3"}));
    EXPECT_FALSE(center_.PlaylistWorkPending());
    SpinFor(50);  // the finished read's own call arrives and is ignored
    EXPECT_EQ(list_.GetCount(), 4);

    CMemoryPlaylist other;
    {
        CControlCenter center;
        ASSERT_TRUE(center.Init(&parent_, &other, 500));
        center.LoadPlaylistFile(folder + L"in.mpl");
    }
    SpinFor(50);  // its call, if posted, must not reach the destroyed center
    EXPECT_EQ(other.GetCount(), 0);
}

}  // namespace

TEST_F(ControlCenterTest, UnreadableDefaultPlaylistIsNeitherEmptiedNorLost) {
    // Default playlists that are there but cannot be read (an unreadable file is the common case
    // for a normal user; these also fail for root).
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string kind;
    } cases[] = {
        {"link to an unmounted drive",
         [](const std::string& p) { ASSERT_EQ(::symlink("/nonexistent-drive/Music/all.mpl", p.c_str()), 0); },
         "link to /nonexistent-drive/Music/all.mpl"},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, "folder"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "fifo"},
    };
    const std::string path = ToFsPath(CControlCenter::DefaultPlaylistPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(path + ".bak");
        c.make(path);
        // A FIFO held open for reading and writing here: no open of it can block, with or without
        // the reader's own guard.
        int holder = c.kind == "fifo" ? ::open(path.c_str(), O_RDWR | O_NONBLOCK) : -1;

        CMemoryPlaylist list;   // outlives the center, as the window's list does
        CControlCenter center;  // a fresh start: nothing read yet
        ASSERT_TRUE(center.Init(&parent_, &list, 500));
        center.AddFile(L"/x/stale.mp3");
        center.LoadDefaultPlaylist();

        // Closing at once, while the read may still run: the save waits for it, and the empty
        // list is not saved over what could not be read.
        EXPECT_FALSE(center.SaveDefaultPlaylist());
        EXPECT_FALSE(center.PlaylistWorkPending());
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(Describe(path), c.kind);
        EXPECT_EQ(Describe(path + ".bak"), "nothing");

        // With rows to keep, what could not be read goes aside first.
        center.AddFile(L"/x/new.mp3");
        ASSERT_TRUE(center.SaveDefaultPlaylist());
        EXPECT_EQ(Describe(path + ".bak"), c.kind);
        EXPECT_EQ(Describe(path), "file");
        std::vector<std::wstring> back;
        ASSERT_TRUE(ReadPlaylistFile(CControlCenter::DefaultPlaylistPath(), back));
        EXPECT_EQ(back, std::vector<std::wstring>{L"/x/new.mp3"});
        // Only once: the next save replaces our own file and leaves the kept one alone.
        center.AddFile(L"/x/newer.mp3");
        ASSERT_TRUE(center.SaveDefaultPlaylist());
        EXPECT_EQ(Describe(path + ".bak"), c.kind);
        if (holder >= 0) ::close(holder);
        center.Clear();
    }
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(path + ".bak");
}

TEST_F(ControlCenterTest, UnreadablePlaylistFileIsKeptBeforeItIsSavedOver) {
    const std::wstring folder = FreshFolder("unreadable-mpl");
    const std::wstring file = folder + L"party.mpl";
    const std::string fs = ToFsPath(file);
    ASSERT_EQ(::symlink("/nonexistent-share/party.mpl", fs.c_str()), 0);
    EXPECT_FALSE(LoadPlaylistAndWait(center_, file));
    center_.AddFile(L"/x/1.mp3");
    ASSERT_TRUE(center_.SavePlaylistFile(file));
    EXPECT_EQ(Describe(fs + ".bak"), "link to /nonexistent-share/party.mpl");
    EXPECT_EQ(Describe(fs), "file");

    // A file that reads is simply replaced, nothing kept.
    const std::wstring good = folder + L"good.mpl";
    ASSERT_TRUE(WritePlaylistFile(good, {L"/y/1.mp3"}));
    ASSERT_TRUE(LoadPlaylistAndWait(center_, good));
    ASSERT_TRUE(center_.SavePlaylistFile(good));
    EXPECT_EQ(Describe(ToFsPath(good) + ".bak"), "nothing");
}

TEST_F(ControlCenterTest, OpenPlaylistPathWritesTheProfileAndRemembersThePath) {
    const std::wstring folder = FreshFolder("openpath");
    center_.AddFile(L"/old/row.mp3");
    EXPECT_FALSE(center_.OpenPlaylistPath(folder + L"absent.mpl"));
    EXPECT_FALSE(center_.OpenPlaylistPath(folder));
    EXPECT_EQ(list_.GetCount(), 1);
    ASSERT_TRUE(WritePlaylistFile(folder + L"set.mpl", {L"/new/a.mp3", L"/new/b.mp3"}));
    ASSERT_TRUE(center_.OpenPlaylistPath(folder + L"set.mpl"));
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    ASSERT_EQ(list_.GetCount(), 2);
    EXPECT_EQ(list_.GetItemData(0)->path, L"/new/a.mp3");
    EXPECT_EQ(CControlCenter::CurrentPlaylistPath(), folder + L"set.mpl");
    EXPECT_EQ(center_.ProposedSavePath(), folder + L"set.mpl");
    CIniDocument profile;
    ASSERT_TRUE(profile.Read(CControlCenter::ProfilePath()));
    ASSERT_NE(profile.FindSection(L"User"), nullptr);
    EXPECT_EQ(profile.FindSection(L"User")->GetValue(L"PlaylistPath"), folder);
    EXPECT_EQ(CControlCenter::ProfilePath(), CAppFolder().Root() + L"tvx.INI");
    // The profile is UTF-16LE like every INI file the player writes.
    EXPECT_EQ(ReadBytes(CControlCenter::ProfilePath()).substr(0, 2), std::string("\xFF\xFE", 2));
}

TEST_F(ControlCenterTest, DeleteSelectedFreesOnlyTheSelectedRows) {
    AddMissing(5);
    list_.SetSelected(1, true);
    list_.SetSelected(3, true);
    CClipInfo* keep0 = list_.GetItemData(0);
    CClipInfo* keep2 = list_.GetItemData(2);
    CClipInfo* keep4 = list_.GetItemData(4);
    list_.SetActive(4);
    center_.DeleteSelected();
    ASSERT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(list_.GetItemData(0), keep0);
    EXPECT_EQ(list_.GetItemData(1), keep2);
    EXPECT_EQ(list_.GetItemData(2), keep4);
    EXPECT_EQ(list_.GetActive(), 4);  // not adjusted; Play then starts at row 0
    center_.Play();
    EXPECT_EQ(FailedRows().front(), 0);
}

TEST_F(ControlCenterTest, DialogResultsAndSaveRefusal) {
    EXPECT_FALSE(center_.CanSavePlaylist());
    const std::wstring folder = FreshFolder("dialogs");
    EXPECT_FALSE(center_.SavePlaylistFromDialog(folder + L"empty.mpl"));
    EXPECT_FALSE(CFilePath(folder + L"empty.mpl").Exists());
    EXPECT_EQ(std::wstring(CControlCenter::kEmptyPlaylistMessage), L"No media file found. Cannot save empty playlist");

    center_.AddFilesFromDialog({folder + L"a.mp3", folder + L"b.mp3"});
    EXPECT_EQ(list_.GetCount(), 2);
    EXPECT_TRUE(log_.Events().empty());
    // Media files: the media folder is remembered, not the playlists'.
    EXPECT_EQ(GetAppIni().GetString(settings_keys::kDefaultMediaFilePath), folder);
    EXPECT_NE(center_.SaveDialogFolder(), folder);
    ASSERT_TRUE(center_.SavePlaylistFromDialog(folder + L"saved.mpl"));
    center_.AddPlaylistsFromDialog({folder + L"saved.mpl"});
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    EXPECT_EQ(list_.GetCount(), 4);

    center_.OpenMediaFromDialog({missing_ + L"x.mp3", folder + L"saved.mpl"});
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    ASSERT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(FailedRows().front(), 0);  // Play started
}
