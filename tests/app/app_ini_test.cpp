/*
 * Checks the settings layer from file to typed value: loading, the built-in defaults, colour and
 * integer conversion, key rules, and what Save writes or keeps. The tests share the object behind
 * GetAppIni, so the fixture clears its document around each one and directs the settings path to a
 * fresh folder. Apart from the table fallback test, each calls Reload before it reads values, then
 * compares getters, log lines or the bytes on disk.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "support/log_capture.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::ReadFile;
using testenv::ScopedEnv;
using testenv::WriteFile;

namespace {

// Sets XDG_DATA_HOME before a test asks for the settings path, and empties the shared document so
// that values from an earlier test cannot pass for defaults or file content.
class AppIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = FreshDir("appini");
        env_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_);
        GetAppIni().Document().Clear();
        file_ = data_ + "TVX/tvx_data.ini";
    }
    void TearDown() override { GetAppIni().Document().Clear(); }
    void WriteSettings(const std::string& bytes) {
        // The TVX folder is made here because a test may write its file before CAppIni has had a
        // chance to create the folder.
        std::filesystem::create_directories(data_ + "TVX");
        WriteFile(file_, bytes);
    }
    std::string data_, file_;
    std::unique_ptr<ScopedEnv> env_;
};

TEST_F(AppIniTest, NoFileGivesDefaultsAndCreatesAnEmptyFile) {
    LogCapture log;
    CAppIni& ini = GetAppIni();
    EXPECT_EQ(CAppIni::SettingsFilePath(), FromFsPath(file_));
    ASSERT_TRUE(ini.Reload());
    EXPECT_TRUE(log.HasLineEndingWith("info: CAppIni::Reload: App ini file loaded, " + file_));
    // The new file stays empty although the getters below already answer with defaults: Reload
    // does not write them out.
    EXPECT_EQ(ReadFile(file_), "");
    EXPECT_TRUE(testenv::PathExists(file_));

    EXPECT_EQ(ini.GetInt(L"settings::current_play_item"), -1);
    // Colour text is in red, green, blue order, so "CCFFFF" has red 0xCC.
    EXPECT_EQ(ini.GetColor(L"subtitle::primary_text_color"), RGB(0xCC, 0xFF, 0xFF));
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"subtitle::primary_text_color", L"CCFFFF"},
        {L"subtitle::secondary_text_color", L"FFFFCC"},
        {L"subtitle::outline_color", L"000000"},
        {L"subtitle::shadow_color", L"222222"},
        {L"subtitle::font_name", L""},
        {L"subtitle::font_size", L"0"},
        {L"subtitle::font_border_size", L"0"},
        {L"settings::window_resizing_mode", L"fixed"},
        {L"settings::aspect_ratio", L"default"},
        {L"settings::loop_mode", L"playlist_loop"},
        {L"settings::current_play_item", L"-1"},
        {L"settings::default_playlist_path", L""},
        {L"settings::default_media_file_path", L""},
        {L"settings::default_subtitle_path", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.GetString(c.key), c.value) << ToThreadAnsi(c.key);
}

// Pins the whole format: UTF-16 little-endian behind the mark FF FE, CRLF line ends, and sections
// and names in alphabetical order. The font name and the three default paths have no default, so
// no line is written for them.
TEST_F(AppIniTest, SavingOnlyDefaultsWritesExactlyTheseBytes) {
    LogCapture log;
    CAppIni& ini = GetAppIni();
    ASSERT_TRUE(ini.Reload());
    ASSERT_TRUE(ini.Save());
    EXPECT_TRUE(log.HasLineEndingWith("info: CAppIni::Save: App ini file saved: " + file_));
    const std::wstring text =
        L"[settings]\r\naspect_ratio=default\r\ncurrent_play_item=-1\r\nloop_mode=playlist_loop\r\n"
        L"window_resizing_mode=fixed\r\n[subtitle]\r\nfont_border_size=0\r\nfont_size=0\r\n"
        L"outline_color=000000\r\nprimary_text_color=CCFFFF\r\nsecondary_text_color=FFFFCC\r\n"
        L"shadow_color=222222\r\n";
    EXPECT_EQ(ReadFile(file_), "\xFF\xFE" + ToUtf16Le(text));
}

TEST_F(AppIniTest, ColoursRoundTripAndParseLikeStrtoul) {
    CAppIni& ini = GetAppIni();
    ASSERT_TRUE(ini.Reload());
    ASSERT_TRUE(ini.SetColor(L"subtitle::outline_color", RGB(0x12, 0xAB, 0x0F)));
    // Written as six lowercase hex digits with leading zeros kept, so blue 0x0F becomes "0f".
    EXPECT_EQ(ini.GetString(L"subtitle::outline_color"), L"12ab0f");
    EXPECT_EQ(ini.GetColor(L"subtitle::outline_color"), RGB(0x12, 0xAB, 0x0F));
    // Leading blanks and "0x" are accepted, but the number must reach the end of the text, so one
    // trailing blank gives black. "-1" wraps to 0xFFFFFFFF, and its low 24 bits are white. "ff"
    // fills only the lowest byte, which is blue.
    struct Case {
        const wchar_t* text;
        COLORREF colour;
    } cases[] = {
        {L"12AB0F", RGB(0x12, 0xAB, 0x0F)},
        {L" 12ab0f", RGB(0x12, 0xAB, 0x0F)},
        {L"0x12ab0f", RGB(0x12, 0xAB, 0x0F)},
        {L"zz", 0},
        {L"12ab0f ", 0},
        {L"", 0},
        {L"ff", RGB(0, 0, 0xFF)},
        {L"1000000000", RGB(0xFF, 0xFF, 0xFF)},  // saturates at 32 bits
        {L"-1", RGB(0xFF, 0xFF, 0xFF)},
        {L"--1", 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ini.SetString(L"subtitle::shadow_color", c.text));
        EXPECT_EQ(ini.GetColor(L"subtitle::shadow_color"), c.colour) << ToThreadAnsi(c.text);
    }
    // RGB(1, 2, 3) would come back changed if zero padding were lost or red and blue were swapped.
    for (COLORREF c : {RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF), RGB(1, 2, 3), RGB(0xFE, 0x01, 0x80)}) {
        ini.SetColor(L"subtitle::shadow_color", c);
        EXPECT_EQ(ini.GetColor(L"subtitle::shadow_color"), c);
    }
}

// Unlike colours, integers may be followed by other characters: "18abc" gives 18. Text without
// digits gives 0, and values out of range stop at INT_MAX or INT_MIN. font_size merely carries the
// text here.
TEST_F(AppIniTest, IntegersParseLikeWtoi) {
    CAppIni& ini = GetAppIni();
    ASSERT_TRUE(ini.Reload());
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {{L" 18", 18},
                 {L"18abc", 18},
                 {L"abc", 0},
                 {L"-5", -5},
                 {L"+7", 7},
                 {L"", 0},
                 {L"99999999999", INT_MAX},
                 {L"-99999999999", INT_MIN},
                 {L"\t42", 42}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ini.SetString(L"subtitle::font_size", c.text));
        EXPECT_EQ(ini.GetInt(L"subtitle::font_size"), c.value) << ToThreadAnsi(c.text);
    }
    ASSERT_TRUE(ini.SetInt(L"settings::current_play_item", 1234));
    EXPECT_EQ(ini.GetString(L"settings::current_play_item"), L"1234");
}

TEST_F(AppIniTest, FileValuesOverrideDefaultsInAnyCase) {
    // Plain bytes with bare LF and no byte order mark: Reload has to read this as well as the
    // UTF-16 form that Save writes.
    WriteSettings("[Subtitle]\n  font_size = 18\nOUTLINE_COLOR=zz\n[settings]\nloop_mode=single_file_loop\n");
    CAppIni& ini = GetAppIni();
    ASSERT_TRUE(ini.Reload());
    // Blanks around the name are dropped, but the one after "=" stays in the value; GetInt skips
    // it when it parses.
    EXPECT_EQ(ini.GetString(L"subtitle::font_size"), L" 18");
    EXPECT_EQ(ini.GetInt(L"subtitle::font_size"), 18);
    EXPECT_EQ(ini.GetColor(L"subtitle::outline_color"), 0u);  // malformed: black
    EXPECT_EQ(ini.GetString(L"settings::loop_mode"), L"single_file_loop");
    EXPECT_EQ(ini.GetString(L"settings::aspect_ratio"), L"default");  // still the default
    // The file has a subtitle section without this name, so defaults are filled in per value and
    // not per section.
    EXPECT_EQ(ini.GetColor(L"subtitle::shadow_color"), RGB(0x22, 0x22, 0x22));
}

TEST_F(AppIniTest, KeysMustNameSectionAndName) {
    CAppIni& ini = GetAppIni();
    ASSERT_TRUE(ini.Reload());
    EXPECT_FALSE(ini.SetString(L"loop_mode", L"x"));
    EXPECT_FALSE(ini.SetString(L"", L"x"));
    // Only separators, so the key yields no section and no name.
    EXPECT_FALSE(ini.SetInt(L"::::", 1));
    // A key found nowhere reads as 0, with no sign of failure to the caller.
    EXPECT_EQ(ini.GetInt(L"nothing::here"), 0);
    EXPECT_EQ(ini.GetString(L"::settings:::loop_mode::"), L"playlist_loop");  // runs of colons split once
    // A key outside the table of defaults may be stored, as long as it has both parts.
    EXPECT_TRUE(ini.SetString(L"custom::key", L"v"));
    EXPECT_EQ(ini.GetString(L"CUSTOM::KEY"), L"v");
}

// Getters that find nothing in the document fall back to the table: the first entry, in table
// order, whose text contains the whole key text (exact case) and that has a default.
TEST_F(AppIniTest, TableFallbackMatchesAnyPartOfAnEntry) {
    CAppIni& ini = GetAppIni();  // the document is empty: no Reload
    // An entry's searchable text holds the key and the default joined by "::", which is why
    // "shadow_color::222222" is found. An empty result means either that no entry contains the key
    // or that those containing it have no default.
    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"settings::loop_mode", L"playlist_loop"},
        {L"loop_mode", L"playlist_loop"},       // fewer than two tokens: table only
        {L"settings::loop", L"playlist_loop"},  // a part of an entry's key
        {L"color", L"CCFFFF"},                  // the first of four colour entries
        {L"shadow_color::222222", L"222222"},   // the default text itself is part of the entry
        {L"subtitle::font_name", L""},          // an entry without a default is passed over
        {L"Settings::Loop_Mode", L""},          // the table is searched in exact case
        {L"settings::volume", L""},             // in no entry
    };
    for (const auto& c : cases) EXPECT_EQ(ini.GetString(c.key), c.value) << ToThreadAnsi(c.key);
    EXPECT_EQ(ini.GetInt(L"current_play_item"), -1);
    EXPECT_EQ(ini.GetColor(L"outline_color"), RGB(0, 0, 0));
    // Part of a name is enough here too: it lies within secondary_text_color, whose default is
    // FFFFCC.
    EXPECT_EQ(ini.GetColor(L"secondary_text"), RGB(0xFF, 0xFF, 0xCC));
    // Setters still need both tokens, and a value in the document wins over the table.
    EXPECT_FALSE(ini.SetString(L"loop_mode", L"x"));
    ASSERT_TRUE(ini.SetString(L"settings::loop_mode", L"playlist_shuffle"));
    EXPECT_EQ(ini.GetString(L"Settings::Loop_Mode"), L"playlist_shuffle");  // the document ignores case
    EXPECT_EQ(ini.GetString(L"loop_mode"), L"playlist_loop");               // one token: the table
}

TEST_F(AppIniTest, IgnoredLinesDisappearOnSave) {
    // Covers each kind of dropped line: a value before the first section, comments outside and
    // inside a section, a line without "=", and one with an empty name.
    WriteSettings("stray=1\n# comment\n[settings]\n#note\nloop_mode=playlist_shuffle\nno equals here\n=x\n");
    CAppIni& ini = GetAppIni();
    ASSERT_TRUE(ini.Reload());
    ASSERT_TRUE(ini.Save());
    std::wstring saved = DecodeTextBytes(ReadFile(file_));
    // The line breaks on both sides make this match a complete line and not a piece of a longer
    // one.
    EXPECT_NE(saved.find(L"\r\nloop_mode=playlist_shuffle\r\n"), std::wstring::npos);
    // None of the default lines that Save adds contains these pieces, so a hit could only come
    // from the ignored lines.
    for (const wchar_t* gone : {L"stray", L"comment", L"note", L"no equals", L"=x"})
        EXPECT_EQ(saved.find(gone), std::wstring::npos) << ToThreadAnsi(gone);
    // And the saved file reads back to the same document.
    CIniDocument reread;
    ASSERT_TRUE(reread.Read(FromFsPath(file_)));
    // Comparing the serialized text covers all sections and values at once, the defaults included.
    EXPECT_EQ(reread.Serialize(), ini.Document().Serialize());
}

TEST_F(AppIniTest, UnwritableFileKeepsValuesInMemoryAndLogs) {
    // The application folder's place is taken by a regular file: nothing can be made below it.
    std::string blocked = FreshDir("blocked");
    // A path below a regular file cannot be created whatever the permissions are, so the failure
    // also occurs when the tests run as root.
    WriteFile(blocked + "TVX", "not a folder");
    ScopedEnv env("XDG_DATA_HOME", blocked);
    LogCapture log;
    CAppIni& ini = GetAppIni();
    const std::string path = blocked + "TVX/tvx_data.ini";
    // A false result still leaves the object usable: the defaults are readable and values can be
    // set.
    EXPECT_FALSE(ini.Reload());
    EXPECT_TRUE(log.HasLineEndingWith("info: CAppIni::Reload: Cannot load app ini file: " + path));
    EXPECT_EQ(ini.GetString(L"settings::loop_mode"), L"playlist_loop");  // defaults in force

    ASSERT_TRUE(ini.SetString(L"settings::loop_mode", L"playlist_shuffle"));
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(log.HasLineEndingWith("info: CAppIni::Save: Cannot save app ini file: " + path));
    EXPECT_EQ(ini.GetString(L"settings::loop_mode"), L"playlist_shuffle");
    // The failed Save must not remove or overwrite the file that stands in the folder's place.
    EXPECT_EQ(ReadFile(blocked + "TVX"), "not a folder");
}

// When the file is longer than the reader's limit, memory holds only its first part, and saving
// that would lose the rest. Save therefore has to copy the old file to ".bak" first.
TEST_F(AppIniTest, FileNotReadWholeIsKeptBeforeTheFirstSave) {
    std::string big = "[settings]\nloop_mode=single_file_loop\n[user_notes]\n";
    const std::string line = "note=" + std::string(200, 'n') + "\n";
    while (big.size() < CIniDocument::kMaxFileBytes + 4096) big += line;
    // The filling ends at least 4096 bytes past the limit, so this section lies wholly in the part
    // that is not read.
    big += "[tail]\nbeyond=1\n";
    WriteSettings(big);
    LogCapture log;
    CAppIni& ini = GetAppIni();
    // Reading only part of the file still counts as success; loop_mode stands at the very start
    // and is therefore found.
    ASSERT_TRUE(ini.Reload());
    EXPECT_EQ(ini.GetString(L"settings::loop_mode"), L"single_file_loop");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(file_ + ".bak"), big);  // nothing of the user's file is lost
    EXPECT_TRUE(log.HasLineEndingWith("info: CAppIni::Save: Previous app ini file kept as " + file_ + ".bak"));
    CIniDocument saved;
    // Read through a separate document, so the value has to come from the new file and not from
    // the memory of ini.
    ASSERT_TRUE(saved.Read(FromFsPath(file_)));
    EXPECT_EQ(saved.FindSection(L"settings")->GetValue(L"loop_mode"), L"single_file_loop");

    // Only once: the next save replaces our own file and leaves the kept one alone.
    WriteFile(file_ + ".bak", "kept");
    // The marker differs from both the old and the new settings, so a second copy over ".bak"
    // would show.
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(file_ + ".bak"), "kept");
}

}  // namespace
