// Font choice and the subtitle style from the settings.
#include <ass/ass.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/settings_keys.h"
#include "platform/sys/font_catalog.h"
#include "platform/sys/font_name_table.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"

namespace {

// Chooses the font file for subtitles and turns the subtitle settings into a libass style. The
// font choice goes from the stored font name through its English family name and the installed
// font list to a file, and falls back to the system's default font. Style settings are first
// copied from the settings store into the module state. Styling a track works from that copy and
// from the frame size and font family kept beside it, so these must be filled in before a track is
// styled.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// An empty path counts as missing, so the result of a failed lookup can be passed straight in.
bool FileExists(const std::wstring& path) { return !path.empty() && CFilePath(path).Exists(); }

// Where a font file name from the font list lies. The list holds full paths here; a bare name
// would lie in the (empty) Windows folder's Fonts subfolder, which does not exist on Linux.
std::wstring FontPathOf(const std::wstring& file) {
    if (!file.empty() && file.front() == L'/') return file;
    std::wstring windows = CFilePath(CFilePath::WindowsFolder).FullPath();
    if (windows.empty()) return {};
    return windows + L"Fonts/" + file;
}

// libass releases a style's strings with free(), so the new value must come from malloc, as
// strdup's does. The old string is freed first; value must therefore not point into field.
void ReplaceString(char*& field, const char* value) {
    std::free(field);
    field = strdup(value);
}

}  // namespace

std::wstring CSubtitle::GetSystemDefaultFontFile() {
    std::wstring file, family;
    MatchSystemDefaultFont(file, family);
    Print(LogSite("CSubtitle::GetSystemDefaultFontFile", LogLevel::Info), "AssocSystemFont: %s",
          ToThreadAnsi(file).c_str());
    // The matched file may be missing on disk; the first TrueType font of the system then takes
    // its place. When there is none either, the unusable path is returned as it is, so a caller
    // that needs a real file has to check.
    if (!FileExists(file)) {
        std::wstring first = FirstTrueTypeFontFile();
        if (!first.empty()) file = first;
    }
    return file;
}

// Returns a family name, not a file: the family of the system's default font, or "Arial" when
// nothing matches.
std::wstring GetDefaultFontPackage() {
    std::wstring file, family;
    if (MatchSystemDefaultFont(file, family) && !family.empty()) return family;
    return L"Arial";
}

// Matches by substring, ignoring case, and the first hit in list order wins: "DejaVu Sans" also
// matches "DejaVu Sans Mono" if that is listed earlier. An empty face matches the first font
// listed. On false both outputs are empty.
bool GetFontFile(const std::wstring& face, bool bold, std::wstring& value_name, std::wstring& file_name) {
    value_name.clear();
    file_name.clear();
    std::vector<FontCatalogEntry> fonts;
    ListInstalledFonts(fonts);
    const std::wstring lowered = Lower(face);
    // The bold pass is a preference, not a condition: without a "<face> Bold" entry the search
    // goes on to the plain pass below.
    if (bold) {
        const std::wstring wanted = Lower(face + L" Bold");
        for (const FontCatalogEntry& font : fonts) {
            if (Lower(font.display_name).find(wanted) != std::wstring::npos) {
                Print(LogSite("GetFontFile", LogLevel::Info), "Bold found font");
                value_name = font.display_name;
                file_name = font.file;
                return true;
            }
        }
    }
    for (const FontCatalogEntry& font : fonts) {
        if (Lower(font.display_name).find(lowered) != std::wstring::npos) {
            Print(LogSite("GetFontFile", LogLevel::Info), "Found font");
            value_name = font.display_name;
            file_name = font.file;
            return true;
        }
    }
    return false;
}

// Finds the font file that serves the face, then reads the English family name out of that file's
// own name table. This lets a localized face name be looked up by its English one. On false,
// english is empty.
bool GetEnglishFontName(const std::wstring& face, std::string& english) {
    english.clear();
    // The face-name field of a font description holds 31 characters.
    std::wstring file;
    if (!MatchFontFamily(face.substr(0, 31), file)) return false;
    std::optional<std::string> name = ReadEnglishFamilyName(ToFsPath(file));
    if (!name) return false;
    english = *name;
    return true;
}

// Uses the settings store, and may write it, so it belongs on the thread that owns the store.
std::wstring get_app_font_file() {
    CAppIni& ini = GetAppIni();
    std::wstring name = ini.GetString(settings_keys::kSubtitleFontName);
    if (name.empty()) {
        std::wstring path = CSubtitle::GetSystemDefaultFontFile();
        if (FileExists(path)) {
            // With no font chosen yet, the default family is stored as the choice, so later calls
            // find a name and take the lookup below. This happens only when the default font file
            // exists; otherwise the empty name goes on through the lookup.
            ini.SetString(settings_keys::kSubtitleFontName, GetDefaultFontPackage());
            ini.Save();
            return path;
        }
    }
    const LogSite site("get_app_font_file", LogLevel::Info);
    Print(site, "Font name: %s", ToThreadAnsi(name).c_str());
    std::string english;
    const bool found = GetEnglishFontName(name, english);
    Print(site, "English font name: %s", english.c_str());
    if (found) {
        std::wstring value_name, file;
        GetFontFile(FromAnsi(english), true, value_name, file);
        if (file.empty()) {
            file = GetDefaultFontPackage();
            Print(site, "Cannot parse font file from font name: %s, use system default font", english.c_str());
            GetEnglishFontName(file, english);
        }
        Print(site, "English font file: %s", english.c_str());
        std::wstring path = FontPathOf(file);
        // A path is returned from the lookup only if the file is there; any miss ends at the
        // system default font below.
        if (FileExists(path)) {
            Print(site, "English font path file: %s", ToThreadAnsi(path).c_str());
            return path;
        }
    }
    return CSubtitle::GetSystemDefaultFontFile();
}

