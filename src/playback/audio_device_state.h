#pragma once
// The sound device the user chose, remembered between runs in a state file of its own,
// "$XDG_STATE_HOME/TVX/audio_device" (default ~/.local/state/TVX; folder 0700, file 0600): the
// settings file's keys are fixed, and a device name is state, not a setting. One line: the name
// as SDL lists it; no file (or an empty one) means the default device.
//
// Plain POSIX calls; no shared state, any thread.
#include <string>

std::string AudioDeviceStateFile();
// The remembered device; empty for the default or when nothing can be read.
std::wstring RememberedAudioDevice();
// Remembers the device (empty: the default); false when the file could not be written.
bool RememberAudioDevice(const std::wstring& name);
