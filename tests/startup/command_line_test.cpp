// The tvx command line: options, the "--" end of options, and which paths are kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/file_path.h"
#include "app/network_url.h"
#include "app/misc_func.h"
#include "startup/command_line.h"

namespace {

CTvxCommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tvx");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseTvxCommandLine(static_cast<int>(args.size()), argv.data());
}

struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    bool version;
    bool help;
    std::vector<std::wstring> paths;
    std::vector<std::string> unknown;
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, OptionsAndPaths) {
    const ParseCase& c = GetParam();
    CTvxCommandLine line = Parse(c.args);
    EXPECT_EQ(line.showVersion, c.version);
    EXPECT_EQ(line.showHelp, c.help);
    EXPECT_EQ(line.paths, c.paths);
    EXPECT_EQ(line.unknownOptions, c.unknown);
}

const ParseCase kParseCases[] = {
    {"nothing", {}, false, false, {}, {}},
    {"version", {"--version"}, true, false, {}, {}},
    {"help", {"--help"}, false, true, {}, {}},
    {"paths_in_order", {"b.mp4", "a.mp3", "./c"}, false, false, {L"b.mp4", L"a.mp3", L"./c"}, {}},
    {"double_dash_ends_options", {"--", "--x", "--version"}, false, false, {L"--x", L"--version"}, {}},
    {"option_after_path", {"a.mp4", "--help"}, false, true, {L"a.mp4"}, {}},
    {"unknown_option", {"--frobnicate", "a.mp4"}, false, false, {L"a.mp4"}, {"--frobnicate"}},
    {"single_dash_is_a_path", {"-"}, false, false, {L"-"}, {}},
    {"utf8_name", {"caf\xc3\xa9.mkv"}, false, false, {L"caf\u00e9.mkv"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, NonUtf8FileNameSurvivesTheRoundTrip) {
    // A Latin-1 file name (not UTF-8) must still be found when it is opened.
    std::string dir = std::string(TVX_TEST_HOME) + "/tmp/latin1";
    ::mkdir(dir.c_str(), 0700);
    std::string file = dir + "/caf\xe9.mp3";
    std::ofstream(file) << "x";
    CTvxCommandLine line = Parse({file});
    ASSERT_EQ(line.paths.size(), 1u);
    EXPECT_EQ(ExistingMediaPaths(line.paths), line.paths);
    ::unlink(file.c_str());
}

// Makes a folder under the test home with the given entries (a name ending in "/" is a folder,
// made before the entries after it); returns its path.
std::wstring MakeTree(const char* name, std::initializer_list<const char*> entries) {
    const std::string base = std::string(TVX_TEST_HOME) + "/tmp/" + name;
    ::mkdir(base.c_str(), 0700);
    for (const char* entry : entries) {
        const std::string path = base + "/" + entry;
        if (path.back() == '/')
            ::mkdir(path.c_str(), 0700);
        else
            std::ofstream(path) << "1";
    }
    return FromAnsi(base);
}

TEST(CommandLine, ExistingPathsKeepOrderDropMissingAndExpandFolders) {
    const std::wstring b = MakeTree("cl", {"folder/", "one.mp4", "two.mp3", "folder/inner.wav"});
    std::vector<std::wstring> got =
        ExistingMediaPaths({b + L"/two.mp3", b + L"/missing.mp4", b + L"/one.mp4", b + L"/folder", L""});
    std::vector<std::wstring> want = {b + L"/two.mp3", b + L"/one.mp4", b + L"/folder/inner.wav"};
    EXPECT_EQ(got, want);
}

// The file read ahead at start-up is the one the command-line step will play: the last existing
// path when it is a file; nothing when that path is a folder or a playlist.
TEST(CommandLine, FileToReadAheadIsTheLastExistingPathWhenItIsAFile) {
    const std::wstring b = MakeTree("ahead", {"folder/", "one.mp4", "two.mkv", "list.MPL"});
    const struct {
        const char* name;
        std::vector<std::wstring> paths;
        std::wstring want;
    } cases[] = {
        {"last file", {b + L"/one.mp4", b + L"/two.mkv"}, b + L"/two.mkv"},
        {"missing ones after it are skipped", {b + L"/one.mp4", b + L"/missing.mp4", L""}, b + L"/one.mp4"},
        {"a folder last", {b + L"/one.mp4", b + L"/folder"}, L""},
        {"a playlist last", {b + L"/one.mp4", b + L"/list.MPL"}, L""},
        {"nothing exists", {b + L"/missing.mp4"}, L""},
        {"no paths", {}, L""},
        {"an address last (opened on its own thread)", {b + L"/one.mp4", L"http://127.0.0.1:1/a.mkv"}, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileToReadAhead(c.paths), c.want) << c.name;
}

TEST(CommandLine, RelativePathCountsFromTheCurrentFolder) {
    const std::string base = ToThreadAnsi(MakeTree("rel", {"here.mp4"}));
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(base.c_str()), 0);
    std::vector<std::wstring> got = ExistingMediaPaths({L"here.mp4", L"there.mp4"});
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(got, std::vector<std::wstring>{L"here.mp4"});
}

TEST(CommandLine, VersionAndHelpTexts) {
    EXPECT_EQ(VersionText().rfind("Tavix Media Player", 0), 0u);
    EXPECT_EQ(VersionText().back(), '\n');
    EXPECT_NE(HelpText().find("--version"), std::string::npos);
    EXPECT_NE(HelpText().find("--help"), std::string::npos);
    EXPECT_EQ(HelpText().rfind("Usage: tvx", 0), 0u);
}

// Qt sees only what comes before the first "--"; the rest reaches our parser untouched.
TEST(CommandLine, QtIsGivenOnlyTheArgumentsBeforeTheEndOfOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> args;       // argv[0] first
        std::vector<std::string> qt;         // what Qt is given
        std::vector<std::string> remaining;  // after Qt took "-platform offscreen" where it could
        std::vector<std::wstring> paths;     // what our parser then keeps
    } cases[] = {
        {"no arguments", {"tvx"}, {"tvx"}, {"tvx"}, {}},
        {"no end of options", {"tvx", "-platform", "offscreen", "a.mp4"}, {"tvx", "-platform", "offscreen", "a.mp4"},
         {"tvx", "a.mp4"}, {L"a.mp4"}},
        {"qt option after the end of options", {"tvx", "--", "-platform", "x.mp4"}, {"tvx"},
         {"tvx", "--", "-platform", "x.mp4"}, {L"-platform", L"x.mp4"}},
        {"file named like a qt option", {"tvx", "--", "-reverse"}, {"tvx"}, {"tvx", "--", "-reverse"}, {L"-reverse"}},
        {"qt option before, file after", {"tvx", "-platform", "offscreen", "--", "-reverse"},
         {"tvx", "-platform", "offscreen"}, {"tvx", "--", "-reverse"}, {L"-reverse"}},
        {"second end of options is a path", {"tvx", "a", "--", "--", "b"}, {"tvx", "a"}, {"tvx", "a", "--", "--", "b"},
         {L"a", L"--", L"b"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> argv;
        for (auto& a : c.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        CQtArguments split(static_cast<int>(c.args.size()), argv.data());
        std::vector<std::string> qt(split.QtArgv(), split.QtArgv() + split.QtArgc());
        EXPECT_EQ(qt, c.qt);
        EXPECT_EQ(split.QtArgv()[split.QtArgc()], nullptr);
        // Stand in for Qt: it removes "-platform <name>" from its part and shrinks its count.
        char** q = split.QtArgv();
        int& n = split.QtArgc();
        for (int i = 1; i + 1 < n;) {
            if (std::string(q[i]) == "-platform") {
                for (int k = i; k + 2 <= n; ++k) q[k] = q[k + 2];
                n -= 2;
            } else {
                ++i;
            }
        }
        std::vector<char*> remaining = split.Remaining();
        ASSERT_FALSE(remaining.empty());
        EXPECT_EQ(remaining.back(), nullptr);
        std::vector<std::string> got(remaining.begin(), remaining.end() - 1);
        EXPECT_EQ(got, c.remaining);
        EXPECT_EQ(ParseTvxCommandLine(static_cast<int>(remaining.size()) - 1, remaining.data()).paths, c.paths);
    }
}

}  // namespace

// "file:" URIs as file managers pass them for %U become the paths they name; everything else is
// kept as given.
TEST(CommandLine, FileUrisBecomePaths) {
    const struct {
        std::string argument;
        std::string want;
    } cases[] = {
        {"file:///home/u/a%20b.mkv", "/home/u/a b.mkv"},
        {"file://localhost/m/x.mp4", "/m/x.mp4"},
        {"file:/m/x.mp4", "/m/x.mp4"},
        {"FILE:///m/x.mp4", "/m/x.mp4"},
        {"file:///m/caf%E9.mp3", "/m/caf\xe9.mp3"},  // not UTF-8: the byte is kept
        {"file:///m/%2525.mkv", "/m/%25.mkv"},
        {"file:///m/a.mkv#t=10", "/m/a.mkv"},
        {"file://otherhost/m/x.mp4", "file://otherhost/m/x.mp4"},
        {"file:///m/bad%zz.mp4", "file:///m/bad%zz.mp4"},
        {"file:///m/cut%2", "file:///m/cut%2"},
        {"file:///m/nul%00.mp4", "file:///m/nul%00.mp4"},
        {"file:relative.mp4", "file:relative.mp4"},
        {"/plain/path%20.mkv", "/plain/path%20.mkv"},
        {"relative.mkv", "relative.mkv"},
        {"http://example.com/a.mp4", "http://example.com/a.mp4"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToFsPath(PathFromArgument(FromFsPath(c.argument))), c.want) << c.argument;
}

// What a second start hands over: absolute paths of what exists, URIs decoded, folders expanded.
TEST(CommandLine, PathsToHandOverAreAbsoluteAndExist) {
    const std::string base = ToThreadAnsi(MakeTree("handover", {"here.mp4", "sp ace.mkv", "dir/", "dir/in.wav"}));
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(base.c_str()), 0);
    const std::vector<std::string> got = PathsToHandOver(
        {L"here.mp4", L"missing.mp4", FromFsPath("file://" + base + "/sp%20ace.mkv"), L"dir", L"-platform", L"",
         L"HTTPS://example.invalid/live.m3u8", L"ftp://example.invalid/a.mkv"});
    ASSERT_EQ(::chdir(old), 0);
    // Addresses go as given (never made paths); other schemes are paths that do not exist.
    EXPECT_EQ(got, (std::vector<std::string>{base + "/here.mp4", base + "/sp ace.mkv", base + "/dir/in.wav",
                                             "HTTPS://example.invalid/live.m3u8"}));
}

TEST(CommandLine, OnlyHttpAndHttpsAreAddresses) {
    const struct {
        const wchar_t* text;
        bool address;
    } cases[] = {
        {L"http://host/a.mkv", true}, {L"https://host/live.m3u8", true}, {L"HtTpS://host/x", true},
        {L"http://", false},          {L"http:/host/a.mkv", false},      {L"ftp://host/a.mkv", false},
        {L"file:///a.mkv", false},    {L"rtmp://host/live", false},      {L"/media/http://x.mkv", false},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNetworkUrl(c.text), c.address) << ToFsPath(c.text);
}
