/*
 * Checks the fixed product names and the version text built from the [Version] section of an INI
 * file. The parser is fed files written into a fresh folder, then the TVX.ini that lies in the
 * folder of the built programs.
 */
#include <gtest/gtest.h>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "app/tvx_names.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::WriteFile;

namespace {

TEST(TvxNames, FixedNames) {
    EXPECT_STREQ(tvx::Abbreviation(), L"TVX");
    EXPECT_STREQ(tvx::ProductName(), L"Tavix Media Player");
    EXPECT_STREQ(tvx::WindowClassName(), L"TavixMediaPlayer2");
}

// Section and key names ignore case, and blanks around values are dropped. Only Beta=1 adds the
// suffix, a missing number leaves its place empty (1..), and a missing section gives an empty
// string.
TEST(TvxNames, VersionStringCases) {
    struct Case {
        std::string file;
        std::wstring version;
    } cases[] = {
        {"[Version]\nMajor=2\nMinor=8\nBuild=0\nBeta=0\n", L"2.8.0"},
        {"[Version]\nMajor= 2 \nMinor=\t8\nBuild=15  \nBeta=1\n", L"2.8.15 beta"},
        {"[version]\nMAJOR=3\nminor=0\nbuild=1\nbeta= 1 \n", L"3.0.1 beta"},
        {"[Version]\nMajor=1\nBeta=yes\n", L"1.."},
        {"[Version]\n", L".."},
        {"[Other]\nMajor=1\n", L""},
        {"", L""},
        {"\xFF\xFE" + ToUtf16Le(L"[Version]\r\nMajor=4\r\nMinor=1\r\nBuild=2\r\nBeta=1\r\n"), L"4.1.2 beta"},
    };
    std::string dir = FreshDir("version");
    for (const auto& c : cases) {
        WriteFile(dir + "TVX.ini", c.file);
        EXPECT_EQ(tvx::GetVersionStringFrom(FromFsPath(dir + "TVX.ini")), c.version) << c.file;
    }
    // Read afresh every time: a changed file shows at once.
    WriteFile(dir + "TVX.ini", "[Version]\nMajor=9\nMinor=9\nBuild=9\n");
    EXPECT_EQ(tvx::GetVersionStringFrom(FromFsPath(dir + "TVX.ini")), L"9.9.9");
    // A missing file reads as empty (and is created empty).
    EXPECT_EQ(tvx::GetVersionStringFrom(FromFsPath(dir + "missing.ini")), L"");
}

TEST(TvxNames, BuildWritesTheProjectVersionBesideThePrograms) {
    std::wstring v = tvx::GetVersionStringFrom(FromFsPath(std::string(TVX_BIN_DIR) + "/TVX.ini"));
    std::vector<std::wstring> parts;
    // Splitting at dots and spaces makes " beta" a fourth part, hence at least three. Split drops
    // empty parts, so a missing number fails the count.
    Split(v, L". ", parts);
    ASSERT_GE(parts.size(), 3u) << ToThreadAnsi(v);
    for (int i = 0; i < 3; ++i) EXPECT_NE(parts[i].find_first_of(L"0123456789"), std::wstring::npos);
}

}  // namespace
