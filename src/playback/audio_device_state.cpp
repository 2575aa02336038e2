/*
 * Keeps one device name in a small file below the user's state folder. The path is worked out from
 * the environment at each call, so reader and writer meet at the same file only while those
 * variables stay the same. Reading turns every failure into an empty name; writing makes the
 * folders first, then replaces the file.
 */
#include "playback/audio_device_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "app/misc_func.h"
#include "app/regular_file.h"
#include "app/safe_file.h"

namespace {

constexpr std::size_t kMaxStateBytes = 4096;  // a device name is a line

std::string StateFolder() {
    std::string base;
    // A relative XDG_STATE_HOME is ignored like an unset one.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/TVX/";
}

bool MakePrivateFolders(const std::string& folder) {
    // Starts at 1 to skip the root slash. "/a/TVX/" tries "/a", "/a/TVX" and "/a/TVX/"; EEXIST
    // lets folders already there pass, with their mode unchanged.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string AudioDeviceStateFile() { return StateFolder() + "audio_device"; }

std::wstring RememberedAudioDevice() {
    std::string bytes;
    if (ReadRegularFile(AudioDeviceStateFile(), kMaxStateBytes, bytes) != RegularFileResult::Ok) return {};
    const std::size_t end = bytes.find('\n');
    if (end != std::string::npos) bytes.resize(end);
    return FromAnsi(bytes);
}

bool RememberAudioDevice(const std::wstring& name) {
    if (!MakePrivateFolders(StateFolder())) return false;
    std::string line = ToAnsiCopy(name);
    // A name is one line: whatever follows a line break is not part of it.
    if (const std::size_t end = line.find_first_of("\r\n"); end != std::string::npos) line.resize(end);
    return ReplaceFileContents(AudioDeviceStateFile(), line.empty() ? line : line + "\n");
}
