// The update run on its worker, driven through a host that answers for the user: the version
// decision, the channel, the answer's name check, the upgrader and key preconditions, every way a
// download can be hostile or broken, and the hand-over to the real Patchwell.
#include "update/update_thread.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/misc_func.h"
#include "platform/net/win_http_client.h"
#include "support/update_fixture.h"
#include "update/version_check.h"

namespace fs = std::filesystem;
using tvx::test::CUpdateFixture;
using tvx::test::HttpRoute;

namespace {

// Stands in for the user: gives one fixed answer and records what it was asked. UpdateThread is
// called directly on the test's thread, so the records need no lock.
class FakeHost : public IUpdateHost {
public:
    explicit FakeHost(bool install) : install_(install) {}
    const std::atomic<bool>& CancelFlag() const override { return cancel; }
    bool AskInstall(const std::wstring& name) override {
        asked.push_back(name);
        return install_;
    }
    void RequestClose() override { ++closes; }

    // Atomic because the cancelling test sets it from a second thread while the run reads it.
    std::atomic<bool> cancel{false};
    std::vector<std::wstring> asked;
    int closes = 0;

private:
    bool install_;
};

const std::string kPayload = "#!/bin/sh\nexit 0\n";

// One row of the table: setUp arranges server and folders, then the run's outcome, its requests
// and its leftovers are compared. The order in targets matters, since it shows that a step was not
// reached: a list ending in ".sig" means the installer was not asked for.
struct RunCase {
    const char* what;
    bool beta;                                   // version "2.8.5 beta" instead of "2.8.5"
    std::function<void(CUpdateFixture&)> setUp;  // what the server offers, and what is missing
    UpdateOutcome outcome;
    std::vector<std::string> targets;  // requests the server must have seen, in order
    std::vector<std::string> left;     // Installer folder afterwards
};

// The standard precondition: upgrader present, key present, answer and offer as given.
std::function<void(CUpdateFixture&)> Offer(const std::string& answer, const std::string& name, bool beta = false) {
    // Captures by copy, because the function is stored in the table and called long after the
    // arguments are gone.
    return [=](CUpdateFixture& f) {
        f.PutStandInUpgrader();
        f.WriteKey();
        f.SetAnswer(answer, beta);
        // name is the spelling in the URL and answer the plain file name, which is what the
        // signature has to cover. For "tvx setup?x#_2.9.0.run" the route is
        // "tvx%20setup%3Fx%23_2.9.0.run".
        f.OfferInstaller(name, kPayload, beta, answer);
    };
}

// Requests to any host but the loopback server go through the local server as a proxy, so the
// test sees every request that would have left the machine (a CONNECT for https).
void ProxyEverythingElse(CUpdateFixture& f) {
    ::setenv("http_proxy", f.server.BaseUrl().c_str(), 1);
    ::setenv("https_proxy", f.server.BaseUrl().c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
}

const std::string kLatest = "/upgrade/retrieve_latest_tvx";
const std::string kName = "tvx_2.9.0.run";
const std::string kDownload = "/download/" + kName;
const std::string kSig = kName + ".sig";

// Most rows begin with the complete, valid offer and then replace one piece, so the outcome can be
// put down to that piece. A replaced route takes effect because it is set after Offer has
// registered the valid one. Requests follow a fixed order: the answer, the signature, the
// installer.
std::vector<RunCase> Cases() {
    std::vector<RunCase> cases = {
        {"newer: offered, declined, the installer stays",
         false,
         Offer(kName, kName),
         UpdateOutcome::Declined,
         {kLatest, kDownload + ".sig", kDownload},
         {kName, kSig}},
        {"older", false, Offer("tvx_2.7.9.run", "tvx_2.7.9.run"), UpdateOutcome::NotNewer, {kLatest}, {}},
        {"equal", false, Offer("tvx_2.8.5.run", "tvx_2.8.5.run"), UpdateOutcome::NotNewer, {kLatest}, {}},
        {"beta channel: request and download path",
         true,
         Offer(kName, kName, true),
         UpdateOutcome::Declined,
         {kLatest + "_beta", "/download/beta/" + kName + ".sig", "/download/beta/" + kName},
         {kName, kSig}},
        {"beta suffix takes no part in the comparison",
         true,
         Offer("tvx_2.8.5.run", "tvx_2.8.5.run", true),
         UpdateOutcome::NotNewer,
         {kLatest + "_beta"},
         {}},
        {"answer without '.' or '_'", false, Offer("tvxsetup", "tvxsetup"), UpdateOutcome::NotNewer, {kLatest}, {}},
        {"404",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Sets the answer again with an error status; the valid installer stays on offer, so
             // the status alone ends the run.
             f.SetAnswer("not here", false, 404);
         },
         UpdateOutcome::RequestFailed,
         {kLatest},
         {}},
        {"no upgrader: nothing downloaded",
         false,
         [](CUpdateFixture& f) {
             // Writes out the steps of Offer without the upgrader. The missing program is noticed
             // after the answer and before any download, hence the single request.
             f.WriteKey();
             f.SetAnswer(kName);
             f.OfferInstaller(kName, kPayload);
         },
         UpdateOutcome::NoUpgrader,
         {kLatest},
         {}},
        {"no public key: nothing downloaded",
         false,
         [](CUpdateFixture& f) {
             // The same steps without WriteKey, so the context names a key file that does not
             // exist.
             f.PutStandInUpgrader();
             f.SetAnswer(kName);
             f.OfferInstaller(kName, kPayload);
         },
         UpdateOutcome::NoKey,
         {kLatest},
         {}},
        {"missing signature: the installer is not fetched",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Only the signature's route is replaced. It is requested before the installer, so an
             // installer that could not be verified costs no download.
             HttpRoute gone;
             gone.status = 404;
             f.server.SetRoute(kDownload + ".sig", gone);
         },
         UpdateOutcome::SignatureMissing,
         {kLatest, kDownload + ".sig"},
         {}},
        {"signature of another file: deleted, nothing shown",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             f.server.SetRoute(kDownload + ".sig", HttpRoute::Ok(f.key.Sign("another file")));
         },
         UpdateOutcome::SignatureBad,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"signature by another key",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             tvx::test::CTestSigningKey stranger;
             f.server.SetRoute(kDownload + ".sig", HttpRoute::Ok(stranger.Sign(kPayload)));
         },
         UpdateOutcome::SignatureBad,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"signature longer than 64 bytes",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // 64 + 1 = 65 bytes. An overlong signature counts as missing, not as bad, and the run
             // ends before the installer is requested.
             f.server.SetRoute(kDownload + ".sig", HttpRoute::Ok(f.key.Sign(kPayload) + "\n"));
         },
         UpdateOutcome::SignatureMissing,
         {kLatest, kDownload + ".sig"},
         {}},
        {"an installer whose bytes were changed",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // The signature still belongs to kPayload, so the appended line has to be found by
             // the check after a complete download.
             f.server.SetRoute(kDownload, HttpRoute::Ok(kPayload + "rm -rf ~\n"));
         },
         UpdateOutcome::SignatureBad,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a 10 MB answer",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             f.SetAnswer(std::string(10 * 1024 * 1024, 'a'));
         },
         UpdateOutcome::RequestFailed,
         {kLatest},
         {}},
        {"an installer over the size limit",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Signed correctly for these 10485760 bytes, so the fixture's limit of 1048576 is
             // what ends the run, not the signature.
             f.OfferInstaller(kName, std::string(10 * 1024 * 1024, 'b'));
         },
         UpdateOutcome::DownloadFailed,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a server that stalls mid-download",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             HttpRoute stall = HttpRoute::Ok(std::string(200000, 'c'));
             // The server sends 50000 of the 200000 bytes and then goes quiet; the fixture's stall
             // limit of 1000 ms ends the download.
             stall.mode = HttpRoute::Mode::StallAfter;
             stall.cut = 50000;
             f.server.SetRoute(kDownload, stall);
         },
         UpdateOutcome::DownloadFailed,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a truncated download",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             HttpRoute cut = HttpRoute::Ok(kPayload);
             cut.mode = HttpRoute::Mode::TruncateAfter;
             // kPayload has 17 bytes, so the transfer breaks off after 8 and the download itself
             // fails; the signature is not what decides here.
             cut.cut = kPayload.size() / 2;
             f.server.SetRoute(kDownload, cut);
         },
         UpdateOutcome::DownloadFailed,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a truncated download without a declared length: the signature catches it",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             HttpRoute cut = HttpRoute::Ok(kPayload.substr(0, 5));
             // With no length declared, 5 bytes look like a complete body. The download therefore
             // succeeds and the outcome is SignatureBad, unlike the DownloadFailed of the case
             // before.
             cut.mode = HttpRoute::Mode::NoLength;
             f.server.SetRoute(kDownload, cut);
         },
         UpdateOutcome::SignatureBad,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a redirected download is followed",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // The file keeps the name from the answer, not from the redirect's path, and the
             // signature is still fetched from the original place.
             f.server.SetRoute(kDownload, HttpRoute::Redirect("/mirror/" + kName));
             f.server.SetRoute("/mirror/" + kName, HttpRoute::Ok(kPayload));
         },
         UpdateOutcome::Declined,
         {kLatest, kDownload + ".sig", kDownload, "/mirror/" + kName},
         {kName, kSig}},
        {"a redirected answer is followed",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Only the answer moves: the later requests go to the configured server's download
             // path again, not below "/elsewhere".
             f.server.SetRoute(kLatest, HttpRoute::Redirect("/elsewhere"));
             f.server.SetRoute("/elsewhere", HttpRoute::Ok(kName, "text/plain"));
         },
         UpdateOutcome::Declined,
         {kLatest, "/elsewhere", kDownload + ".sig", kDownload},
         {kName, kSig}},
        {"a redirect to a file address",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // The redirect must not be opened as a local file; the run fails with nothing left in
             // the folder.
             f.server.SetRoute(kDownload, HttpRoute::Redirect("file:///etc/hostname"));
         },
         UpdateOutcome::DownloadFailed,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a name too long for the path",
         false,
         Offer(std::string(250, 'x') + "_2.9.0.run", "unused"),
         UpdateOutcome::PathTooLong,
         {kLatest},
         {}},
        {"a name with URL characters reaches the server as one path segment",
         false,
         Offer("tvx setup?x#_2.9.0.run", "tvx%20setup%3Fx%23_2.9.0.run"),
         UpdateOutcome::Declined,
         {kLatest, "/download/tvx%20setup%3Fx%23_2.9.0.run.sig", "/download/tvx%20setup%3Fx%23_2.9.0.run"},
         {"tvx setup?x#_2.9.0.run", "tvx setup?x#_2.9.0.run.sig"}},
        // Trust: the signature binds the name, and nothing but https (or loopback http) is spoken.
        {"a signature over the bytes alone, without the name",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Right key and right bytes, but made with Sign instead of SignInstaller, so the file
             // name is not part of what was signed.
             f.server.SetRoute(kDownload + ".sig", HttpRoute::Ok(f.key.Sign(kPayload)));
         },
         UpdateOutcome::SignatureBad,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"an old signed installer offered under a newer name",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Key and bytes are right here too. The signature names tvx_2.7.0.run while the file
             // is served as tvx_2.9.0.run, which keeps an older release from passing as a newer
             // one.
             f.server.SetRoute(kDownload + ".sig", HttpRoute::Ok(f.key.SignInstaller("tvx_2.7.0.run", kPayload)));
         },
         UpdateOutcome::SignatureBad,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"a plain http server that is not on this machine is never asked",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // Has to come after Offer, because SetAnswer inside it points the context at the
             // local server.
             f.context.server = L"http://tvx-update.test";
             // The proxy turns "never asked" into something the test can see: a request to the
             // other host would appear in the target list, which has to stay empty.
             ProxyEverythingElse(f);
         },
         UpdateOutcome::RequestFailed,
         {},
         {}},
        {"an https server is asked",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             // The counterpart of the case before: the CONNECT that reaches the proxy proves that
             // https is tried. The local server offers no tunnel to that host, so the request
             // still fails.
             f.context.server = L"https://tvx-update.test";
             ProxyEverythingElse(f);
         },
         UpdateOutcome::RequestFailed,
         {"tvx-update.test:443"},
         {}},
        {"a download redirected to plain http elsewhere is not followed",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             ProxyEverythingElse(f);
             // Without the proxy, a refused redirect and a failed connection would both end as
             // DownloadFailed. The target list tells them apart: following would add an entry
             // after kDownload.
             f.server.SetRoute(kDownload, HttpRoute::Redirect("http://tvx-update.test/mirror/" + kName));
         },
         UpdateOutcome::DownloadFailed,
         {kLatest, kDownload + ".sig", kDownload},
         {}},
        {"an answer redirected to plain http elsewhere is not followed",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             ProxyEverythingElse(f);
             // The same rule for the first request, this time with a permanent redirect; the run
             // ends before it has a file name.
             f.server.SetRoute(kLatest, HttpRoute::Redirect("http://tvx-update.test/elsewhere", 301));
         },
         UpdateOutcome::RequestFailed,
         {kLatest},
         {}},
        {"a download redirected to https is followed",
         false,
         [](CUpdateFixture& f) {
             Offer(kName, kName)(f);
             ProxyEverythingElse(f);
             // Here the last target is the CONNECT, so the redirect was followed; DownloadFailed
             // comes from the proxy that cannot reach the host.
             f.server.SetRoute(kDownload, HttpRoute::Redirect("https://tvx-update.test/mirror/" + kName));
         },
         UpdateOutcome::DownloadFailed,
         {kLatest, kDownload + ".sig", kDownload, "tvx-update.test:443"},
         {}},
    };
    // Names with a folder part, or otherwise not a plain file name, end the run at once.
    for (const char* name :
         {"..\\tvx_2.9.0.exe", "sub\\tvx_2.9.0.exe", "../tvx_2.9.0.run", "sub/tvx_2.9.0.run", "/tmp/tvx_2.9.0.run",
          "C:tvx_2.9.0.exe", "tvx..x_2.9.0.run", ".tvx_2.9.0.run", "tvx_2.9.0.run\n", "tvx\t_2.9.0.run", "",
          // Unicode format characters: a right-to-left override ("tvx_2.9.0" + "nur.exe" shown
          // reversed), a left-to-right isolate, a zero-width space, a byte-order mark, a soft
          // hyphen, a Tag character.
          "tvx_2.9.0\xE2\x80\xAEnur.exe", "tvx\xE2\x81\xA6_2.9.0.run", "tvx\xE2\x80\x8B_2.9.0.run",
          "\xEF\xBB\xBFtvx_2.9.0.run", "tvx\xC2\xAD_2.9.0.run", "tvx_2.9.0.run\xF3\xA0\x80\x81"}) {
        // The name travels in the answer's body. One request in the list means that it was refused
        // before being used in a URL or a path.
        cases.push_back({"refused name", false, Offer(name, kName), UpdateOutcome::NameRefused, {kLatest}, {}});
    }
    return cases;
}

