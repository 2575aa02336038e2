#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::PathExists;
using testenv::ScopedEnv;
using testenv::WriteFile;

namespace {

TEST(FilePath, SplitsLikeWsplitpathWithSlashes) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* extension;  // without the dot
        const wchar_t* fileName;
    } cases[] = {
        {L"/a/b.txt", L"/a/", L"b", L"txt", L"b.txt"},
        {L"/a/b", L"/a/", L"b", L"", L"b"},
        {L"/a/b/", L"/a/b/", L"", L"", L""},
        {L"b.tar.gz", L"", L"b.tar", L"gz", L"b.tar.gz"},
        {L"/x.y/z", L"/x.y/", L"z", L"", L"z"},  // a dot in a folder is no extension
        {L"/a/.hidden", L"/a/", L"", L"hidden", L".hidden"},
        {L"/a/name.", L"/a/", L"name", L"", L"name."},
        {L"relative/Movie.MKV", L"relative/", L"Movie", L"MKV", L"Movie.MKV"},
        {L"", L"", L"", L"", L""},
        {L"/", L"/", L"", L"", L""},
        {L"C:\\a\\b", L"", L"C:\\a\\b", L"", L"C:\\a\\b"},  // a backslash is a name character here
    };
    for (const auto& c : cases) {
        CFilePath p(c.path);
        SCOPED_TRACE(ToFsPath(c.path));
        EXPECT_EQ(p.DrivePart(), L"");
        EXPECT_EQ(p.Folder(), c.folder);
        EXPECT_EQ(p.Name(), c.name);
        EXPECT_EQ(p.Extension(), c.extension);
        EXPECT_EQ(p.FileName(), c.fileName);
        EXPECT_EQ(p.FullPath(), c.path);  // nothing is normalised
    }
}

TEST(FilePath, ExistsForFilesAndFoldersWithTrailingSlash) {
    std::string dir = FreshDir("exists");
    WriteFile(dir + "f.txt", "x");
    EXPECT_TRUE(CFilePath(FromFsPath(dir + "f.txt")).Exists());
    EXPECT_TRUE(CFilePath(FromFsPath(dir)).Exists());
    EXPECT_FALSE(CFilePath(FromFsPath(dir + "missing")).Exists());
    EXPECT_FALSE(CFilePath(FromFsPath(dir + "F.TXT")).Exists());  // case-sensitive file system
    EXPECT_FALSE(CFilePath(L"").Exists());
}

TEST(FilePath, SpecialFolders) {
    // 1 and 2: the running program and its folder.
    CFilePath program(CFilePath::ProgramPath);
    EXPECT_TRUE(program.Exists());
    EXPECT_EQ(program.FullPath(), FromFsPath(std::filesystem::canonical("/proc/self/exe").string()));
    CFilePath folder(CFilePath::ProgramFolder);
    EXPECT_EQ(folder.FullPath(), program.Folder());
    EXPECT_EQ(folder.FullPath().back(), L'/');

    EXPECT_EQ(CFilePath(CFilePath::WindowsFolder).FullPath(), L"");
    EXPECT_EQ(CFilePath(CFilePath::Favorites).FullPath(), L"");
    EXPECT_EQ(CFilePath(CFilePath::SystemFolder).FullPath(), L"/usr/lib/");
    EXPECT_EQ(CFilePath(99).FullPath(), L"");

    std::string tmp = FreshDir("tmpdir");
    {
        ScopedEnv env("TMPDIR", tmp.substr(0, tmp.size() - 1));  // without the trailing "/"
        EXPECT_EQ(CFilePath(CFilePath::TempFolder).FullPath(), FromFsPath(tmp));
        CFilePath unique(CFilePath::UniqueTempFile);
        EXPECT_EQ(unique.Folder(), FromFsPath(tmp));
        EXPECT_EQ(unique.FileName().substr(0, 1), L"~");
        EXPECT_TRUE(unique.Exists());  // made, so nobody else gets the name
        EXPECT_NE(CFilePath(CFilePath::UniqueTempFile).FullPath(), unique.FullPath());
    }
    {
        ScopedEnv env("TMPDIR", "");
        EXPECT_EQ(CFilePath(CFilePath::TempFolder).FullPath(), L"/tmp/");
    }
}

