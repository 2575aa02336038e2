/*
 * Turns a WindowState into text and back, and moves that text to and from one file in the state
 * folder. The first line is a shared constant, but the value names are spelled out in both
 * FormatWindowState and ParseWindowState, so a new or renamed value must change in both. An
 * unreadable file and unusable text look the same to the caller of LoadWindowState: no state.
 */
#include "app/window_state.h"

#include <charconv>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/regular_file.h"
#include "app/safe_file.h"

namespace {

constexpr std::string_view kFirstLine = "TVX window state 1";
// A few hundred bytes are written; a skin path may be long, but nothing real comes near this.
constexpr std::size_t kMaxBytes = 64 * 1024;

bool ParseInt(std::string_view text, int& out) {
    int value = 0;
    // The whole text must be one number in int range: "12px", "+5", " 7" and empty text fail and
    // leave out untouched.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

std::string FormatWindowState(const WindowState& s) {
    std::string text(kFirstLine);
    text += "\n";
    auto line = [&](const char* name, const std::string& value) { text += std::string(name) + "=" + value + "\n"; };
    line("x", std::to_string(s.x));
    line("y", std::to_string(s.y));
    line("width", std::to_string(s.width));
    line("height", std::to_string(s.height));
    line("playlist_width", std::to_string(s.playlistWidth));
    line("playlist_shown", s.playlistShown ? "1" : "0");
    line("muted", s.muted ? "1" : "0");
    // A path with a line break cannot be a line: the built-in skin is kept instead.
    const std::string skin = ToFsPath(s.skin);
    line("skin", skin.find_first_of("\r\n") == std::string::npos ? skin : std::string());
    return text;
}

std::optional<WindowState> ParseWindowState(std::string_view text) {
    // Without a line break, at is npos and the whole text is compared; a lone first line passes
    // here and fails later for want of a rectangle.
    std::size_t at = text.find('\n');
    if (text.substr(0, at) != kFirstLine) return std::nullopt;
    WindowState s;
    bool hasX = false, hasY = false;
    while (at != std::string_view::npos) {
        const std::size_t begin = at + 1;
        at = text.find('\n', begin);
        const std::string_view line = text.substr(begin, at == std::string_view::npos ? at : at - begin);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Split at the first '=', so a skin path holding another '=' stays whole.
        const std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
        int n = 0;
        // Tested before ParseInt, which would reject a path and skip the line.
        if (name == "skin") {
            s.skin = FromFsPath(std::string(value));
        } else if (!ParseInt(value, n)) {
            continue;
        } else if (name == "x") {
            s.x = n;
            hasX = true;
        } else if (name == "y") {
            s.y = n;
            hasY = true;
        } else if (name == "width") {
            s.width = n;
        } else if (name == "height") {
            s.height = n;
        } else if (name == "playlist_width") {
            s.playlistWidth = n;
        } else if (name == "playlist_shown") {
            s.playlistShown = n != 0;
        } else if (name == "muted") {
            s.muted = n != 0;
        }
    }
    // Zero and negative positions are valid, so x and y need flags; a missing width or height
    // keeps its 0 and fails the size test.
    if (!hasX || !hasY || s.width <= 0 || s.height <= 0) return std::nullopt;
    return s;
}

std::wstring WindowStateFile() { return CAppFolder().State() + L"window"; }

bool SaveWindowState(const WindowState& state) {
    const std::wstring file = WindowStateFile();
    if (ReplaceFileContents(ToFsPath(file), FormatWindowState(state))) return true;
    Print(LogSite("SaveWindowState", LogLevel::Error), "Window state not saved: %s", ToThreadAnsi(file).c_str());
    return false;
}

std::optional<WindowState> LoadWindowState() {
    std::string bytes;
    if (ReadRegularFile(ToFsPath(WindowStateFile()), kMaxBytes, bytes) != RegularFileResult::Ok) return std::nullopt;
    return ParseWindowState(bytes);
}