TEST(UpdateThread, EachCaseEndsWhereItShouldAndLeavesOnlyWhatItShould) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row: its folder is named after the test, not the row, so the
        // constructor wipes what the previous row left.
        CUpdateFixture f;
        // The server must be running before setUp, which copies its address into the context and,
        // in some rows, into the proxy variables.
        ASSERT_TRUE(f.Start());
        f.WriteVersion("2", "8", "5", c.beta);
        // A leftover of an earlier start, which the run must clear first.
        tvx::test::WriteBytes((f.installer / "old_2.0.0.run").string(), "old");
        c.setUp(f);
        FakeHost host(false);
        const UpdateResult result = UpdateThread(f.context, host);
        // Compared by name so that a failure prints readable outcomes.
        EXPECT_STREQ(UpdateOutcomeName(result.outcome), UpdateOutcomeName(c.outcome));
        EXPECT_EQ(f.server.Targets(), c.targets);
        EXPECT_EQ(f.InstallerFolderEntries(), c.left);
        // The notice is shown exactly when a verified installer is there.
        const bool shown = c.outcome == UpdateOutcome::Declined;
        // An assertion that ends the test, since the next block reads asked[0].
        ASSERT_EQ(host.asked.size(), shown ? 1u : 0u);
        if (shown) {
            // left is in sorted order, so its first entry is the installer and the second its
            // signature.
            EXPECT_EQ(fs::path(host.asked[0]).string(), c.left[0]);
        }
        EXPECT_EQ(host.closes, 0);
        EXPECT_EQ(result.upgraderPid, 0);
        // The variables belong to the whole process and would otherwise reach later tests.
        tvx::test::ClearProxyEnvironment();
        if (!c.left.empty()) {
            // Nothing downloaded is made executable here.
            EXPECT_EQ(fs::status(f.installer / c.left[0]).permissions() & fs::perms::owner_exec, fs::perms::none);
        }
    }
}

