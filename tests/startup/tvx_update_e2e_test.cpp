// The update check end to end: the real tvx under a virtual X display asks a local server, which
// offers a newer installer signed with a key made here; the notice appears, "Install" is pressed,
// the player ends, Patchwell waits for it and runs the installer, whose marker file appears.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "local_http_server.h"
#include "support/process.h"
#include "test_signing_key.h"

namespace {

using e2e::Process;
using e2e::ReadFile;
using e2e::RunAndRead;
using e2e::WaitFor;
using tvx::test::HttpRoute;

const std::string kTvx = std::string(TVX_BIN_DIR) + "/tvx";

std::vector<std::string> Windows(const std::vector<std::string>& env, const std::string& name) {
    std::string text = RunAndRead({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name}, env);
    std::vector<std::string> ids;
    std::istringstream in(text);
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

TEST(TvxUpdate, AGenuineSignedUpdateIsShownAcceptedAndInstalledAfterThePlayerEnds) {
    tvx::test::ClearProxyEnvironment();
    const std::string home = std::string(TVX_TEST_HOME) + "/update-e2e";
    RunAndRead({"/bin/rm", "-rf", home}, {});
    for (const char* sub : {"", "/data", "/run", "/tmp"}) ::mkdir((home + sub).c_str(), 0700);
    e2e::VirtualDisplay display;
    ASSERT_TRUE(display.Start(home + "/tmp")) << "Xvfb did not start";

    // The server offers a version far above this build's, signed by a key of this test.
    tvx::test::CLocalHttpServer server;
    ASSERT_TRUE(server.Start());
    tvx::test::CTestSigningKey key;
    const std::string keyFile = home + "/update-key.pem";
    ASSERT_TRUE(key.WritePublicPem(keyFile));
    const std::string marker = home + "/installed.marker";
    const std::string installer = "#!/bin/sh\necho installed > '" + marker + "'\n";
    const std::string name = "tvx_99.0.0.run";
    server.SetRoute("/upgrade/retrieve_latest_tvx", HttpRoute::Ok(name, "text/plain"));
    server.SetRoute("/download/" + name, HttpRoute::Ok(installer));
    server.SetRoute("/download/" + name + ".sig", HttpRoute::Ok(key.SignInstaller(name, installer)));

    const std::vector<std::string> env = {"XDG_DATA_HOME=" + home + "/data",
                                          "XDG_RUNTIME_DIR=" + home + "/run",
                                          "TMPDIR=" + home + "/tmp/",
                                          "DISPLAY=" + display.Name(),
                                          "QT_QPA_PLATFORM=xcb",
                                          "SDL_AUDIODRIVER=dummy",
                                          "WAYLAND_DISPLAY=",
                                          "TVX_UPDATE_SERVER=" + server.BaseUrl(),
                                          "TVX_UPDATE_PUBLIC_KEY=" + keyFile};
    Process tvx;
    ASSERT_TRUE(tvx.Start({kTvx}, env, home + "/tvx.out"));

    // The notice: captioned with the product name and the version text.
    std::vector<std::string> notice;
    ASSERT_TRUE(WaitFor([&] { return !(notice = Windows(env, "^Tavix Media Player [0-9]")).empty(); }, 90000))
        << ReadFile(home + "/tvx.out");
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/upgrade/retrieve_latest_tvx", "/download/" + name + ".sig",
                                                          "/download/" + name}));
    EXPECT_FALSE(tvx.HasEnded());
    // "Install" is the default button: focus the notice and press Return.
    RunAndRead({"/usr/bin/xdotool", "windowfocus", "--sync", notice[0]}, env);
    RunAndRead({"/usr/bin/xdotool", "key", "--clearmodifiers", "Return"}, env);

    ASSERT_TRUE(tvx.WaitEnded(60000)) << ReadFile(home + "/tvx.out");
    EXPECT_EQ(tvx.ExitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(marker) == "installed\n"; }, 60000));
    // Patchwell ran from its copy beside the installer in the Installer folder.
    struct stat st;
    EXPECT_EQ(::stat((home + "/data/TVX/Temp/Installer/Patchwell").c_str(), &st), 0);
    EXPECT_EQ(::stat((home + "/data/TVX/Temp/Installer/" + name).c_str(), &st), 0);
}

}  // namespace
