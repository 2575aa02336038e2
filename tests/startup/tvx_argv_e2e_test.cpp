// The real tvx program (offscreen, no display needed) with command lines that Qt would misread:
// what follows "--" is ours alone, and Qt still takes its options before it. Each case runs tvx in
// a folder of its own, waits for the item it names to load (or for the program to end early, which
// is the failure), then ends it with SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using e2e::Process;
using e2e::ReadFile;
using e2e::WaitFor;

const std::string kTvx = std::string(TVX_BIN_DIR) + "/tvx";
const std::string kClip = std::string(TVX_FIXTURES_DIR) + "/playlist/short_c.mp4";

struct ArgvCase {
    const char* name;
    std::vector<std::string> files;  // copies of a clip made in the working folder
    std::vector<std::string> args;   // after the program name
    std::string platformEnv;         // QT_QPA_PLATFORM for the run
    std::string loads;               // the path as the "Media loaded" line shows it
};

class TvxArgv : public ::testing::TestWithParam<ArgvCase> {};

TEST_P(TvxArgv, PlaysWhatFollowsTheEndOfOptions) {
    const ArgvCase& c = GetParam();
    namespace fs = std::filesystem;
    const std::string home = std::string(TVX_TEST_HOME) + "/argv-" + c.name;
    fs::remove_all(home);
    for (const char* sub : {"", "/data", "/run", "/work"}) ::mkdir((home + sub).c_str(), 0700);
    for (const auto& f : c.files) fs::copy_file(kClip, home + "/work/" + f);
    std::vector<std::string> argv = {"/usr/bin/env", "-C", home + "/work", kTvx};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home + "/run",
                                          "QT_QPA_PLATFORM=" + c.platformEnv, "SDL_AUDIODRIVER=dummy",
                                          "DISPLAY=", "WAYLAND_DISPLAY="};
    const std::string out = home + "/tvx.out";
    Process tvx;
    ASSERT_TRUE(tvx.Start(argv, env, out));
    const std::string line = "Media loaded: " + c.loads + " (";
    const bool loaded = WaitFor(
        [&] { return ReadFile(out).find(line) != std::string::npos || tvx.HasEnded(); }, 60000);
    EXPECT_TRUE(loaded && ReadFile(out).find(line) != std::string::npos) << ReadFile(out);
    EXPECT_FALSE(tvx.HasEnded()) << "ended early, code " << tvx.ExitCode();
    tvx.Signal(SIGTERM);
    ASSERT_TRUE(tvx.WaitEnded(30000));
    EXPECT_EQ(tvx.ExitCode(), 0) << ReadFile(out);
    fs::remove_all(home);
}

const ArgvCase kCases[] = {
    // Qt would take "x.mp4" for a platform plugin and abort.
    {"qt_option_after_dashes", {"x.mp4"}, {"--", "-platform", "x.mp4"}, "offscreen", "x.mp4"},
    // Qt would take the file for its right-to-left option.
    {"file_named_like_a_qt_option", {"-reverse"}, {"--", "-reverse"}, "offscreen", "-reverse"},
    // Qt still reads its options before "--": without them no platform plugin would load.
    {"qt_option_before_dashes", {"-reverse"}, {"-platform", "offscreen", "--", "-reverse"}, "no-such-platform",
     "-reverse"},
};

INSTANTIATE_TEST_SUITE_P(Table, TvxArgv, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
