// Font names from the 'name' table and the fontconfig catalogue.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "platform/sys/font_catalog.h"
#include "platform/sys/font_name_table.h"

namespace {

// Puts a zero byte before each character, so "A" becomes 00 41. This is correct UTF-16BE for ASCII
// only.
std::string Be16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(FontNameTable, RecordRule) {
    using R = FontNameRecord;
    struct Case {
        const char* what;
        std::vector<R> records;
        std::optional<std::string> name;
    };
    // The numbers in a record are platform, encoding, language and name id. Platform 3 with
    // language 1033 is Windows US English, platform 1 with language 0 is Macintosh English, and
    // name id 1 is the family. In the row with skipped records, just the last one has both the
    // right language and the right id.
    const Case cases[] = {
        {"mac record first", {{1, 0, 0, 1, "Mac Name"}, {3, 1, 1033, 1, Be16("Win Name")}}, "Mac Name"},
        {"windows name decoded as UTF-16BE", {{3, 1, 1033, 1, Be16("DejaVu Sans")}}, "DejaVu Sans"},
        {"windows non-ASCII", {{3, 1, 1033, 1, std::string("\x00\x43\x00\x61\x00\x66\x00\xE9", 8)}}, "Caf\xC3\xA9"},
        {"other languages and ids skipped",
         {{3, 1, 1031, 1, Be16("German")},
          {1, 0, 2, 1, "French"},
          {3, 1, 1033, 4, Be16("Full")},
          {3, 1, 1033, 1, Be16("Family")}},
         "Family"},
        {"no family record", {{3, 1, 1033, 2, Be16("Regular")}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(EnglishFamilyFromRecords(c.records), c.name) << c.what;
    // At most 259 bytes of a record are used.
    std::vector<R> long_name{{1, 0, 0, 1, std::string(400, 'x')}};
    // 400 bytes go in and 259 come out: a name that is too long is cut, not rejected.
    EXPECT_EQ(EnglishFamilyFromRecords(long_name)->size(), 259u);
}

TEST(FontNameTable, RealFontFile) {
    std::wstring file, family;
    // Needs DejaVu Sans installed; without it the rest of the test has no file to read.
    ASSERT_TRUE(MatchFontFamily(L"DejaVu Sans", file));
    EXPECT_EQ(ReadEnglishFamilyName(ToFsPath(file)), std::optional<std::string>("DejaVu Sans"));
    EXPECT_EQ(ReadEnglishFamilyName("/nonexistent/font.ttf"), std::nullopt);
    std::vector<FontNameRecord> records;
    // A file that exists and can be read but is not a font must be reported as a failure.
    EXPECT_FALSE(ReadFontNameRecords(std::string(TVX_SOURCE_DIR) + "/CMakeLists.txt", records));
}

TEST(FontCatalog, DefaultFontAndList) {
    std::wstring file, family;
    ASSERT_TRUE(MatchSystemDefaultFont(file, family));
    EXPECT_TRUE(CFilePath(file).Exists()) << ToAnsiCopy(file);
    EXPECT_FALSE(family.empty());
    std::vector<FontCatalogEntry> fonts;
    ListInstalledFonts(fonts);
    ASSERT_FALSE(fonts.empty());
    bool bold = false;
    for (const auto& f : fonts) {
        // Catalogue entries must carry absolute paths.
        EXPECT_EQ(f.file.front(), L'/');
        if (f.display_name == L"DejaVu Sans Bold") bold = true;
    }
    EXPECT_TRUE(bold) << "fonts-dejavu-core provides DejaVu Sans Bold";
    const std::wstring ttf = FirstTrueTypeFontFile();
    // Only the file name is matched, so the folder it lies in does not matter.
    EXPECT_TRUE(MatchWildcard(L"*.ttf", CFilePath(ttf).FileName())) << ToAnsiCopy(ttf);
}