// Two runs against one connection counter. The first proves that a request would be noticed, the
// second that none is made; without the first, an unchanged counter could also mean that the proxy
// setting had no effect.
TEST(UpdateThread, AnEmptyServerSettingMakesNoConnectionAtAll) {
    CUpdateFixture f;
    ASSERT_TRUE(f.Start());
    f.WriteVersion("2", "8", "5", false);
    Offer(kName, kName)(f);
    // Every request would reach our server through the proxy setting: the control run shows it.
    ::setenv("https_proxy", f.server.BaseUrl().c_str(), 1);
    ::setenv("TVX_UPDATE_SERVER", "https://tvx-update.test", 1);
    CUpdateContext control = CUpdateContext::FromDeployment();
    // Only the server and key settings are meant to come from the deployment; the folders are
    // redirected because a run reads TVX.ini and clears the Installer folder.
    control.programFolder = f.context.programFolder;
    control.installerFolder = f.context.installerFolder;
    FakeHost controlHost(false);
    EXPECT_EQ(UpdateThread(control, controlHost).outcome, UpdateOutcome::RequestFailed);
    EXPECT_EQ(f.server.Connections(), 1);
    // The CONNECT line of the https request, which the proxy records as its target.
    EXPECT_EQ(f.server.Targets(), std::vector<std::string>{"tvx-update.test:443"});

    ::setenv("TVX_UPDATE_SERVER", "", 1);
    // Built anew because the settings are read when FromDeployment is called; changing the
    // environment does not alter the control context.
    CUpdateContext context = CUpdateContext::FromDeployment();
    context.programFolder = f.context.programFolder;
    context.installerFolder = f.context.installerFolder;
    // Would accept an update, so the outcome cannot be mistaken for a declined one.
    FakeHost host(true);
    EXPECT_EQ(UpdateThread(context, host).outcome, UpdateOutcome::NoServer);
    ::unsetenv("https_proxy");
    ::unsetenv("TVX_UPDATE_SERVER");
    // Still the one connection of the control run.
    EXPECT_EQ(f.server.Connections(), 1);
    EXPECT_TRUE(host.asked.empty());
}

