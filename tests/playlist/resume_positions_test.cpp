// Where files were left: the rules, the bound, the state file's text and its writer (unit), and
// the control center over the real engine remembering and resuming a generated clip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>
#include <filesystem>
#include <fstream>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/settings_keys.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"
#include "playlist/resume_positions.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

ResumeKey Key(const std::string& path, std::uint64_t size = 1000, std::int64_t mtime = 42) {
    ResumeKey k;
    k.fsPath = path;
    k.size = size;
    k.mtimeNs = mtime;
    return k;
}

constexpr REFERENCE_TIME S = UNITS;

}  // namespace

TEST(ResumePositionsTest, OnlyPositionsWorthComingBackToAreKept) {
    struct Case {
        REFERENCE_TIME position, duration;
        bool kept;
    } cases[] = {
        {0, 100 * S, false},          {9 * S, 100 * S, false},  {10 * S, 100 * S, true},
        {50 * S, 100 * S, true},      {94 * S, 100 * S, true},  {95 * S, 100 * S, false},
        {100 * S, 100 * S, false},    {30 * S, 0, true},        {5 * S, 0, false},
        {25 * 60 * S, 90 * 60 * S, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position / S << " s of " << c.duration / S << " s");
        EXPECT_EQ(CResumePositions::WorthResuming(c.position, c.duration), c.kept);
        CResumePositions store;
        store.Remember(Key("/m/a.mkv"), 40 * S, 0);
        store.Remember(Key("/m/a.mkv"), c.position, c.duration);
        // Left too early or too late: the earlier position is forgotten too.
        EXPECT_EQ(store.Find(Key("/m/a.mkv")), c.kept ? std::optional<REFERENCE_TIME>(c.position) : std::nullopt);
    }
}

TEST(ResumePositionsTest, TheFileIsKnownByPathSizeAndModificationTime) {
    CResumePositions store;
    store.Remember(Key("/m/a.mkv", 1000, 42), 60 * S, 0);
    EXPECT_EQ(store.Find(Key("/m/a.mkv", 1000, 42)), 60 * S);
    EXPECT_FALSE(store.Find(Key("/m/a.mkv", 1001, 42)));
    EXPECT_FALSE(store.Find(Key("/m/a.mkv", 1000, 43)));
    EXPECT_FALSE(store.Find(Key("/m/b.mkv", 1000, 42)));

    // ResumeKey::Of reads the file as it is now: a file rewritten under the same name differs.
    const std::string file = ToFsPath(FreshFolder("resume-key") + L"clip.mkv");
    WriteBytes(FromFsPath(file), "12345");
    std::optional<ResumeKey> before = ResumeKey::Of(file);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size, 5u);
    WriteBytes(FromFsPath(file), "123456");
    std::optional<ResumeKey> after = ResumeKey::Of(file);
    ASSERT_TRUE(after);
    EXPECT_NE(*before, *after);
    EXPECT_FALSE(ResumeKey::Of(ToFsPath(FreshFolder("resume-key-dir"))));  // a folder has none
}

// An address is known by itself (no size, no time) and survives the state file.
TEST(ResumePositionsTest, AnAddressIsItsOwnKey) {
    for (const char* url : {"http://127.0.0.1:9/a%20b.mkv", "HTTPS://example.invalid/film.m3u8"}) {
        SCOPED_TRACE(url);
        std::optional<ResumeKey> key = ResumeKey::Of(url);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->fsPath, url);
        EXPECT_EQ(key->size, 0u);
        EXPECT_EQ(key->mtimeNs, 0);
        CResumePositions store;
        ASSERT_TRUE(store.Remember(*key, 90 * S, 600 * S));
        CResumePositions back;
        ASSERT_TRUE(back.Parse(store.Serialize()));
        EXPECT_EQ(back.Find(*ResumeKey::Of(url)), 90 * S);
    }
    // Other schemes are paths, which do not exist here.
    EXPECT_FALSE(ResumeKey::Of("ftp://example.invalid/a.mkv"));
}

