#pragma once
// Replacing a file the user cares about (the settings file, .mpl playlists) without ever leaving
// it half written, and keeping a file we could not read before anything is saved over it.
// Plain POSIX calls on file-system paths (ToFsPath); no shared state, any thread.
#include <string>
#include <string_view>

// Writes bytes to a new file beside the target (same folder, so the rename stays on one file
// system), flushes it to the disk and renames it over the target: a full disk, a crash or a kill
// at any moment leaves either the previous file or the new one, never a partial or empty one.
// A target that is a link is replaced where the link points, so a linked file stays linked. The
// new file keeps the mode of the file it replaces (a new one gets 0666 less the umask). False
// (target untouched, temporary file removed) when any step fails.
// Weak spot: a process killed between creating and renaming the temporary file leaves it behind
// as "<target>.XXXXXX" (six random characters); nothing reads or removes such files later.
bool ReplaceFileContents(const std::string& fsPath, std::string_view bytes);

enum class MoveAsideResult {
    Moved,        // the file is now "<path>.bak" (an earlier .bak is replaced)
    NothingThere, // no file (not even a dangling link) under that name
    Failed,       // it is there and could not be moved: do not write over it
};
// Renames whatever lies at fsPath (file, link, FIFO, folder) to fsPath + ".bak". keptPath, when
// given, receives the new name.
MoveAsideResult MoveFileAside(const std::string& fsPath, std::string* keptPath = nullptr);

// True when something (a dangling link included) lies at fsPath.
bool PathPresent(const std::string& fsPath);
