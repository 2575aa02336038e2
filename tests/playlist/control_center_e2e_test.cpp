// The control center over the real engine: short generated clips and a damaged file, played
// through the playlist offscreen with the dummy audio driver.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/file_path.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"
#include "playback/support/media_event_log.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

const std::wstring kFixtures = FromFsPath(TVX_FIXTURES_DIR);

class ControlCenterE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_.resize(320, 240);
        ASSERT_TRUE(center_.Init(&parent_, &list_, 500));
        media_.Listen(*center_.GetController(), {L"MediaLoaded", L"MediaLoadFailed", L"MediaPlaying", L"MediaPaused", L"MediaStopped",
                              L"MediaAborted", L"MediaCompleted"});
    }
    void TearDown() override {
        center_.StopPlayback();
        center_.ReleaseGraph();
    }
    std::vector<int> Rows(const std::wstring& event) {
        std::vector<int> rows;
        for (EventArg a : log_.Args1(event)) rows.push_back(RowOf(list_, reinterpret_cast<CClipInfo*>(a)));
        return rows;
    }

    QWidget parent_;
    CMemoryPlaylist list_;
    CControlCenter center_;
    CEventRecorder log_;
    CMediaEventLog media_{log_};  // the controller's typed notifications, by name
};

std::wstring Short(const wchar_t* name) { return kFixtures + L"/playlist/" + name; }

}  // namespace