TEST(ResumePositionsTest, TheLastThousandFilesAreKept) {
    CResumePositions store;
    const int n = static_cast<int>(CResumePositions::kMaxEntries);
    for (int i = 0; i <= n; ++i) store.Remember(Key("/m/" + std::to_string(i)), 20 * S + i, 0);
    EXPECT_EQ(store.Count(), CResumePositions::kMaxEntries);
    EXPECT_FALSE(store.Find(Key("/m/0")));  // the one left longest ago went
    EXPECT_TRUE(store.Find(Key("/m/1")));
    // Leaving a file again makes it the newest: the next one pushes out /m/2, not /m/1.
    store.Remember(Key("/m/1"), 30 * S, 0);
    store.Remember(Key("/m/new"), 30 * S, 0);
    EXPECT_TRUE(store.Find(Key("/m/1")));
    EXPECT_FALSE(store.Find(Key("/m/2")));
    EXPECT_EQ(store.Count(), CResumePositions::kMaxEntries);

    CResumePositions back;
    ASSERT_TRUE(back.Parse(store.Serialize()));
    EXPECT_EQ(back.Count(), CResumePositions::kMaxEntries);
    EXPECT_EQ(back.Serialize(), store.Serialize());
}

TEST(ResumePositionsTest, OddNamesStayOneLineAndMalformedLinesAreSkipped) {
    const std::string names[] = {"/m/new\nline.mkv", "/m/tab\there.mkv", "/m/back\\slash\\n.mkv",
                                 "/m/\xff\xfe not utf-8.mkv", "/m/cr\r.mkv", "/m/plain.mkv"};
    CResumePositions store;
    REFERENCE_TIME at = 11 * S;
    for (const std::string& n : names) store.Remember(Key(n), at += S, 0);
    const std::string text = store.Serialize();
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 1 + std::size(names));
    CResumePositions back;
    ASSERT_TRUE(back.Parse(text));
    at = 11 * S;
    for (const std::string& n : names) EXPECT_EQ(back.Find(Key(n)), at += S) << n;

    CResumePositions parsed;
    ASSERT_TRUE(parsed.Parse("TVX resume positions 1\n"
                             "300000000\t1000\t42\t/m/good.mkv\n"
                             "x\t1000\t42\t/m/bad-number.mkv\n"
                             "300000000\t1000\t/m/missing-field.mkv\n"
                             "-5\t1000\t42\t/m/negative.mkv\n"
                             "300000000\t1000\t42\t/m/bad\\escape.mkv\n"
                             "300000000\t1000\t42\t\n"
                             "\n"));
    EXPECT_EQ(parsed.Count(), 1u);
    EXPECT_EQ(parsed.Find(Key("/m/good.mkv")), 30 * S);
    EXPECT_FALSE(parsed.Parse("something else\n300000000\t1000\t42\t/m/good.mkv\n"));
    EXPECT_EQ(parsed.Count(), 0u);
}

// Delays live in the same record: a file with only delays is kept, zero delays are written in the
// older form (byte for byte), the older form reads as no delays, and a position forgotten keeps
// the delays.
TEST(ResumePositionsTest, DelaysAreKeptWithThePositionAndAloneInACompatibleForm) {
    CResumePositions store;
    const ResumeDelays delays{-UNITS / 10, 2 * UNITS / 10};
    EXPECT_FALSE(store.RememberDelays(Key("/m/none.mkv"), {}));  // nothing to keep
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_TRUE(store.Remember(Key("/m/plain.mkv"), 30 * S, 0));
    EXPECT_TRUE(store.RememberDelays(Key("/m/only-delays.mkv"), delays));
    EXPECT_TRUE(store.Remember(Key("/m/both.mkv"), 40 * S, 0));
    EXPECT_TRUE(store.RememberDelays(Key("/m/both.mkv"), {0, -3 * UNITS}));
    EXPECT_FALSE(store.RememberDelays(Key("/m/both.mkv"), {0, -3 * UNITS}));  // unchanged
    EXPECT_EQ(store.Find(Key("/m/only-delays.mkv")), std::nullopt) << "no position to resume";
    EXPECT_EQ(store.FindDelays(Key("/m/only-delays.mkv")), delays);
    EXPECT_EQ(store.FindDelays(Key("/m/plain.mkv")), ResumeDelays{});
    EXPECT_EQ(store.FindDelays(Key("/m/unknown.mkv")), ResumeDelays{});
    EXPECT_EQ(store.Serialize(),
              "TVX resume positions 1\n"
              "300000000\t1000\t42\t/m/plain.mkv\n"
              "0\t1000\t42\t-1000000\t2000000\t/m/only-delays.mkv\n"
              "400000000\t1000\t42\t0\t-30000000\t/m/both.mkv\n");
    CResumePositions back;
    ASSERT_TRUE(back.Parse(store.Serialize()));
    EXPECT_EQ(back.Serialize(), store.Serialize());
    EXPECT_EQ(back.Find(Key("/m/both.mkv")), 40 * S);
    EXPECT_EQ(back.FindDelays(Key("/m/both.mkv")), (ResumeDelays{0, -3 * UNITS}));

    // The end of the file, or a position not worth keeping, forgets the position only.
    EXPECT_TRUE(back.ForgetPosition(Key("/m/both.mkv")));
    EXPECT_EQ(back.Find(Key("/m/both.mkv")), std::nullopt);
    EXPECT_EQ(back.FindDelays(Key("/m/both.mkv")), (ResumeDelays{0, -3 * UNITS}));
    EXPECT_TRUE(back.Remember(Key("/m/only-delays.mkv"), 50 * S, 0));
    EXPECT_EQ(back.FindDelays(Key("/m/only-delays.mkv")), delays) << "a new position keeps the delays";
    EXPECT_TRUE(back.Remember(Key("/m/only-delays.mkv"), 2 * S, 0));
    EXPECT_EQ(back.Find(Key("/m/only-delays.mkv")), std::nullopt);
    EXPECT_EQ(back.FindDelays(Key("/m/only-delays.mkv")), delays);
    // Delays back to 0 on a file without a position: forgotten; with one: the older form again.
    EXPECT_TRUE(back.RememberDelays(Key("/m/only-delays.mkv"), {}));
    EXPECT_TRUE(back.RememberDelays(Key("/m/both.mkv"), {}));
    EXPECT_TRUE(back.ForgetPosition(Key("/m/plain.mkv")));
    EXPECT_EQ(back.Count(), 0u);
    // Clamped to the bound either way.
    EXPECT_TRUE(back.RememberDelays(Key("/m/far.mkv"), {3600 * UNITS, -3600 * UNITS}));
    EXPECT_EQ(back.FindDelays(Key("/m/far.mkv")),
              (ResumeDelays{CResumePositions::kMaxDelay, -CResumePositions::kMaxDelay}));
}

