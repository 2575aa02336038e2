#pragma once
// A font file's English family name from its TrueType/OpenType 'name' table, read with FreeType.
// The record rule: among the records with name id 1 (font family), in table order, the first whose
// platform is 1 (Macintosh) with language 0, or 3 (Windows) with language 1033 (US English). At
// most 259 bytes of the record are used. A Macintosh name is 8-bit text; a Windows name is UTF-16
// big-endian and is decoded as such (a plain byte copy would end at its first zero byte).
// Any thread; no shared state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FontNameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t name_id = 0;
    std::string bytes;  // the record's string as stored
};

// The record rule over records in table order; the name as UTF-8, or none.
std::optional<std::string> EnglishFamilyFromRecords(const std::vector<FontNameRecord>& records);
// The records of the first face of a font file (FT_Get_Sfnt_Name). False when the file cannot be
// opened as a font or has no 'name' table.
bool ReadFontNameRecords(const std::string& file, std::vector<FontNameRecord>& records);
// Both together: the English family name of a font file, or none.
std::optional<std::string> ReadEnglishFamilyName(const std::string& file);
