// The style from the settings, the level tables, colours and the font chain.
#include <gtest/gtest.h>

#include <ass/ass.h>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "platform/sys/font_catalog.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_internal.h"

namespace {

// Each test starts from level 0 for size and border and from the same four colours, since the
// settings object is shared and the tests write to it. The font name is not reset here, so a test
// that needs a certain one sets it itself.
class StyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CAppIni& ini = GetAppIni();
        ini.SetInt(L"subtitle::font_size", 0);
        ini.SetInt(L"subtitle::font_border_size", 0);
        ini.SetString(L"subtitle::primary_text_color", L"CCFFFF");
        ini.SetString(L"subtitle::secondary_text_color", L"FFFFCC");
        ini.SetString(L"subtitle::outline_color", L"000000");
        ini.SetString(L"subtitle::shadow_color", L"222222");
    }
    // This also runs after tests that never call Setup, such as Colours.
    void TearDown() override { ShutdownSubtitles(); }
};

}  // namespace

TEST_F(StyleTest, DefaultStyleAt720Lines) {
    CSubtitle::Setup(1280, 720);
    // The lock covers the shared state while the test reads it. It is recursive, so the same
    // thread may take it again, and it is released when the test body ends, before TearDown shuts
    // the subtitles down.
    std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
    ASS_Track* track = ass_new_track(SubtitleState().library);
    ASSERT_NE(track, nullptr);
    ApplySubtitleStyle(track);
    // A fresh track holds just libass's fallback style at index 0, so that is the one restyled
    // here.
    const ASS_Style& s = track->styles[0];
    EXPECT_NEAR(s.FontSize, 45.36, 1e-9);  // 4.5 * 720 / 100 * 1.4
    // Border level 0 gives an outline of 2, and the shadow is one more, 3.
    EXPECT_EQ(s.Outline, 2);
    EXPECT_EQ(s.Shadow, 3);
    EXPECT_EQ(s.BorderStyle, 1);
    EXPECT_EQ(s.Bold, 1);
    // The six hex digits RRGGBB move up 8 bits, CCFFFF to 0xCCFFFF00. The low byte is libass's
    // transparency, where 0 is opaque.
    EXPECT_EQ(s.PrimaryColour, 0xCCFFFF00u);
    EXPECT_EQ(s.SecondaryColour, 0xFFFFCC00u);
    EXPECT_EQ(s.OutlineColour, 0x00000000u);
    EXPECT_EQ(s.BackColour, 0x22222200u);
    EXPECT_EQ(s.Alignment, 2);
    EXPECT_EQ(s.MarginL, 10);
    EXPECT_EQ(s.MarginR, 10);
    EXPECT_EQ(s.MarginV, 5);
    // The chosen font's family names the style, so the font provider draws with it.
    EXPECT_FALSE(SubtitleState().font_family.empty());
    EXPECT_STREQ(s.FontName, SubtitleState().font_family.c_str());
    // The script resolution equals the Setup size, so the font size and margins above count in
    // picture pixels.
    EXPECT_EQ(track->PlayResX, 1280);
    EXPECT_EQ(track->PlayResY, 720);
    ass_free_track(track);
}

TEST_F(StyleTest, SizeAndBorderLevels) {
    struct Case {
        int level;
        double scale;
        double border;
    };
    // The font scale stays at 2.0 from -3 down and at 5.0 from 1 up. The border does not level off
    // the same way: -10 removes it, -1 and 1 give 1 and 3, and the other rows give 2.
    const Case cases[] = {
        {-10, 2.0, 0}, {-5, 2.0, 2}, {-3, 2.0, 2}, {-2, 2.5, 2}, {-1, 3.5, 1},
        {0, 4.5, 2},   {1, 5.0, 3},  {2, 5.0, 2},  {7, 5.0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SubtitleFontScaleForLevel(c.level), c.scale) << c.level;
        EXPECT_DOUBLE_EQ(SubtitleBorderSizeForLevel(c.level), c.border) << c.level;
        GetAppIni().SetInt(L"subtitle::font_size", c.level);
        GetAppIni().SetInt(L"subtitle::font_border_size", c.level);
        // The same row is checked again through the settings, with no Setup in between, so a
        // changed level counts at the next call.
        EXPECT_DOUBLE_EQ(SubtitleFontScale(), c.scale) << c.level;
        EXPECT_DOUBLE_EQ(SubtitleBorderSize(), c.border) << c.level;
    }
    // Level 1 at 720 lines: 5 % of the height, times 1.4; thinner border: outline 1, shadow 2.
    GetAppIni().SetInt(L"subtitle::font_size", 1);
    // The two levels differ here, which shows that size and border are read from separate
    // settings.
    GetAppIni().SetInt(L"subtitle::font_border_size", -1);
    CSubtitle::Setup(1280, 720);
    std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
    ASS_Track* track = ass_new_track(SubtitleState().library);
    ApplySubtitleStyle(track);
    EXPECT_NEAR(track->styles[0].FontSize, 50.4, 1e-9);
    EXPECT_EQ(track->styles[0].Outline, 1);
    EXPECT_EQ(track->styles[0].Shadow, 2);
    ass_free_track(track);
}