TEST(ResumePositionsTest, DelayFieldsAreReadStrictly) {
    const struct {
        const char* line;
        bool kept;
        ResumeDelays delays;
    } cases[] = {
        {"300000000\t1000\t42\t/m/a.mkv", true, {}},  // the older form
        {"300000000\t1000\t42\t1000000\t-1000000\t/m/a.mkv", true, {UNITS / 10, -UNITS / 10}},
        {"0\t1000\t42\t0\t5000000\t/m/a.mkv", true, {0, UNITS / 2}},
        {"0\t1000\t42\t6000000000\t-6000000000\t/m/a.mkv", true, {600 * UNITS, -600 * UNITS}},
        {"0\t1000\t42\t0\t0\t/m/a.mkv", false, {}},  // neither position nor delay
        {"0\t1000\t42\t6000000001\t0\t/m/a.mkv", false, {}},  // beyond the bound
        {"0\t1000\t42\t0\t-6000000001\t/m/a.mkv", false, {}},
        {"0\t1000\t42\t+1000000\t0\t/m/a.mkv", false, {}},  // a sign where none belongs
        {"0\t1000\t42\t 1000000\t0\t/m/a.mkv", false, {}},
        {"0\t1000\t42\t1000000x\t0\t/m/a.mkv", false, {}},
        {"0\t1000\t42\t1.5\t0\t/m/a.mkv", false, {}},
        {"0\t1000\t42\t\t1000000\t/m/a.mkv", false, {}},
        {"0\t1000\t42\t99999999999999999999\t0\t/m/a.mkv", false, {}},
        {"0\t1000\t42\t1000000\t/m/a.mkv", false, {}},  // one delay only
        {"0\t1000\t42\t1000000\t0\t0\t/m/a.mkv", false, {}},  // one field too many
    };
    for (const auto& c : cases) {
        CResumePositions parsed;
        ASSERT_TRUE(parsed.Parse(std::string("TVX resume positions 1\n") + c.line + "\n")) << c.line;
        EXPECT_EQ(parsed.Count(), c.kept ? 1u : 0u) << c.line;
        EXPECT_EQ(parsed.FindDelays(Key("/m/a.mkv")), c.delays) << c.line;
    }
}

