#pragma once
// The installed fonts as fontconfig knows them: the stand-in for the registry's font lists
// (the "Fonts" key of display names and files, and the FontAssoc default font). Any thread: every
// call queries one configuration of this file's own, loaded once (FcInitLoadConfigAndFonts in a
// function-local static, so the first callers wait for one load) and destroyed at exit, so
// sanitizer runs see no leak; fontconfig's own calls are thread-safe from 2.10 on.
#include <string>
#include <vector>

struct FontCatalogEntry {
    std::wstring display_name;  // "family style", e.g. "DejaVu Sans Bold"
    std::wstring file;          // full path of the font file
};

// fontconfig's best match for the pattern "sans-serif": its file and family. False when nothing
// matched or the match has no file.
bool MatchSystemDefaultFont(std::wstring& file, std::wstring& family);
// fontconfig's best match for a family name (fontconfig always substitutes something when the
// family is not installed). False when nothing matched.
bool MatchFontFamily(const std::wstring& family, std::wstring& file);
// Every installed scalable font in fontconfig's order, one entry per file and face.
void ListInstalledFonts(std::vector<FontCatalogEntry>& list);
// The first "*.ttf" (ignoring case) found under the system font folders (/usr/share/fonts,
// /usr/local/share/fonts, in sorted order, depth first); empty when there is none.
std::wstring FirstTrueTypeFontFile();
