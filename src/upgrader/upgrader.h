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

// Checks the installer (above), makes it executable for its owner (u+x) through the checked
// descriptor, starts it with posix_spawn (the path as given, no search, no shell, no arguments)
// and waits until it ends. False when it was refused (reason on standard error) or could not be
// started.
bool RunInstaller(const std::string& path);

// The whole program.
int Run(int argc, char** argv);

}  // namespace upgrader
