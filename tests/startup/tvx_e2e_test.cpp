// The real tvx program under a virtual X display: a file plays in the window, a second start ends
// at once, leaves one window and hands its file over, SIGTERM closes like the close button (exit code 0, default
// playlist saved), and a restart shows the same playlist.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/misc_func.h"
#include "support/process.h"

namespace {

using e2e::Process;
using e2e::ReadFile;
using e2e::RunAndRead;
using e2e::WaitFor;

const std::string kTvx = std::string(TVX_BIN_DIR) + "/tvx";
const std::string kClipDir = std::string(TVX_FIXTURES_DIR) + "/playback";
const std::string kClip = kClipDir + "/long20.mkv";

class TvxProgram : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::string(TVX_TEST_HOME) + "/e2e";
        RunAndRead({"/bin/rm", "-rf", home_}, {});
        for (const char* sub : {"", "/data", "/run", "/tmp"}) ::mkdir((home_ + sub).c_str(), 0700);
        ASSERT_TRUE(display_.Start(home_ + "/tmp")) << "Xvfb did not start";
        env_ = {"XDG_DATA_HOME=" + home_ + "/data",
                "XDG_RUNTIME_DIR=" + home_ + "/run",
                "TMPDIR=" + home_ + "/tmp/",
                "DISPLAY=" + display_.Name(),
                "QT_QPA_PLATFORM=xcb",
                "SDL_AUDIODRIVER=dummy",
                "WAYLAND_DISPLAY="};
    }

    std::string Out(int n) const { return home_ + "/tvx-" + std::to_string(n) + ".out"; }

    bool OutputHas(int n, const std::string& text) const { return ReadFile(Out(n)).find(text) != std::string::npos; }

    // The main window: its title is the product name, after the playing item's caption and " - ".
    std::vector<std::string> PlayerWindows() const {
        std::string text =
            RunAndRead({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "(^| - )Tavix Media Player$"}, env_);
        std::vector<std::string> ids;
        std::istringstream in(text);
        for (std::string id; in >> id;) ids.push_back(id);
        return ids;
    }

    // Standard deviation of the pixels in a square at the centre of the video screen (0 for a
    // uniform area such as a black screen), from a screenshot of the window.
    double ScreenDeviation(const std::string& window, const std::string& shot) const {
        std::string geometry = RunAndRead({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}, env_);
        int w = 0, h = 0;
        std::istringstream in(geometry);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
        }
        if (w <= 0 || h <= 0) return -1;
        RunAndRead({"/usr/bin/import", "-display", display_.Name(), "-window", window, shot}, env_);
        // The screen control spans (5, 25) to (w - 168, h - 40) with the playlist panel shown.
        const int cx = (5 + (w - 168)) / 2, cy = (25 + (h - 40)) / 2;
        std::string crop = "40x40+" + std::to_string(cx - 20) + "+" + std::to_string(cy - 20);
        std::string dev =
            RunAndRead({"/usr/bin/convert", shot, "-crop", crop, "-format", "%[fx:standard_deviation]", "info:"}, env_);
        return dev.empty() ? -1 : std::atof(dev.c_str());
    }

    std::string home_;
    e2e::VirtualDisplay display_;
    std::vector<std::string> env_;
};

TEST_F(TvxProgram, PlaysActivatesClosesOnSigtermAndKeepsThePlaylist) {
    // First start with a file: it is appended and plays.
    Process first;
    ASSERT_TRUE(first.Start({kTvx, kClip}, env_, Out(1)));
    ASSERT_TRUE(WaitFor([&] { return OutputHas(1, "Application initialized."); }, 60000)) << ReadFile(Out(1));
    EXPECT_TRUE(OutputHas(1, "initializing..."));
    ASSERT_TRUE(WaitFor([&] { return PlayerWindows().size() == 1; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return OutputHas(1, "Media loaded: "); }, 30000)) << ReadFile(Out(1));

    // The picture: the centre of the video screen is not uniform once frames arrive.
    const std::string window = PlayerWindows().at(0);
    double deviation = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            deviation = ScreenDeviation(window, home_ + "/shot.png");
            return deviation > 0.05;
        },
        30000))
        << "screen deviation " << deviation;

    // A second start ends at once (exit 0), without a window of its own; the file it was given
    // (as a file manager gives it, a "file:" URI with an escape) is appended by the running
    // player and plays.
    Process second;
    ASSERT_TRUE(second.Start({kTvx, "file://" + kClipDir + "/Mixed%43ase.MKV"}, env_, Out(2)));
    ASSERT_TRUE(second.WaitEnded(30000));
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_FALSE(OutputHas(2, "initializing..."));
    EXPECT_EQ(PlayerWindows().size(), 1u);
    EXPECT_FALSE(first.HasEnded());
    ASSERT_TRUE(WaitFor([&] { return OutputHas(1, "1 files handed over by a second start"); }, 30000))
        << ReadFile(Out(1));
    ASSERT_TRUE(WaitFor([&] { return OutputHas(1, "Media loaded: " + kClipDir + "/MixedCase.MKV"); }, 30000))
        << ReadFile(Out(1));

    // SIGTERM: the close button's way, exit code 0, default playlist saved with the clip in it.
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.WaitEnded(30000)) << ReadFile(Out(1));
    EXPECT_EQ(first.ExitCode(), 0) << ReadFile(Out(1));
    const std::string playlist = ReadFile(home_ + "/data/TVX/Playlists/__default.mpl");
    EXPECT_NE(FromUtf16Le(playlist.size() > 2 ? playlist.substr(2) : "").find(FromAnsi(kClip)), std::wstring::npos)
        << "default playlist: " << playlist.size() << " bytes";

    // A restart without arguments shows the same playlist (the clip and the handed-over file).
    Process third;
    ASSERT_TRUE(third.Start({kTvx}, env_, Out(3)));
    ASSERT_TRUE(WaitFor([&] { return OutputHas(3, "Application initialized."); }, 60000)) << ReadFile(Out(3));
    EXPECT_TRUE(WaitFor([&] { return OutputHas(3, "Default playlist loaded: 2 items"); }, 30000)) << ReadFile(Out(3));
    third.Signal(SIGTERM);
    ASSERT_TRUE(third.WaitEnded(30000));
    EXPECT_EQ(third.ExitCode(), 0);
    EXPECT_EQ(ReadFile(home_ + "/data/TVX/Playlists/__default.mpl"), playlist);
}

TEST_F(TvxProgram, VersionAndHelpNeedNoDisplay) {
    std::vector<std::string> noDisplay = {"DISPLAY=", "XDG_DATA_HOME=" + home_ + "/data"};
    std::string version = RunAndRead({kTvx, "--version"}, noDisplay);
    EXPECT_EQ(version.rfind("Tavix Media Player ", 0), 0u) << version;
    std::string help = RunAndRead({kTvx, "--help"}, noDisplay);
    EXPECT_NE(help.find("Usage: tvx"), std::string::npos) << help;
}

}  // namespace
