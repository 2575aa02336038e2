/*
 * Answers font queries through fontconfig: the best match for a pattern or family name, and a
 * sorted list of fonts. These queries share one configuration, loaded on first use, and give false
 * or an empty list when it could not be loaded. Strings are copied out of fontconfig's patterns
 * before those are destroyed. The search for a first TrueType file walks folders on disk instead,
 * so it does not depend on that configuration.
 */
#include "platform/sys/font_catalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/file_path.h"
#include "app/misc_func.h"

namespace {

// One configuration of our own, loaded on first use and destroyed at exit. fontconfig's implicit
// global configuration (FcInit) is never freed and would show up as a leak in every sanitizer run.
class FontConfig {
public:
    static FcConfig* Get() {
        // A failed load leaves a null pointer that is kept for the rest of the process, with no
        // second attempt, so callers test for null.
        static FontConfig instance;
        return instance.config_;
    }
    ~FontConfig() {
        if (config_ != nullptr) FcConfigDestroy(config_);
    }

private:
    FontConfig() : config_(FcInitLoadConfigAndFonts()) {}
    FcConfig* config_;
};

std::wstring PatternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    // Index 0 takes the first value only, so a font with several family names gives just one.
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return FromAnsi(reinterpret_cast<const char*>(value));
}

// Best match for a pattern text such as "sans-serif" or a family name.
bool MatchPattern(const FcChar8* text, bool byFamily, std::wstring& file, std::wstring& family) {
    FcConfig* config = FontConfig::Get();
    if (config == nullptr) return false;
    FcPattern* pattern = byFamily ? FcPatternCreate() : FcNameParse(text);
    if (pattern == nullptr) return false;
    // The name goes in as a plain value, so a '-' or ':' in it is not read as pattern syntax, as
    // FcNameParse would.
    if (byFamily) FcPatternAddString(pattern, FC_FAMILY, text);
    // FcFontMatch expects both substitutions first: the configuration's rules, then defaults for
    // what is still unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    file = PatternString(match, FC_FILE);
    family = PatternString(match, FC_FAMILY);
    FcPatternDestroy(match);
    return !file.empty();
}

}  // namespace

bool MatchSystemDefaultFont(std::wstring& file, std::wstring& family) {
    return MatchPattern(reinterpret_cast<const FcChar8*>("sans-serif"), false, file, family);
}

bool MatchFontFamily(const std::wstring& family, std::wstring& file) {
    std::string utf8 = ToAnsiCopy(family);
    std::wstring matched_family;
    return MatchPattern(reinterpret_cast<const FcChar8*>(utf8.c_str()), true, file, matched_family);
}

void ListInstalledFonts(std::vector<FontCatalogEntry>& list) {
    list.clear();
    FcConfig* config = FontConfig::Get();
    if (config == nullptr) return;
    FcPattern* pattern = FcPatternCreate();
    // FcFontList returns only the properties named here, so without FC_SCALABLE the test below
    // would never drop a font.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_SCALABLE, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcBool scalable = FcFalse;
            // A font that does not state whether it scales is kept; only an explicit false drops
            // it.
            if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
            FontCatalogEntry entry;
            entry.file = PatternString(font, FC_FILE);
            if (entry.file.empty()) continue;
            std::wstring family = PatternString(font, FC_FAMILY);
            std::wstring style = PatternString(font, FC_STYLE);
            entry.display_name = style.empty() ? family : family + L" " + style;
            list.push_back(std::move(entry));
        }
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // fontconfig's list order depends on its caches; a stable order makes the "first match"
    // rules of the callers repeatable.
    std::stable_sort(list.begin(), list.end(), [](const FontCatalogEntry& a, const FontCatalogEntry& b) {
        return a.display_name != b.display_name ? a.display_name < b.display_name : a.file < b.file;
    });
}

std::wstring FirstTrueTypeFontFile() {
    namespace fs = std::filesystem;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::wstring name = FromFsPath(it->path().filename().string());
            if (MatchWildcard(L"*.ttf", name)) files.push_back(it->path());
        }
        // The first root with a match wins. Directory order is unspecified, hence the sort; paths
        // compare folder by folder, so "a/z.ttf" comes before "a-b/a.ttf".
        if (!files.empty()) {
            std::sort(files.begin(), files.end());
            return FromFsPath(files.front().string());
        }
    }
    return {};
}