TEST(ResumePositionsTest, TheStateFileIsWrittenOnAWorkerAndReadBackBounded) {
    const std::string folder = ToFsPath(FreshFolder("resume-file"));
    const std::string file = folder + "resume_positions";
    CResumePositions store;
    store.Remember(Key("/m/a.mkv"), 60 * S, 0);
    {
        CResumeWriter writer(file);
        writer.Write("stale");  // replaced by the next before or after it is written
        writer.Write(store.Serialize());
        writer.Flush();
        EXPECT_EQ(writer.Failures(), 0);
    }
    CResumePositions back;
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.Find(Key("/m/a.mkv")), 60 * S);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The destructor writes what still waits.
    store.Remember(Key("/m/b.mkv"), 70 * S, 0);
    { CResumeWriter(file).Write(store.Serialize()); }
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.Find(Key("/m/b.mkv")), 70 * S);

    // A FIFO planted under the name is not opened for a blocking read; a huge file is not read.
    const std::string fifo = folder + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(back.Load(fifo));
    EXPECT_EQ(back.Count(), 0u);
    const std::string huge = folder + "huge";
    {
        std::ofstream out(huge, std::ios::binary);
        out << "TVX resume positions 1\n";
        out.seekp(static_cast<std::streamoff>(CResumePositions::kMaxFileBytes) + 10);
        out << '\n';
    }
    EXPECT_FALSE(back.Load(huge));
    EXPECT_FALSE(back.Load(folder + "absent"));
}

namespace {

class ResumeE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_.resize(320, 240);
        state_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"resume_positions";
        clip_ = FromFsPath(TVX_FIXTURES_DIR) + L"/playback/long120.mkv";
        GetAppIni().SetInt(settings_keys::kResumePlayback, 1);
    }
    void TearDown() override { GetAppIni().SetInt(settings_keys::kResumePlayback, 1); }

    // A fresh center (a fresh start of the player) that plays the clip; the messages it shows.
    struct Session {
        CMemoryPlaylist list;
        CControlCenter center;
        std::vector<std::wstring> messages;
        Session(QWidget& parent, const std::wstring& state) {
            EXPECT_TRUE(center.Init(&parent, &list, 500));
            center.EnableResume(state);
            center.SetMessageHook([this](const std::wstring& m) { messages.push_back(m); });
        }
        ~Session() {
            center.StopPlayback();
            center.ReleaseGraph();
            center.Clear();
        }
        CPlaybackController& Controller() { return *center.GetController(); }
        bool PlayClip(const std::wstring& clip) {
            center.AddFiles({clip}, false);
            return WaitUntil([&] { return Controller().GetStateName() == L"Playing"; });
        }
        // The position once the player has settled on it.
        REFERENCE_TIME SettledPosition() {
            SpinFor(300);
            return Controller().GetPositionTime();
        }
    };

    QWidget parent_;
    std::wstring state_;
    std::wstring clip_;
};

}  // namespace

TEST_F(ResumeE2ETest, AFileLeftMidwayContinuesThereAndOneLeftNearTheStartDoesNot) {
    struct Case {
        const char* name;
        REFERENCE_TIME leftAt;
        bool resumes;
    } cases[] = {{"left at 30 s", 30 * S, true}, {"left at 5 s", 5 * S, false}, {"left at 117 s of 120", 117 * S, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ToFsPath(state_));
        {
            Session first(parent_, state_);
            ASSERT_TRUE(first.PlayClip(clip_));
            EXPECT_TRUE(first.messages.empty());
            first.Controller().SeekTo(c.leftAt);
            ASSERT_TRUE(WaitUntil([&] { return first.Controller().GetPositionTime() >= c.leftAt; }));
            first.center.StopPlayback();
            first.center.FlushResumePositions();
        }
        Session second(parent_, state_);
        ASSERT_TRUE(second.PlayClip(clip_));
        if (c.resumes) {
            ASSERT_EQ(second.messages.size(), 1u);
            EXPECT_EQ(second.messages[0], L"Resumed at 00:30");
            EXPECT_GE(second.SettledPosition(), c.leftAt - S);
        } else {
            EXPECT_TRUE(second.messages.empty());
            EXPECT_LT(second.SettledPosition(), 5 * S);
        }
    }
}

