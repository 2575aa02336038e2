/*
 * Checks where CAppFolder places its data and state folders and how it collects subtitle and skin
 * files, using real directories. Each test points the XDG variables or HOME at a directory from
 * FreshDir before it constructs CAppFolder, then compares the results with paths built by hand.
 * The subtitle tests also depend on the settings document behind GetAppIni, which their fixture
 * clears before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::ScopedEnv;
using testenv::WriteFile;

namespace {

TEST(AppFolder, LayoutUnderXdgDataHome) {
    std::string data = FreshDir("layout");
    ScopedEnv env("XDG_DATA_HOME", data);
    CAppFolder folders;
    // Names are appended directly, so the path from FreshDir has to end in a slash. The folder
    // paths expected below end in one too.
    const std::wstring root = FromFsPath(data) + L"TVX/";
    EXPECT_EQ(folders.Root(), root);
    struct Case {
        std::wstring got, expected;
    } cases[] = {
        {folders.Skins(), root + L"Skins/"},
        {folders.Subtitles(), root + L"Subtitles/"},
        {folders.Temp(), root + L"Temp/"},
        {folders.Installer(), root + L"Temp/Installer/"},
        {folders.Playlists(), root + L"Playlists/"},
        {folders.PlaylistFile(L"party"), root + L"Playlists/party.mpl"},
        {folders.DefaultPlaylistFile(), root + L"Playlists/__default.mpl"},
        {folders.InstallerFile(L"setup-2.9.run"), root + L"Temp/Installer/setup-2.9.run"},
        {folders.ProgramFolder(), CFilePath(CFilePath::ProgramFolder).Folder()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // The getters ran while the table was filled, so by now the folders must exist on disk and not
    // merely be named.
    for (const char* sub : {"Skins", "Subtitles", "Temp", "Temp/Installer", "Playlists"})
        EXPECT_TRUE(std::filesystem::is_directory(data + "TVX/" + sub)) << sub;
}

TEST(AppFolder, FallsBackToLocalShareAndRecreatesRemovedFolders) {
    std::string home = FreshDir("home");
    ScopedEnv h("HOME", home);
    ScopedEnv x("XDG_DATA_HOME", "relative/ignored");  // not absolute: ignored, as XDG says
    CAppFolder folders;
    EXPECT_EQ(folders.Root(), FromFsPath(home) + L".local/share/TVX/");
    // Removed after construction, so the Skins() call on the next line has to make the folder
    // again.
    std::filesystem::remove_all(home + ".local/share/TVX/Skins");
    EXPECT_TRUE(std::filesystem::is_directory(ToFsPath(folders.Skins())));
}

// State that is not settings (resume positions) lives apart from the data: $XDG_STATE_HOME/TVX/,
// or ~/.local/state/TVX/ when the variable is unset or relative; private like the others.
TEST(AppFolder, StateFolderUnderXdgStateHome) {
    std::string home = FreshDir("statehome");
    ScopedEnv h("HOME", home);
    std::string state = FreshDir("state");
    struct Case {
        const char* variable;
        std::string expected;
    } cases[] = {
        {state.c_str(), state + "TVX/"},
        {"relative/ignored", home + ".local/state/TVX/"},
        {"", home + ".local/state/TVX/"},
    };
    for (const Case& c : cases) {
        ScopedEnv x("XDG_STATE_HOME", c.variable);
        // A new CAppFolder for each case, constructed after the variable is set, so no path from
        // an earlier case can be reused.
        EXPECT_EQ(CAppFolder().State(), FromFsPath(c.expected)) << c.variable;
        struct stat st {};
        ASSERT_EQ(::stat(c.expected.c_str(), &st), 0) << c.variable;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type bits; what remains must give access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.variable;
    }
}

TEST(AppFolder, InstallerOnFreshProfileCreatesRootTempInstallerInOrder) {
    std::string data = FreshDir("fresh");
    ScopedEnv env("XDG_DATA_HOME", data + "deep/profile");  // missing parents too
    CAppFolder folders;
    // Clears away whatever construction or an earlier step made, so that Installer() has to build
    // the whole chain, starting at "deep".
    std::filesystem::remove_all(data + "deep");
    std::wstring installer = folders.Installer();
    const std::string root = data + "deep/profile/TVX";
    EXPECT_EQ(installer, FromFsPath(root) + L"/Temp/Installer/");
    // Made level by level with all missing parents (a folder cannot exist before its parent).
    for (const std::string& p : {root, root + "/Temp", root + "/Temp/Installer"})
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
    EXPECT_FALSE(std::filesystem::exists(root + "/Skins"));  // only what was asked for
}

// Gives each subtitle test its own data folder and an empty settings document. That document
// outlives a single test, so a default_subtitle_path left in it would add a folder to the next
// test's search.
class SubtitleCandidatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = FreshDir("subs");
        env_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_);
        GetAppIni().Document().Clear();
    }
    void TearDown() override { GetAppIni().Document().Clear(); }
    std::string data_;
    // Held by pointer because the folder name is known only in SetUp. It is destroyed with the
    // fixture, after TearDown has run.
    std::unique_ptr<ScopedEnv> env_;
};

// A candidate's name begins with the media file's stem, ignoring case, and ends in a subtitle
// extension; folders below the media folder count too. Movie2.srt therefore passes as a longer
// name, Film.srt fails on the stem, and Movie.txt and Movie.srt.bak fail on the extension.
TEST_F(SubtitleCandidatesTest, MovieExample) {
    std::string films = data_ + "Films/";
    std::filesystem::create_directories(films + "Subs");
    std::filesystem::create_directories(films + "Extra");
    for (const char* f : {"Movie.mkv", "Movie.srt", "Subs/Movie.en.ass", "Extra/Movie2.srt", "Film.srt", "Movie.txt",
                          "Movie.srt.bak", "Subs/movie.SRT"})
        WriteFile(films + f, "");
    CAppFolder folders;
    std::vector<std::wstring> list;
    folders.SubtitleCandidates(FromFsPath(films + "Movie.mkv"), list);
    const std::wstring base = FromFsPath(films);
    std::vector<std::wstring> expected{base + L"Extra/Movie2.srt", base + L"Movie.srt", base + L"Subs/Movie.en.ass",
                                       base + L"Subs/movie.SRT"};
    // Sorted by plain wstring comparison, the order in which the result has to arrive.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected);
}

TEST_F(SubtitleCandidatesTest, SearchesSubtitlesAndStoredFolderOnceEach) {
    CAppFolder folders;
    std::string subtitles = ToFsPath(folders.Subtitles());
    std::string stored = data_ + "stored/";
    std::filesystem::create_directories(stored);
    std::string media = data_ + "media/";
    std::filesystem::create_directories(media);
    WriteFile(subtitles + "Show.ass", "");
    WriteFile(stored + "Show.srt", "");
    WriteFile(media + "Show.srt", "");
    WriteFile(media + "Other.srt", "");
    // Stored without its trailing slash, so the search has to supply the separator; the expected
    // path still holds exactly one.
    GetAppIni().SetString(L"settings::default_subtitle_path", FromFsPath(stored.substr(0, stored.size() - 1)));

    std::vector<std::wstring> list;
    folders.SubtitleCandidates(FromFsPath(media + "Show.mp4"), list);
    std::vector<std::wstring> expected{FromFsPath(media + "Show.srt"), FromFsPath(subtitles + "Show.ass"),
                                       FromFsPath(stored + "Show.srt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected);

    // Media in the Subtitles folder, and the stored folder equal to it: each file once.
    GetAppIni().SetString(L"settings::default_subtitle_path", folders.Subtitles());
    WriteFile(subtitles + "Show.mkv", "");
    // SubtitleCandidates keeps what the list already holds, so the first result has to be emptied
    // out before the second call.
    list.clear();
    folders.SubtitleCandidates(FromFsPath(subtitles + "Show.mkv"), list);
    // The Show.srt files in media and stored are gone because neither folder is searched now.
    // Show.mkv matches the stem but has no subtitle extension.
    EXPECT_EQ(list, std::vector<std::wstring>{FromFsPath(subtitles + "Show.ass")});
}

TEST_F(SubtitleCandidatesTest, SortsWholeListAndKeepsCaseDistinctPaths) {
    std::string media = data_ + "m/";
    std::filesystem::create_directories(media);
    WriteFile(media + "clip.srt", "");
    WriteFile(media + "CLIP.srt", "");  // a different file on this file system
    CAppFolder folders;
    // One unrelated entry and one real candidate are already in the list. Both must survive,
    // clip.srt must not be added twice, and the sort must cover old and new entries alike:
    // absolute paths start with "/", which comes before "~".
    std::vector<std::wstring> list{L"~zzz-earlier-entry", FromFsPath(media + "clip.srt")};
    folders.SubtitleCandidates(FromFsPath(media + "clip.mkv"), list);
    std::vector<std::wstring> expected{FromFsPath(media + "CLIP.srt"), FromFsPath(media + "clip.srt"),
                                       L"~zzz-earlier-entry"};
    EXPECT_EQ(list, expected);
}

// As a wildcard, "?" would stand for any character and let Whatx.srt in. Taken literally the stem
// is "What?", so What.srt fails as well, while What?x.srt passes as a longer name with that
// beginning.
TEST_F(SubtitleCandidatesTest, WildcardCharactersInTheMediaNameAreLiteral) {
    std::string media = data_ + "w/";
    std::filesystem::create_directories(media);
    for (const char* f : {"What?.srt", "WHAT?.en.ass", "Whatx.srt", "What.srt", "What?x.srt"}) WriteFile(media + f, "");
    CAppFolder folders;
    std::vector<std::wstring> list;
    folders.SubtitleCandidates(FromFsPath(media + "What?.mkv"), list);
    // Already in sorted order: "H" comes before "h", and "." before "x".
    std::vector<std::wstring> expected{FromFsPath(media + "WHAT?.en.ass"), FromFsPath(media + "What?.srt"),
                                       FromFsPath(media + "What?x.srt")};
    EXPECT_EQ(list, expected);
}

TEST(AppFolder, SkinFilesAndFilesWithExtension) {
    std::string data = FreshDir("skins");
    ScopedEnv env("XDG_DATA_HOME", data);
    CAppFolder folders;
    std::string skins = ToFsPath(folders.Skins());
    std::filesystem::create_directories(skins + "Blue");
    WriteFile(skins + "Blue/blue.ini", "");
    WriteFile(skins + "plain.INI", "");
    WriteFile(skins + "readme.txt", "");
    std::vector<std::wstring> list;
    folders.SkinFiles(list);
    // blue.ini shows that subfolders are searched, and plain.INI that the extension is matched in
    // either case.
    EXPECT_EQ(list, (std::vector<std::wstring>{FromFsPath(skins + "Blue/blue.ini"), FromFsPath(skins + "plain.INI")}));

    list.clear();
    // The extension is passed without its dot.
    folders.FilesWithExtension(FromFsPath(skins), L"txt", list);
    EXPECT_EQ(list, std::vector<std::wstring>{FromFsPath(skins + "readme.txt")});
}

}  // namespace
