// The real tvx program given a FIFO as its media (a name another local user can plant): the load
// fails at once with a log line instead of freezing the user-interface thread in open(), so the
// window stays alive and SIGTERM still ends the player the normal way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using e2e::Process;
using e2e::ReadFile;
using e2e::RunAndRead;
using e2e::WaitFor;

const std::string kTvx = std::string(TVX_BIN_DIR) + "/tvx";

TEST(TvxHostileFiles, AFifoOnTheCommandLineFailsItsLoadAndSigtermStillEndsThePlayer) {
    const std::string home = std::string(TVX_TEST_HOME) + "/hostile-files-e2e";
    RunAndRead({"/bin/rm", "-rf", home}, {});
    for (const char* sub : {"", "/data", "/run", "/tmp", "/media"}) ::mkdir((home + sub).c_str(), 0700);
    const std::string fifo = home + "/media/movie.mkv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    e2e::VirtualDisplay display;
    ASSERT_TRUE(display.Start(home + "/tmp")) << "Xvfb did not start";
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + home + "/data",
                                          "XDG_RUNTIME_DIR=" + home + "/run",
                                          "TMPDIR=" + home + "/tmp/",
                                          "DISPLAY=" + display.Name(),
                                          "QT_QPA_PLATFORM=xcb",
                                          "SDL_AUDIODRIVER=dummy",
                                          "WAYLAND_DISPLAY=",
                                          "TVX_UPDATE_SERVER="};
    const std::string out = home + "/tvx.out";
    Process tvx;
    ASSERT_TRUE(tvx.Start({kTvx, fifo}, env, out));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(out).find("Not a regular file, not opened") != std::string::npos; },
                        60000))
        << ReadFile(out);
    // The load has failed by now; the window's event loop runs and acts on the signal.
    tvx.Signal(SIGTERM);
    ASSERT_TRUE(tvx.WaitEnded(30000)) << ReadFile(out);
    EXPECT_EQ(tvx.ExitCode(), 0) << ReadFile(out);
}

}  // namespace