TEST(UpdateThread, DeploymentSettingsComeFromTheEnvironmentWhenSet) {
    ::setenv("TVX_UPDATE_SERVER", "https://updates.example.org//", 1);
    ::setenv("TVX_UPDATE_PUBLIC_KEY", "/etc/tvx/update.pem", 1);
    CUpdateContext context = CUpdateContext::FromDeployment();
    // Both trailing slashes are gone, so a path beginning with "/" can be appended without
    // doubling it.
    EXPECT_EQ(context.server, L"https://updates.example.org");
    EXPECT_EQ(context.publicKeyFile, L"/etc/tvx/update.pem");
    EXPECT_EQ(context.maxDownloadBytes, TVX_TEST_MAX_DOWNLOAD_BYTES);
    // "/Temp/Installer/" has 16 characters; the closing slash matters because the fixture's
    // folders are given in the same form.
    EXPECT_EQ(context.installerFolder.substr(context.installerFolder.size() - 16), L"/Temp/Installer/");
    // The folder exists on return; this test has not created it itself.
    EXPECT_TRUE(fs::is_directory(fs::path(context.installerFolder)));
    ::unsetenv("TVX_UPDATE_SERVER");
    ::unsetenv("TVX_UPDATE_PUBLIC_KEY");
    // With the variables removed, a new context falls back to the values set at build time.
    context = CUpdateContext::FromDeployment();
    EXPECT_EQ(context.server, FromAnsi(TVX_TEST_BUILT_SERVER));
    EXPECT_EQ(context.publicKeyFile, FromAnsi(TVX_TEST_BUILT_KEY));
}