TEST(FilePath, XdgUserDirectories) {
    std::string home = FreshDir("home");
    std::string config = home + "config/";
    std::filesystem::create_directories(config);
    WriteFile(config + "user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
              "XDG_MUSIC_DIR=\"relative/is/ignored\"\n");
    ScopedEnv h("HOME", home);  // with its trailing "/": no doubled separator in the result
    ScopedEnv c("XDG_CONFIG_HOME", config);
    ::unsetenv("XDG_DESKTOP_DIR");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_MUSIC_DIR");
    EXPECT_EQ(CFilePath(CFilePath::Desktop).FullPath(), FromFsPath(home + "Schreibtisch/"));
    EXPECT_EQ(CFilePath(CFilePath::Personal).FullPath(), L"/srv/docs/");
    EXPECT_EQ(CFilePath(CFilePath::MyMusic).FullPath(), L"");
    {
        ScopedEnv m("XDG_MUSIC_DIR", "/media/music");  // the environment wins over the file
        EXPECT_EQ(CFilePath(CFilePath::MyMusic).FullPath(), L"/media/music/");
    }
    ScopedEnv none("XDG_CONFIG_HOME", home + "nowhere");
    EXPECT_EQ(CFilePath(CFilePath::Personal).FullPath(), L"");  // unknown: empty
}

TEST(FilePath, CreateFoldersMakesEveryLevel) {
    std::string dir = FreshDir("create");
    std::wstring target = FromFsPath(dir) + L"a/b/c/";
    EXPECT_TRUE(CreateFolders(target));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "a/b/c"));
    EXPECT_TRUE(CreateFolders(target));  // already there: still a folder, so success
    EXPECT_FALSE(CreateFolders(L""));
    // A level that is a regular file cannot hold folders.
    WriteFile(dir + "file", "x");
    EXPECT_FALSE(CreateFolders(FromFsPath(dir) + L"file/sub/"));
    EXPECT_FALSE(PathExists(dir + "file/sub"));
    // Without a trailing "/" the last part is made a folder as well.
    EXPECT_TRUE(CreateFolders(FromFsPath(dir) + L"x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "x/y"));
}

TEST(FilePath, WildcardsIgnoreCase) {
    struct Case {
        const wchar_t* mask;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"*.ini", L"skin.ini", true},
        {L"*.ini", L"SKIN.INI", true},
        {L"*.ini", L"skin.ini.bak", false},
        {L"*.ini", L"ini", false},
        {L"Movie*.srt", L"Movie.srt", true},
        {L"Movie*.srt", L"movie.en.SRT", true},
        {L"Movie*.srt", L"Movie2.srt", true},
        {L"Movie*.srt", L"Film.srt", false},
        {L"Movie*.srt", L"Movie.srt.txt", false},
        {L"?.txt", L"a.txt", true},
        {L"?.txt", L"ab.txt", false},
        {L"*", L"anything", true},
        {L"*.*", L"noextension", true},
        {L"a*b*c", L"axxbyyc", true},
        {L"a*b*c", L"axxbyy", false},
        {L"\u00C9t\u00E9*.srt", L"\u00E9T\u00C9.srt", true},
        {L"", L"", true},
        {L"", L"x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(c.mask, c.name), c.match) << ToFsPath(c.mask) << " vs " << ToFsPath(c.name);
}

TEST(FilePath, FindFilesVisitsSubfoldersFirst) {
    std::string dir = FreshDir("find");
    std::filesystem::create_directories(dir + "sub/deeper");
    std::filesystem::create_directories(dir + "other.ini");  // a folder that matches the mask
    WriteFile(dir + "top.ini", "");
    WriteFile(dir + "top.txt", "");
    WriteFile(dir + "sub/mid.INI", "");
    WriteFile(dir + "sub/deeper/low.ini", "");
    std::filesystem::create_symlink(dir + "sub", dir + "loop");  // links to folders are not descended

    std::vector<std::wstring> found{L"kept"};
    FindFiles(FromFsPath(dir), L"*.ini", true, found);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], L"kept");
    std::wstring base = FromFsPath(dir);
    auto pos = [&](const std::wstring& p) { return std::find(found.begin(), found.end(), base + p) - found.begin(); };
    EXPECT_LT(pos(L"sub/deeper/low.ini"), pos(L"sub/mid.INI"));  // deeper first
    EXPECT_LT(pos(L"sub/mid.INI"), pos(L"top.ini"));             // subfolders before own entries
    EXPECT_LT(pos(L"other.ini/"), 5);                            // folder reported with "/"
    EXPECT_LT(pos(L"top.ini"), 5);

    std::vector<std::wstring> flat;
    FindFiles(FromFsPath(dir), L"*.ini", false, flat);
    EXPECT_EQ(flat.size(), 2u);

    std::vector<std::wstring> none;
    FindFiles(FromFsPath(dir) + L"missing/", L"*.ini", true, none);
    EXPECT_TRUE(none.empty());
}

