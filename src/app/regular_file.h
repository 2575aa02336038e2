#pragma once
// Opening files that outside input names (a playlist row, a command-line argument, a subtitle
// candidate found beside a film, a skin's image) without letting that input freeze or flood the
// player. A FIFO or a device planted under a media-like name would block open() or read() forever
// and a huge file would fill memory, so every such file is opened non-blocking, must be a regular
// file by fstat of the very descriptor that is then read, and is read only up to a cap.
// Plain POSIX calls on file-system paths (ToFsPath); no shared state, any thread.
#include <cstddef>
#include <string>

enum class RegularFileResult {
    Ok,
    NotFound,    // nothing under that name (or a dangling link)
    NotRegular,  // a folder, FIFO, socket or device: never opened for reading, never read
    TooLarge,    // larger than the caller's cap: nothing was read into memory
    Failed,      // permission or an I/O error
};

// Opens fsPath with O_RDONLY|O_NONBLOCK|O_NOCTTY|O_CLOEXEC (open() of a FIFO without a writer
// returns at once in that mode), requires a regular file by fstat on the descriptor and then
// clears O_NONBLOCK. Returns the descriptor, which the caller closes, or -1 with *result (and,
// when given, *why: a short English reason for the log) saying why.
int OpenRegularFileForReading(const std::string& fsPath, RegularFileResult* result = nullptr,
                              std::string* why = nullptr);

// Reads a whole regular file of at most maxBytes into out through OpenRegularFileForReading.
// A file that grows past maxBytes while it is read counts as TooLarge; out is then empty.
RegularFileResult ReadRegularFile(const std::string& fsPath, std::size_t maxBytes, std::string& out,
                                  std::string* why = nullptr);

// True when fsPath names a regular file (links followed) without opening it.
bool IsRegularFile(const std::string& fsPath);