TEST(UpdateThread, ASecondStartFindsTheInstallerFolderEmpty) {
    CUpdateFixture f;
    ASSERT_TRUE(f.Start());
    f.WriteVersion("2", "8", "5", false);
    Offer(kName, kName)(f);
    FakeHost first(false);
    ASSERT_EQ(UpdateThread(f.context, first).outcome, UpdateOutcome::Declined);
    // A declined installer is kept, so the second run has something real to clear.
    ASSERT_EQ(f.InstallerFolderEntries(), (std::vector<std::string>{kName, kSig}));
    // Leftovers of every kind: a subfolder, a link to a file outside that must survive.
    fs::create_directories(f.installer / "sub" / "deeper");
    tvx::test::WriteBytes((f.installer / "sub" / "deeper" / "x.run").string(), "x");
    const fs::path outside = f.root / "outside.txt";
    tvx::test::WriteBytes(outside.string(), "keep");
    fs::create_symlink(outside, f.installer / "link.run");
    // Points at the program folder. Clearing must remove the link alone; going through it would
    // delete TVX.ini, which is checked at the end.
    fs::create_directory_symlink(f.root / "program", f.installer / "linked-folder");

    // A failing answer ends the second run before any download, so an empty folder shows that
    // clearing does not depend on a successful request.
    f.SetAnswer("down for maintenance", false, 500);
    FakeHost second(true);
    EXPECT_EQ(UpdateThread(f.context, second).outcome, UpdateOutcome::RequestFailed);
    EXPECT_TRUE(f.InstallerFolderEntries().empty());
    EXPECT_EQ(tvx::test::ReadBytes(outside.string()), "keep");
    EXPECT_TRUE(fs::exists(f.program / "TVX.ini"));
}