// Links are told apart from what they point to: a link to a folder is listed like a folder (with
// "/") but never walked into, a link to a file like a file, and a dangling link like a file.
TEST(FilePath, FindFilesListsLinksByWhatTheyPointTo) {
    std::string dir = FreshDir("links");
    std::filesystem::create_directories(dir + "sub");
    WriteFile(dir + "sub/inner.srt", "");
    WriteFile(dir + "real.srt", "");
    std::filesystem::create_symlink(dir + "sub", dir + "folder-link.srt");
    std::filesystem::create_symlink(dir + "real.srt", dir + "file-link.srt");
    std::filesystem::create_symlink(dir + "gone", dir + "dangling.srt");

    std::vector<std::wstring> found;
    FindFiles(FromFsPath(dir), L"*.srt", true, found);
    std::sort(found.begin(), found.end());
    const std::wstring base = FromFsPath(dir);
    EXPECT_EQ(found,
              (std::vector<std::wstring>{base + L"dangling.srt", base + L"file-link.srt", base + L"folder-link.srt/",
                                         base + L"real.srt", base + L"sub/inner.srt"}));
}

// Several masks in one walk: every entry that matches any of them, once.
TEST(FilePath, FindFilesWithSeveralMasksListsEachMatchOnce) {
    std::string dir = FreshDir("masks");
    std::filesystem::create_directories(dir + "sub");
    WriteFile(dir + "Show.srt", "");
    WriteFile(dir + "sub/Show.en.ass", "");
    WriteFile(dir + "Show.txt", "");
    WriteFile(dir + "Other.ass", "");

    std::vector<std::wstring> found;
    FindFiles(FromFsPath(dir), std::vector<std::wstring>{L"Show*.srt", L"Show*.ass", L"*.srt"}, true, found);
    std::sort(found.begin(), found.end());
    const std::wstring base = FromFsPath(dir);
    EXPECT_EQ(found, (std::vector<std::wstring>{base + L"Show.srt", base + L"sub/Show.en.ass"}));
}

TEST(FilePath, FileSystemNamesRoundTripEvenWhenNotUtf8) {
    const std::string names[] = {"plain", "caf\xC3\xA9", "caf\xE9", "\xFF\xFE", "a\x80z"};
    for (const auto& n : names) {
        EXPECT_EQ(ToFsPath(FromFsPath(n)), n);
        EXPECT_EQ(ToThreadAnsi(FromFsPath(n)), n);  // the conversion other modules hand to libraries
    }
    EXPECT_EQ(FromFsPath("caf\xC3\xA9"), L"caf\u00E9");

    // A file whose name is not UTF-8 is found and opens again under the name the search gives.
    std::string dir = FreshDir("bytes");
    WriteFile(dir + "caf\xE9.srt", "x");
    std::vector<std::wstring> found;
    FindFiles(FromFsPath(dir), L"*.srt", false, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(CFilePath(found[0]).Exists());
}

}  // namespace