TEST_F(ResumeE2ETest, StartFromBeginningAndTheSettingOff) {
    {
        Session first(parent_, state_);
        ASSERT_TRUE(first.PlayClip(clip_));
        first.Controller().SeekTo(40 * S);
        ASSERT_TRUE(WaitUntil([&] { return first.Controller().GetPositionTime() >= 40 * S; }));
        // Released as at the end of the program, without a stop first.
        first.center.ReleaseGraph();
        first.center.FlushResumePositions();
    }
    {
        Session again(parent_, state_);
        ASSERT_TRUE(again.PlayClip(clip_));
        ASSERT_EQ(again.messages, std::vector<std::wstring>{L"Resumed at 00:40"});
        ASSERT_GE(again.SettledPosition(), 39 * S);
        // The key's command: from the beginning, and the file is forgotten.
        ASSERT_TRUE(again.center.GetCommands().Run(L"start-from-beginning"));
        EXPECT_LT(again.SettledPosition(), 5 * S);
        again.center.FlushResumePositions();
    }
    {
        CResumePositions stored;
        ASSERT_TRUE(stored.Load(ToFsPath(state_)));
        EXPECT_EQ(stored.Count(), 0u);
    }
    // With the setting off nothing is remembered and nothing resumes.
    GetAppIni().SetInt(settings_keys::kResumePlayback, 0);
    {
        Session off(parent_, state_);
        ASSERT_TRUE(off.PlayClip(clip_));
        off.Controller().SeekTo(50 * S);
        ASSERT_TRUE(WaitUntil([&] { return off.Controller().GetPositionTime() >= 50 * S; }));
        off.center.StopPlayback();
        off.center.FlushResumePositions();
        ASSERT_TRUE(off.PlayClip(clip_));
        EXPECT_TRUE(off.messages.empty());
        EXPECT_LT(off.SettledPosition(), 5 * S);
    }
    GetAppIni().SetInt(settings_keys::kResumePlayback, 1);
    {
        Session on(parent_, state_);
        ASSERT_TRUE(on.PlayClip(clip_));
        EXPECT_TRUE(on.messages.empty()) << "the position of the session with the setting off was kept";
    }
}

// The delays set with the keys' commands come back when the file is opened again, whether or not
// it has a position to resume; the end of the file keeps them; the reset forgets them.
TEST_F(ResumeE2ETest, DelaysSetForAFileComeBackWhenItIsOpenedAgain) {
    {
        Session first(parent_, state_);
        ASSERT_TRUE(first.PlayClip(clip_));
        ASSERT_TRUE(first.center.GetCommands().Run(L"sub-delay 0.1"));
        ASSERT_TRUE(first.center.GetCommands().Run(L"sub-delay 0.1"));
        ASSERT_TRUE(first.center.GetCommands().Run(L"audio-delay -0.1"));
        first.center.StopPlayback();  // near the start: no position to keep
        first.center.FlushResumePositions();
    }
    {
        CResumePositions stored;
        ASSERT_TRUE(stored.Load(ToFsPath(state_)));
        ASSERT_EQ(stored.Count(), 1u);
    }
    {
        Session again(parent_, state_);
        ASSERT_TRUE(again.PlayClip(clip_));
        EXPECT_TRUE(again.messages.empty()) << "no position: no resume message";
        EXPECT_EQ(again.Controller().GetSubtitleDelay(), 2 * S / 10);
        EXPECT_EQ(again.Controller().GetAudioDelay(), -S / 10);
        // Seen to the end (then stopped, or started again by the loop mode): no position to
        // come back to, the delays stay.
        again.Controller().SeekTo(118 * S);
        ASSERT_TRUE(WaitUntil([&] { return again.Controller().GetPositionTime() >= 118 * S; }));
        ASSERT_TRUE(WaitUntil([&] { return again.Controller().GetPositionTime() < 5 * S; }, 20000));
        again.center.StopPlayback();
        again.center.FlushResumePositions();
        CResumePositions stored;
        ASSERT_TRUE(stored.Load(ToFsPath(state_)));
        ASSERT_EQ(stored.Count(), 1u);
        const std::optional<ResumeKey> key = ResumeKey::Of(ToFsPath(clip_));
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(stored.Find(*key), std::nullopt);
        EXPECT_EQ(stored.FindDelays(*key), (ResumeDelays{-S / 10, 2 * S / 10}));
    }
    {
        Session third(parent_, state_);
        ASSERT_TRUE(third.PlayClip(clip_));
        EXPECT_EQ(third.Controller().GetSubtitleDelay(), 2 * S / 10);
        EXPECT_EQ(third.Controller().GetAudioDelay(), -S / 10);
        // The menu's resets: both back to 0, and the file is forgotten.
        ASSERT_TRUE(third.center.GetCommands().Run(L"set-sub-delay 0"));
        ASSERT_TRUE(third.center.GetCommands().Run(L"set-audio-delay 0"));
        third.center.StopPlayback();
        third.center.FlushResumePositions();
        CResumePositions stored;
        ASSERT_TRUE(stored.Load(ToFsPath(state_)));
        EXPECT_EQ(stored.Count(), 0u);
    }
}

TEST(ResumeMessageTest, MinutesAndSecondsThenHours) {
    EXPECT_EQ(CControlCenter::ResumeMessage((25 * 60 + 3) * S), L"Resumed at 25:03");
    EXPECT_EQ(CControlCenter::ResumeMessage(59 * S + S / 2), L"Resumed at 00:59");
    EXPECT_EQ(CControlCenter::ResumeMessage((3600 + 2 * 60 + 3) * S), L"Resumed at 1:02:03");
}
