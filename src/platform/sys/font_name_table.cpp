/*
 * Finds a font file's English family name by copying the name records out of FreeType and then
 * choosing among the copies. The choice needs no font file, so it also works on records built by
 * hand. Each read opens and closes its own FreeType library, so calls share no state.
 */
#include "platform/sys/font_name_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <algorithm>

#include "app/misc_func.h"

namespace {

// Applied to the raw bytes before decoding: 259 bytes hold 129 UTF-16 units, and the odd last byte
// is dropped by the pair loop below.
constexpr std::size_t kMaxNameBytes = 259;

std::string Utf16BeToUtf8(const std::string& bytes) {
    std::string le;
    le.reserve(bytes.size());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        le.push_back(bytes[i + 1]);
        le.push_back(bytes[i]);
    }
    return ToAnsiCopy(FromUtf16Le(le));
}

}  // namespace

std::optional<std::string> EnglishFamilyFromRecords(const std::vector<FontNameRecord>& records) {
    for (const FontNameRecord& r : records) {
        // The first suitable record in table order wins, whether Macintosh or Windows; neither
        // platform is preferred.
        if (r.name_id != 1) continue;
        std::string bytes = r.bytes.substr(0, std::min(r.bytes.size(), kMaxNameBytes));
        if (r.platform == 1 && r.language == 0) {
            // 8-bit Macintosh text: ASCII in practice; anything else read by the 8-bit rule.
            std::string::size_type zero = bytes.find('\0');
            if (zero != std::string::npos) bytes.resize(zero);
            return ToAnsiCopy(FromAnsi(bytes));
        }
        if (r.platform == 3 && r.language == 1033) {
            std::string name = Utf16BeToUtf8(bytes);
            // The cut at zero must follow the decoding: in big-endian UTF-16 "A" is 00 41, so
            // cutting the raw bytes would leave nothing.
            std::string::size_type zero = name.find('\0');
            if (zero != std::string::npos) name.resize(zero);
            return name;
        }
    }
    return std::nullopt;
}

bool ReadFontNameRecords(const std::string& file, std::vector<FontNameRecord>& records) {
    records.clear();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        FT_UInt count = FT_Get_Sfnt_Name_Count(face);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name;
            if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
            FontNameRecord r;
            r.platform = name.platform_id;
            r.encoding = name.encoding_id;
            r.language = name.language_id;
            r.name_id = name.name_id;
            // The bytes belong to the face and have no terminator, so they are copied by length
            // before FT_Done_Face.
            r.bytes.assign(reinterpret_cast<const char*>(name.string), name.string_len);
            records.push_back(std::move(r));
        }
        ok = count > 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

std::optional<std::string> ReadEnglishFamilyName(const std::string& file) {
    std::vector<FontNameRecord> records;
    if (!ReadFontNameRecords(file, records)) return std::nullopt;
    return EnglishFamilyFromRecords(records);
}
