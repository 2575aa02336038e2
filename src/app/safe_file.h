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
// new file is private: mode 0600 for a new file, and the owner's permissions of the file it
// replaces without any for the group or others (an older file readable by others is tightened).
// False (target untouched, temporary file removed) when any step fails.
//
// The temporary file is "<target name>.tvx-XXXXXX" (six random letters or digits). A process
// killed between creating and renaming it leaves it behind; each save first removes such
// leftovers of the same target (RemoveStaleTemporaries). A writer holds an exclusive flock on its
// temporary file from creation to rename, so a save running at the same moment in another process
// or thread never loses its file: the kernel drops the lock of a killed writer, and only unlocked
// leftovers are removed.
bool ReplaceFileContents(const std::string& fsPath, std::string_view bytes);

// Removes the leftovers of killed saves of the file fsPath names (fsPath as ReplaceFileContents
// resolves it: links followed): entries of its folder named exactly "<name>.tvx-XXXXXX" that are
// regular files (a link is never followed), owned by this process's effective user and locked by
// no writer. Anything else, whatever its name, is left alone. Returns how many it removed.
int RemoveStaleTemporaries(const std::string& fsPath);

// True when name is one of ReplaceFileContents's temporary names for a target named targetName.
bool IsTemporaryNameOf(std::string_view name, std::string_view targetName);

enum class MoveAsideResult {
    Moved,         // the file is now "<path>.bak" (an earlier .bak is replaced)
    NothingThere,  // no file (not even a dangling link) under that name
    Failed,        // it is there and could not be moved: do not write over it
};
// Renames whatever lies at fsPath (file, link, FIFO, folder) to fsPath + ".bak". keptPath, when
// given, receives the new name.
MoveAsideResult MoveFileAside(const std::string& fsPath, std::string* keptPath = nullptr);

// True when something (a dangling link included) lies at fsPath.
bool PathPresent(const std::string& fsPath);
