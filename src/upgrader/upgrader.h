#pragma once
// Patchwell's steps, callable from its entry point. Single-threaded; no files kept, no log.
//
// Exit codes: 0 after the installer has run, when it was refused or could not be started, or when
// the argument count is wrong (nothing done); 1 when the console start-up fails ("Fatal Error: MFC
// initialization failed" on standard error) or when nothing exists at the installer path.
#include <string>

namespace upgrader {

constexpr int kPollIntervalMs = 100;

// The console program's start-up: the locale and the program's own folder (through
// /proc/self/exe). False when the program cannot find itself.
bool InitConsoleProgram(std::wstring& programFolder);

// Blocks, polling every 100 ms without a time limit, while a player holds the guard.
void WaitForPlayerToEnd();

// The installer is outside input (a downloaded file named on the command line), so only a checked
// path is run: absolute, a regular file itself (a symbolic link is refused, not followed), owned by
// this user and not writable by group or others. Returns null when it passes, with `fd` open on it
// (close-on-exec; the caller closes it), else the reason it was refused (and `fd` is -1).
const char* CheckInstaller(const std::string& path, int& fd);

// The key the installer must be signed with: TVX_UPDATE_PUBLIC_KEY when set (the player sets it
// to the key its update check trusted), else the build's setting. Empty: none.
std::wstring PublicKeySetting();

// With a key (a PEM file), the checked installer must carry a valid signature in the file beside
// it (its path + ".sig", 64 bytes), over its file name, a newline and its bytes, read through
// `fd`: the very file that will run. Null when it passes (always, without a key), else the
// reason.
const char* CheckSignature(const std::string& path, int fd, const std::wstring& publicKeyFile);

// Makes the checked file executable for its owner (u+x) through `fd`, runs that very file with
// fexecve (in a child; argument 0 is `path`, no other argument, no shell, no search) and waits
// until it ends. Whatever `path` names by then does not matter. False when it could not be
// started. `fd` stays open (the caller closes it).
bool StartCheckedInstaller(int fd, const std::string& path);

// CheckInstaller, CheckSignature with PublicKeySetting(), then StartCheckedInstaller. False when
// it was refused (reason on standard error) or could not be started.
bool RunInstaller(const std::string& path);

// The whole program.
int Run(int argc, char** argv);

}  // namespace upgrader
