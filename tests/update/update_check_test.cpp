// The user-interface seam: the worker never calls a hook itself; the notice's answer travels back
// to it; the close request comes after Patchwell has started; and destroying the check while it
// waits for an answer, or while a download stalls, returns promptly without calling anything.
#include "update/update_check.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QThread>

#include <chrono>
#include <optional>
#include <thread>

#include "support/test_app.h"
#include "support/update_fixture.h"
#include "support/wait.h"

using tvx::test::CUpdateFixture;
using tvx::test::HttpRoute;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kName = "tvx_2.9.0.run";

// Generous limit for a loaded machine.
constexpr int kWaitMs = 60000;

class UpdateCheckTest : public ::testing::Test {
protected:
    // The application object comes first because the hooks are delivered on its thread. The
    // upgrader and the installer are left to each test; the version is older than kName, so the
    // run gets as far as those.
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(f.Start());
        f.WriteVersion("2", "8", "5", false);
        f.WriteKey();
        f.SetAnswer(kName);
    }
    bool OnUiThread() const { return QThread::currentThread() == TestApp().thread(); }

    CUpdateFixture f;
};

// Follows an accepted update to its end: question, hand-over, close request, and the marker
// written by the installer that Patchwell runs. The hooks run on this thread while it is inside
// WaitUntil, so a plain sleep there would leave the question unanswered.
TEST_F(UpdateCheckTest, InstallIsAnsweredOnTheUiThreadAndTheWindowClosesAfterPatchwellStarts) {
    f.PutRealUpgrader();
    f.OfferInstaller(kName, f.MarkerInstaller());
    std::vector<std::wstring> asked;
    int closes = 0;
    // Combined with "and" in each hook, so one call on a wrong thread stays visible after later
    // correct ones.
    bool hooksOnUiThread = true;
    std::optional<UpdateResult> finished;
    CUpdateCheck check(
        f.context,
        [&](const std::wstring& name) {
            hooksOnUiThread = hooksOnUiThread && OnUiThread();
            asked.push_back(name);
            return true;
        },
        [&] {
            hooksOnUiThread = hooksOnUiThread && OnUiThread();
            ++closes;
        });
    check.SetFinished([&](const UpdateResult& r) {
        hooksOnUiThread = hooksOnUiThread && OnUiThread();
        finished = r;
    });
    check.Start();
    EXPECT_TRUE(check.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return finished.has_value(); }, kWaitMs));
    EXPECT_FALSE(check.IsRunning());
    EXPECT_TRUE(hooksOnUiThread);
    EXPECT_EQ(finished->outcome, UpdateOutcome::HandedOver);
    EXPECT_EQ(asked, std::vector<std::wstring>{L"tvx_2.9.0.run"});
    // The close request is waited for separately, so the test does not depend on it arriving
    // before the finished hook.
    ASSERT_TRUE(WaitUntil([&] { return closes == 1; }, kWaitMs));
    // Must stop the test here: given 0, WaitChild would on a timeout send SIGKILL to process group
    // 0, which is the test's own.
    ASSERT_GT(finished->upgraderPid, 0);
    // Patchwell's end is awaited before the marker is read, since the installer writes it while
    // this process carries on.
    EXPECT_EQ(tvx::test::WaitChild(finished->upgraderPid), 0);
    EXPECT_EQ(tvx::test::ReadBytes(f.marker.string()), "installed\n");
}

TEST_F(UpdateCheckTest, DecliningEndsTheRunWithoutClosingAnything) {
    f.PutStandInUpgrader();
    f.OfferInstaller(kName, f.MarkerInstaller());
    int closes = 0;
    std::optional<UpdateResult> finished;
    CUpdateCheck check(
        f.context, [](const std::wstring&) { return false; }, [&] { ++closes; });
    check.SetFinished([&](const UpdateResult& r) { finished = r; });
    check.Start();
    ASSERT_TRUE(WaitUntil([&] { return finished.has_value(); }, kWaitMs));
    EXPECT_EQ(finished->outcome, UpdateOutcome::Declined);
    // Delivers whatever is still queued, so that a close request posted late would be counted
    // before the check for 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(std::filesystem::exists(f.marker));
}

// With both hooks null the run still reaches its question and gets "no", so it ends as Declined
// instead of hanging or installing.
TEST_F(UpdateCheckTest, WithoutANoticeTheAnswerIsNo) {
    f.PutStandInUpgrader();
    f.OfferInstaller(kName, f.MarkerInstaller());
    std::optional<UpdateResult> finished;
    CUpdateCheck check(f.context, nullptr, nullptr);
    check.SetFinished([&](const UpdateResult& r) { finished = r; });
    check.Start();
    ASSERT_TRUE(WaitUntil([&] { return finished.has_value(); }, kWaitMs));
    EXPECT_EQ(finished->outcome, UpdateOutcome::Declined);
}

TEST_F(UpdateCheckTest, DestroyingTheCheckWhileTheQuestionWaitsCallsNoHook) {
    f.PutStandInUpgrader();
    f.OfferInstaller(kName, f.MarkerInstaller());
    bool called = false;
    {
        CUpdateCheck check(
            f.context, [&](const std::wstring&) { return called = true; }, [&] { called = true; });
        check.SetFinished([&](const UpdateResult&) { called = true; });
        check.Start();
        // The question is posted once the verified installer and its signature are in place; the
        // event loop does not run, so it stays unanswered until the check goes.
        const std::vector<std::string> verified = {kName, kName + ".sig"};
        const auto end = Clock::now() + std::chrono::seconds(60);
        // Sleeps instead of using WaitUntil, because handling events here would deliver the
        // question and answer it.
        while (f.InstallerFolderEntries() != verified && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(f.InstallerFolderEntries(), verified);
    }
    // A call still queued after the check is gone would run here, touching the flag that is read
    // next; the flag is declared outside the block so that it outlives the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(UpdateCheckTest, DestroyingTheCheckEndsAStalledDownloadPromptly) {
    f.PutStandInUpgrader();
    f.OfferInstaller(kName, std::string(100000, 'z'));
    HttpRoute stall = HttpRoute::Ok(std::string(100000, 'z'));
    stall.mode = HttpRoute::Mode::StallAfter;
    stall.cut = 1000;
    // Replaces the route OfferInstaller made; the signature's route stays, so the run gets past it
    // to the installer.
    f.server.SetRoute("/download/" + kName, stall);
    f.context.stallLimitMs = 30000;  // only the cancel can end it early
    bool called = false;
    Clock::time_point destroyed;
    {
        CUpdateCheck check(
            f.context, [&](const std::wstring&) { return called = true; }, nullptr);
        check.Start();
        const auto end = Clock::now() + std::chrono::seconds(60);
        // The 64-byte signature is fetched before the installer, so 1064 body bytes mean that the
        // installer's download is under way.
        while (f.server.BodyBytesSent() < 64 + 1000 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(f.server.BodyBytesSent(), 64u + 1000u);
        // Taken before the block closes, so the measured time includes the destructor, which has
        // to end the worker.
        destroyed = Clock::now();
    }
    // Well under the stall limit (libcurl looks at the flag about once a second).
    EXPECT_LT(Clock::now() - destroyed, std::chrono::seconds(20));
    EXPECT_FALSE(called);
    // The part already received must be removed as well.
    EXPECT_TRUE(f.InstallerFolderEntries().empty());
}

}  // namespace
