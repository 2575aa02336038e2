#pragma once
// The keys of the settings store (CAppIni), "section::name", and their defaults: the one place
// that spells them. The settings file keeps these texts, so changing one loses what users saved.
// Plain constants: no thread or lock concerns.
namespace settings_keys {

// Subtitle style: colours as RRGGBB hexadecimal text, sizes as levels (0 = the default size).
inline constexpr wchar_t kSubtitlePrimaryTextColor[] = L"subtitle::primary_text_color";
inline constexpr wchar_t kSubtitleSecondaryTextColor[] = L"subtitle::secondary_text_color";
inline constexpr wchar_t kSubtitleOutlineColor[] = L"subtitle::outline_color";
inline constexpr wchar_t kSubtitleShadowColor[] = L"subtitle::shadow_color";
inline constexpr wchar_t kSubtitleFontName[] = L"subtitle::font_name";
inline constexpr wchar_t kSubtitleFontSize[] = L"subtitle::font_size";
inline constexpr wchar_t kSubtitleFontBorderSize[] = L"subtitle::font_border_size";

// Player settings: keywords of the strategies, the active playlist row, the folders last used.
inline constexpr wchar_t kWindowResizingMode[] = L"settings::window_resizing_mode";
inline constexpr wchar_t kAspectRatio[] = L"settings::aspect_ratio";
inline constexpr wchar_t kLoopMode[] = L"settings::loop_mode";
inline constexpr wchar_t kCurrentPlayItem[] = L"settings::current_play_item";
inline constexpr wchar_t kDefaultPlaylistPath[] = L"settings::default_playlist_path";
inline constexpr wchar_t kDefaultMediaFilePath[] = L"settings::default_media_file_path";
inline constexpr wchar_t kDefaultSubtitlePath[] = L"settings::default_subtitle_path";
// "0": every file starts at its beginning; anything else (the key is absent by default, so the
// settings file stays as it was): a file left before its end continues where it was left.
inline constexpr wchar_t kResumePlayback[] = L"settings::resume_playback";

// The value a key has before anything is saved; an empty text for a key without a default.
struct SettingDefault {
    const wchar_t* key;
    const wchar_t* value;
};
inline constexpr SettingDefault kDefaults[] = {
    {kSubtitlePrimaryTextColor, L"CCFFFF"},
    {kSubtitleSecondaryTextColor, L"FFFFCC"},
    {kSubtitleOutlineColor, L"000000"},
    {kSubtitleShadowColor, L"222222"},
    {kSubtitleFontName, L""},
    {kSubtitleFontSize, L"0"},
    {kSubtitleFontBorderSize, L"0"},
    {kWindowResizingMode, L"fixed"},
    {kAspectRatio, L"default"},
    {kLoopMode, L"playlist_loop"},
    {kCurrentPlayItem, L"-1"},
    {kDefaultPlaylistPath, L""},
    {kDefaultMediaFilePath, L""},
    {kDefaultSubtitlePath, L""},
};

}  // namespace settings_keys