TEST(UpdateThread, CancellingEndsAStalledDownloadWithoutWaitingForTheStallLimit) {
    CUpdateFixture f;
    ASSERT_TRUE(f.Start());
    f.WriteVersion("2", "8", "5", false);
    Offer(kName, kName)(f);
    HttpRoute stall = HttpRoute::Ok(std::string(200000, 'c'));
    stall.mode = HttpRoute::Mode::StallAfter;
    stall.cut = 1000;
    // The signature's route stays valid, so the run gets into the installer's download. The body
    // is not the signed payload, which does not matter as it is never completed.
    f.server.SetRoute(kDownload, stall);
    f.context.stallLimitMs = 30000;
    FakeHost host(true);
    // UpdateThread blocks this thread, so the cancel has to come from another one. It waits for 64
    // signature bytes plus 1000 of the installer, by which time the download is under way.
    std::thread canceller([&] {
        while (f.server.BodyBytesSent() < 64 + 1000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.cancel = true;
    });
    const UpdateResult result = UpdateThread(f.context, host);
    // Joined before host and f are destroyed, as the thread uses both by reference.
    canceller.join();
    // Cancelled rather than DownloadFailed shows that the flag ended the transfer, not the
    // 30-second stall limit; the partial file must be gone too.
    EXPECT_EQ(result.outcome, UpdateOutcome::Cancelled);
    EXPECT_TRUE(f.InstallerFolderEntries().empty());
    EXPECT_TRUE(host.asked.empty());
}

// The one run here with the real upgrader and a host that accepts. The installer is a script that
// writes the marker, so the marker's content proves the whole chain ran.
TEST(UpdateThread, AcceptedUpdateIsHandedToPatchwellWhichRunsTheInstaller) {
    CUpdateFixture f;
    ASSERT_TRUE(f.Start());
    f.WriteVersion("2", "8", "5", false);
    f.PutRealUpgrader();
    f.WriteKey();
    f.SetAnswer(kName);
    f.OfferInstaller(kName, f.MarkerInstaller());
    FakeHost host(true);
    const UpdateResult result = UpdateThread(f.context, host);
    ASSERT_EQ(result.outcome, UpdateOutcome::HandedOver);
    EXPECT_EQ(host.asked, std::vector<std::wstring>{L"tvx_2.9.0.run"});
    EXPECT_EQ(host.closes, 1);
    // Needed before WaitChild, whose kill after a timeout would hit the test's own process group
    // if given 0.
    ASSERT_GT(result.upgraderPid, 0);
    EXPECT_EQ(tvx::test::WaitChild(result.upgraderPid), 0);
    EXPECT_EQ(tvx::test::ReadBytes(f.marker.string()), "installed\n");
    // The upgrader ran from its copy in the Installer folder, beside the installer.
    EXPECT_EQ(f.InstallerFolderEntries(), (std::vector<std::string>{"Patchwell", kName, kSig}));
    // Equal bytes show that the entry is a full copy of the program folder's upgrader.
    EXPECT_EQ(tvx::test::ReadBytes((f.installer / "Patchwell").string()),
              tvx::test::ReadBytes((f.program / "Patchwell").string()));
}

TEST(UpdateThread, RetrieveLatestIsTrueOnlyForStatus200) {
    // No fixture is built in this test, so nothing else has cleared the proxy variables.
    tvx::test::ClearProxyEnvironment();
    tvx::test::CLocalHttpServer server;
    ASSERT_TRUE(server.Start());
    // 204 is a success status too, yet has to count as a failure: the comparison is with 200
    // itself, not with the 2xx range.
    for (int status : {200, 204, 301, 404, 500}) {
        SCOPED_TRACE(status);
        HttpRoute route = HttpRoute::Ok("tvx_2.9.0.run", "text/plain");
        route.status = status;
        server.SetRoute("/upgrade/retrieve_latest_tvx_beta", route);
        WinHttpClient client;
        // true selects the beta request, matching the route set above.
        EXPECT_EQ(RetrieveLatest(client, server.BaseUrlW(), true), status == 200);
    }
    // Kept before Stop, so the last request goes to an address where nothing listens any more and
    // tests a refused connection.
    const std::wstring closed = server.BaseUrlW();
    server.Stop();
    WinHttpClient client;
    EXPECT_FALSE(RetrieveLatest(client, closed, false));
}

// The version is the text between the last "_" and the last ".", so "my_tool.1_2.9.0.run" gives
// 2.9.0, while "tvx_2.9.0" gives just 2.9 and is not newer. The first differing part decides:
// 3.0.0 beats 2.8.5 although its later parts are smaller. Equal versions are not newer, and a
// version without three parts on either side gives false.
TEST(VersionCheck, IsNewerComparesMajorMinorBuild) {
    struct Case {
        const wchar_t* name;
        const wchar_t* current;
        bool newer;
    } cases[] = {
        {L"tvx_2.9.0.exe", L"2.8.5", true},
        {L"tvx_2.7.9.exe", L"2.8.5", false},
        {L"tvx_2.8.5.exe", L"2.8.5", false},
        {L"tvx_2.8.6.exe", L"2.8.5", true},
        {L"tvx_3.0.0.exe", L"2.8.5", true},
        {L"tvx_2.8.10.exe", L"2.8.9", true},  // numbers, not text
        {L"tvx_2.9.0.exe", L"2.8.5 beta", true},
        {L"tvx_2.8.5.exe", L"2.8.5 beta", false},
        {L"tvx_2.8.5.exe", L"2.8.4 BETA", true},
        {L"tvxsetup", L"2.8.5", false},     // no "." or "_"
        {L"tvx_2.9.exe", L"2.8.5", false},  // two parts
        {L"tvx_2.9.0.exe", L"2.8", false},  // two parts here
        {L"tvx_2.9.0.exe", L"", false},
        {L"tvx_2..9...0.exe", L"2.8.5", true},  // runs of dots are one separator
        {L"tvx_ 2. 9.0.exe", L"2.8.5", true},   // leading blanks skipped
        {L"tvx_2x.9y.0z.exe", L"2.8.5", true},  // digits up to the first other character
        {L"tvx_a.b.c.exe", L"0.0.0", false},    // no digits read as 0
        {L"2.9.0.exe", L"2.8.5", true},         // no "_": from the start
        {L"tvx_2.9.0", L"2.8.5", false},        // the last "." ends the version: "2.9"
        {L"my_tool.1_2.9.0.run", L"2.8.5", true},
        {L"tvx.9.9.9_x", L"2.8.5", false},                      // the last "." comes before the last "_"
        {L"tvx_99999999999999999999.0.0.exe", L"2.8.5", true},  // saturates, no overflow
        {L"tvx_2.9.0.1.exe", L"2.8.5.7", true},                 // a fourth part takes no part
    };
    for (const auto& c : cases) {
        // The names are wide strings; going through a path gives the narrow text that the trace
        // needs.
        SCOPED_TRACE(fs::path(c.name).string() + " vs " + fs::path(c.current).string());
        EXPECT_EQ(IsNewer(c.name, c.current), c.newer);
    }
}

// "beta" is matched without regard to case, and the whole word is needed, as "bet" shows. The same
// flag picks the request name, whose "_beta" ending is the one the fixture's SetAnswer serves.
TEST(VersionCheck, ChannelAndRequestName) {
    EXPECT_TRUE(IsBetaVersion(L"2.8.5 beta"));
    EXPECT_TRUE(IsBetaVersion(L"2.8.5 Beta"));
    EXPECT_FALSE(IsBetaVersion(L"2.8.5"));
    EXPECT_FALSE(IsBetaVersion(L"bet"));
    EXPECT_EQ(LatestRequestName(false), L"retrieve_latest_tvx");
    EXPECT_EQ(LatestRequestName(true), L"retrieve_latest_tvx_beta");
}

}  // namespace