// Level 0 gives 4.5, level -2 gives 2.5. The result is held between 2.0 and 5.0, so level 1 (5.5)
// becomes 5.0 and level -3 (1.5) becomes 2.0. The value is a percentage of the picture height, see
// ApplySubtitleStyle.
double SubtitleFontScaleForLevel(int level) {
    double scale = level + 4.5;
    if (scale <= 2.0) scale = 2.0;
    if (scale >= 5.0) scale = 5.0;
    return scale;
}

// Levels are not a linear scale: -10 means no border, -1 gives 1, 1 gives 3, and any other level,
// 0 included, gives 2.
double SubtitleBorderSizeForLevel(int level) {
    double border = 2;
    switch (level) {
        case -10: border = 0; break;
        case -1: border = 1; break;
        case 1: border = 3; break;
        default: border = 2; break;
    }
    if (border < 0) border = 0;
    if (border > 3) border = 3;
    return border;
}

double SubtitleFontScale() { return SubtitleFontScaleForLevel(GetAppIni().GetInt(settings_keys::kSubtitleFontSize)); }
double SubtitleBorderSize() {
    return SubtitleBorderSizeForLevel(GetAppIni().GetInt(settings_keys::kSubtitleFontBorderSize));
}

// Reads hex digits as RRGGBBAA, where libass takes alpha 00 as opaque. Six digits get "00"
// appended: "FFCC00" becomes 0xFFCC0000. A bad digit or more than eight characters gives 0, while
// an empty setting gives all bits set.
std::uint32_t SubtitleColorFromText(const std::wstring& setting) {
    if (setting.empty()) return 0xFFFFFFFFu;
    std::wstring text = setting;
    if (text.size() == 6) text += L"00";
    if (text.size() > 8) return 0;
    std::uint32_t value = 0;
    for (wchar_t c : text) {
        int digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return 0;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::uint32_t SubtitleColor(const std::wstring& key) { return SubtitleColorFromText(GetAppIni().GetString(key)); }

// Returns -1 for a null track or one without styles, which makes ApplySubtitleStyle leave it
// alone. A track with a single style uses index 0.
int FirstStyleIndex(const ASS_Track* track) {
    if (track == nullptr || track->n_styles <= 0) return -1;
    return track->n_styles > 1 ? 1 : 0;
}

void LoadSubtitleStyleSettings() {
    SubtitleStyleSettings& style = SubtitleState().style;
    style.font_scale = SubtitleFontScale();
    style.border_size = SubtitleBorderSize();
    style.primary = SubtitleColor(settings_keys::kSubtitlePrimaryTextColor);
    style.secondary = SubtitleColor(settings_keys::kSubtitleSecondaryTextColor);
    style.outline = SubtitleColor(settings_keys::kSubtitleOutlineColor);
    style.shadow = SubtitleColor(settings_keys::kSubtitleShadowColor);
    style.apply_to_styled = ApplyStyleToStyledSubtitles();
}

// Changes one style of the track, the one FirstStyleIndex picks; other styles keep their values.
// The caller holds the module lock, since the module state is read here.
void ApplySubtitleStyle(ASS_Track* track) {
    const int index = FirstStyleIndex(track);
    if (index < 0) return;
    const SubtitleModuleState& state = SubtitleState();
    const SubtitleStyleSettings& settings = state.style;
    ASS_Style& style = track->styles[index];
    const int border = static_cast<int>(settings.border_size);
    style.Outline = border;
    // The shadow reaches one unit past the outline, so it still shows with no border: border 2
    // gives shadow 3, border 0 gives shadow 1.
    style.Shadow = border + 1;
    style.BorderStyle = 1;
    style.Bold = 1;
    // The chosen font's family: with the fontconfig provider the name decides the font (a fixed
    // "Arial" would draw whatever fontconfig substitutes for Arial, not the user's font).
    ReplaceString(style.FontName, state.font_family.empty() ? "Arial" : state.font_family.c_str());
    // Making the script resolution equal to the frame size makes sizes and margins below count in
    // picture pixels.
    track->PlayResX = state.frame_width;
    track->PlayResY = state.frame_height;
    // With scale 4.5 and a 1080-line frame: 4.5 * 1080 / 100 * 1.4 = 68.04.
    style.FontSize = settings.font_scale * state.frame_height / 100 * 1.4;
    style.PrimaryColour = settings.primary;
    style.SecondaryColour = settings.secondary;
    style.OutlineColour = settings.outline;
    style.BackColour = settings.shadow;
    // Alignment 2 is bottom centre, so MarginV is the distance from the bottom edge.
    style.Alignment = 2;
    style.MarginL = 10;
    style.MarginR = 10;
    style.MarginV = 5;
    style.ScaleX = 1.0;
    style.ScaleY = 1.0;
}

void SubtitleAssMessage(int level, const char* format, va_list args, void* /*data*/) {
    if (level >= 6 || format == nullptr) return;
    char text[1024];
    // Formatted here first and logged through "%s", so a percent sign in the finished message is
    // not read as a format again. Messages longer than 1023 bytes are cut.
    std::vsnprintf(text, sizeof text, format, args);
    Print(LogSite("ass_msg_callback", LogLevel::Info), "%s", text);
}