TEST_F(ControlCenterE2ETest, PlaysInOrderAndSkipsTheDamagedFile) {
    center_.AddFiles({Short(L"short_a.wav"), kFixtures + L"/random.mkv", Short(L"short_b.flac"), Short(L"short_c.mp4")},
                     true);
    ASSERT_EQ(list_.GetCount(), 4);
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    center_.Play();
    ASSERT_TRUE(WaitUntil(
        [&] { return log_.Count(L"MediaCompleted") >= 3 && center_.GetController()->GetStateName() == L"Stopped"; },
        60000))
        << "completed " << log_.Count(L"MediaCompleted");
    SpinFor(300);
    EXPECT_EQ(Rows(L"MediaLoaded"), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(Rows(L"MediaLoadFailed"), std::vector<int>{1});
    EXPECT_EQ(log_.Count(L"MediaCompleted"), 3);
    EXPECT_EQ(list_.GetItemData(1)->loadFailed, 1);
    EXPECT_EQ(list_.GetItemData(0)->loadFailed, 0);
    EXPECT_EQ(list_.GetItemData(3)->loadFailed, 0);
    EXPECT_EQ(list_.GetActive(), 3);  // no loop: the last item stays active
    // The engine filled the records while loading.
    EXPECT_GT(list_.GetItemData(2)->duration, 0.5);
    EXPECT_EQ(list_.GetItemData(0)->noVideo, 1);
    EXPECT_EQ(list_.GetItemData(3)->width, 160);
}

TEST_F(ControlCenterE2ETest, ThreePlayNextAbortThePlayingItemAndLoadTheThirdRowOnce) {
    // The first item is long enough to still play when the delay runs out.
    center_.AddFiles({kFixtures + L"/h264_aac.mkv", Short(L"short_a.wav"), Short(L"short_b.flac"),
                      Short(L"short_c.mp4"), Short(L"short_a.wav")},
                     true);
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    center_.Play();
    ASSERT_TRUE(WaitUntil([&] { return log_.Count(L"MediaPlaying") >= 1; }));
    center_.PlayNext();
    center_.PlayNext();
    center_.PlayNext();
    EXPECT_EQ(log_.Count(L"MediaLoaded"), 1);
    ASSERT_TRUE(WaitUntil([&] { return log_.Count(L"MediaLoaded") >= 2; }));
    EXPECT_EQ(log_.Count(L"MediaAborted"), 1);
    EXPECT_EQ(Rows(L"MediaLoaded"), (std::vector<int>{0, 3}));
    // Row 3 plays to its end, row 4 follows, and playback stops after the last row.
    ASSERT_TRUE(WaitUntil(
        [&] { return log_.Count(L"MediaCompleted") >= 2 && center_.GetController()->GetStateName() == L"Stopped"; },
        30000));
    SpinFor(300);
    EXPECT_EQ(Rows(L"MediaLoaded"), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(list_.GetActive(), 4);
}

TEST_F(ControlCenterE2ETest, DoubleClickWhilePlayingSwitchesAtOnce) {
    center_.AddFiles({kFixtures + L"/h264_aac.mkv", Short(L"short_a.wav"), Short(L"short_c.mp4")}, true);
    center_.Play();
    ASSERT_TRUE(WaitUntil([&] { return log_.Count(L"MediaPlaying") >= 1; }));
    list_.ActivateRow(2);
    // Loaded and started inside the activation: no delay.
    EXPECT_EQ(Rows(L"MediaLoaded"), (std::vector<int>{0, 2}));
    EXPECT_EQ(log_.Count(L"MediaPlaying"), 2);
    EXPECT_EQ(center_.GetController()->GetStateName(), L"Playing");
    // Play now toggles pause on the loaded item.
    center_.Play();
    EXPECT_EQ(center_.GetController()->GetStateName(), L"Paused");
    center_.Play();
    EXPECT_EQ(center_.GetController()->GetStateName(), L"Playing");
}

namespace {

// Every loop mode over three real clips, started with Play at row 0: the rows that load, in order,
// as each item ends, and whether playback stops by itself.
struct LoopModeCase {
    const wchar_t* mode;
    std::vector<int> rows;  // the first rows loaded, in order (empty: random rows)
    bool stops;             // playback stops after `rows` (else it goes on until stopped here)
    int activeAtEnd;        // the active row once it has stopped (-1: not checked)
};

class ControlCenterLoopModeE2ETest : public ControlCenterE2ETest, public ::testing::WithParamInterface<LoopModeCase> {};

}  // namespace

TEST_P(ControlCenterLoopModeE2ETest, DecidesWhatFollowsAnItemThatEnds) {
    const LoopModeCase& c = GetParam();
    center_.AddFiles({Short(L"short_a.wav"), Short(L"short_b.flac"), Short(L"short_c.mp4")}, true);
    center_.GetOperator()->SetLoopMode(c.mode);
    center_.Play();
    const int wanted = c.rows.empty() ? 3 : static_cast<int>(c.rows.size());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return log_.Count(L"MediaLoaded") >= wanted &&
                   (!c.stops || center_.GetController()->GetStateName() == L"Stopped");
        },
        60000))
        << "loaded " << log_.Count(L"MediaLoaded");
    if (c.stops) {
        SpinFor(300);  // nothing else follows
        EXPECT_EQ(Rows(L"MediaLoaded"), c.rows);
        EXPECT_EQ(log_.Count(L"MediaCompleted"), wanted);
        EXPECT_EQ(center_.GetController()->GetStateName(), L"Stopped");
        EXPECT_EQ(list_.GetActive(), c.activeAtEnd);
    } else {
        center_.StopPlayback();
        std::vector<int> rows = Rows(L"MediaLoaded");
        ASSERT_GE(rows.size(), static_cast<size_t>(wanted));
        // Each item after the first was loaded because the one before it ended.
        EXPECT_GE(log_.Count(L"MediaCompleted"), wanted - 1);
        if (c.rows.empty()) {
            for (int row : rows) EXPECT_TRUE(row >= 0 && row < 3) << row;
        } else {
            rows.resize(c.rows.size());
            EXPECT_EQ(rows, c.rows);
        }
    }
    EXPECT_EQ(log_.Count(L"MediaLoadFailed"), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryLoopMode, ControlCenterLoopModeE2ETest,
                         ::testing::Values(LoopModeCase{L"single_file_no_loop", {0}, true, 0},
                                           LoopModeCase{L"single_file_loop", {0, 0, 0}, false, -1},
                                           LoopModeCase{L"playlist_no_loop", {0, 1, 2}, true, 2},
                                           LoopModeCase{L"playlist_loop", {0, 1, 2, 0}, false, -1},
                                           LoopModeCase{L"playlist_shuffle", {}, false, -1}),
                         [](const ::testing::TestParamInfo<LoopModeCase>& info) {
                             std::string name;
                             for (const wchar_t* p = info.param.mode; *p; ++p)
                                 if (*p != L'_') name += static_cast<char>(*p);
                             return name;
                         });
