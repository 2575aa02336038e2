#pragma once
// Where the main window was when the player last closed: its place and size, the playlist panel's
// width and whether it was shown, mute, and the skin in use. Kept in a state file of its own
// ("window" in the state folder, $XDG_STATE_HOME/TVX/), never in the settings file, whose keys
// stay as they are.
//
// The file is UTF-8 text: a first line "TVX window state 1", then one "name=value" line each:
//   x, y, width, height      the normal (not full-screen) window rectangle, in screen pixels
//   playlist_width           the stored width of the playlist panel
//   playlist_shown           1 shown, 0 collapsed
//   muted                    1 or 0
//   skin                     the skin description's path; "Default" for the built-in skin
// Unknown names are skipped; a file without the first line, or without a usable rectangle, gives
// nothing (the window then opens as it would the first time). It is written whole: a new private
// file renamed over the old one (ReplaceFileContents), read with a small byte cap.
// Plain data and functions; any thread (the main window uses them on the user-interface thread).
#include <optional>
#include <string>
#include <string_view>

struct WindowState {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int playlistWidth = 0;
    bool playlistShown = true;
    bool muted = false;
    std::wstring skin;

    bool operator==(const WindowState&) const = default;
};

std::string FormatWindowState(const WindowState& state);
// Nothing for text that is not a window state, or whose width or height is not above zero.
std::optional<WindowState> ParseWindowState(std::string_view text);

// "$XDG_STATE_HOME/TVX/window" (the folder made on demand, private).
std::wstring WindowStateFile();
bool SaveWindowState(const WindowState& state);
std::optional<WindowState> LoadWindowState();