TEST_F(StyleTest, Colours) {
    struct Case {
        const wchar_t* text;
        std::uint32_t colour;
    };
    // Upper and lower case digits both count. Two digits are not shifted, so FF stays 0xFF, while
    // one bad digit or nine digits give 0, the same value as black.
    const Case cases[] = {
        {L"CCFFFF", 0xCCFFFF00u}, {L"12ab0f", 0x12AB0F00u}, {L"000000", 0u}, {L"zz", 0u},
        {L"12345G", 0u},          {L"", 0xFFFFFFFFu},       {L"FF", 0xFFu},  {L"123456789", 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(SubtitleColorFromText(c.text), c.colour) << ToAnsiCopy(c.text);
    GetAppIni().SetString(L"subtitle::outline_color", L"a0B1c2");
    EXPECT_EQ(SubtitleColor(L"subtitle::outline_color"), 0xA0B1C200u);
}

TEST_F(StyleTest, NoTrackStyleChangesNothing) {
    ApplySubtitleStyle(nullptr);  // no crash
    CSubtitle::Setup(320, 240);
    std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
    ASS_Track* track = ass_new_track(SubtitleState().library);
    // A track read from a script puts the script's first style after libass's fallback style.
    int second = ass_alloc_style(track);
    // ass_free_track releases these names with free(), so they must come from strdup and not be
    // literals.
    track->styles[second].Name = strdup("Script");
    track->styles[second].FontName = strdup("Whatever");
    // At 240 lines the expected size is 4.5 * 240 / 100 * 1.4 = 15.12, so 11 can't pass by chance.
    track->styles[second].FontSize = 11;
    ApplySubtitleStyle(track);
    EXPECT_NEAR(track->styles[second].FontSize, 4.5 * 240 / 100 * 1.4, 1e-9);
    EXPECT_STREQ(track->styles[second].FontName, SubtitleState().font_family.c_str());
    ass_free_track(track);
}

// An empty font name picks the system's default font and writes its family back into the settings.
TEST_F(StyleTest, EmptyFontNameChoosesSystemDefaultAndStoresPackage) {
    GetAppIni().SetString(L"subtitle::font_name", L"");
    std::wstring expected_file, expected_family;
    // The expected font comes from the running system, so the test does not depend on which fonts
    // a machine has.
    ASSERT_TRUE(MatchSystemDefaultFont(expected_file, expected_family)) << "fontconfig has no sans-serif font";
    const std::wstring path = get_app_font_file();
    EXPECT_EQ(path, expected_file);
    EXPECT_TRUE(CFilePath(path).Exists());
    EXPECT_EQ(GetAppIni().GetString(L"subtitle::font_name"), expected_family);
    EXPECT_EQ(GetDefaultFontPackage(), expected_family);
    EXPECT_TRUE(CFilePath(CAppIni::SettingsFilePath()).Exists()) << "settings were not saved";
}

// A named font is found by its English name, the bold face preferred.
TEST_F(StyleTest, NamedFontPrefersBoldFace) {
    std::wstring value, file;
    ASSERT_TRUE(GetFontFile(L"DejaVu Sans", true, value, file));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // more text may follow the face name.
    EXPECT_EQ(ToAnsiCopy(value).rfind("DejaVu Sans Bold", 0), 0u) << ToAnsiCopy(value);
    EXPECT_TRUE(CFilePath(file).Exists());
    ASSERT_TRUE(GetFontFile(L"dejavu sans", false, value, file));
    EXPECT_NE(ToAnsiCopy(value).find("DejaVu Sans"), std::string::npos);
    EXPECT_FALSE(GetFontFile(L"No Such Face 123", true, value, file));
    // The call before left a path in file, so an empty value proves that a failed lookup clears
    // it.
    EXPECT_TRUE(file.empty());

    std::string english;
    ASSERT_TRUE(GetEnglishFontName(L"DejaVu Sans", english));
    EXPECT_EQ(english, "DejaVu Sans");

    GetAppIni().SetString(L"subtitle::font_name", L"DejaVu Sans");
    const std::wstring path = get_app_font_file();
    EXPECT_NE(ToAnsiCopy(path).find("Bold"), std::string::npos) << ToAnsiCopy(path);
    EXPECT_TRUE(CFilePath(path).Exists());
}

// Whatever font name the settings hold, the chain ends at a font file that exists: fontconfig
// substitutes a face for a name it does not know, and the system default covers the rest.
TEST_F(StyleTest, AnyFontNameEndsAtAnExistingFile) {
    // An unknown name, an overlong one, one outside ASCII, one made of characters with meaning in
    // fontconfig patterns, and a normal one.
    const std::wstring names[] = {L"No Such Face 123", std::wstring(300, L'x'), L"Caf\u00e9 \u6587\u5b57", L"*?[]:=,",
                                  L"DejaVu Sans Mono"};
    for (const std::wstring& name : names) {
        GetAppIni().SetString(L"subtitle::font_name", name);
        const std::wstring path = get_app_font_file();
        EXPECT_TRUE(CFilePath(path).Exists()) << ToAnsiCopy(name) << " -> " << ToAnsiCopy(path);
        EXPECT_EQ(GetAppIni().GetString(L"subtitle::font_name"), name) << "a set name is never replaced";
    }
}
