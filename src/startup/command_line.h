#pragma once
// The tvx command line: a few options of our own, then paths.
//
//   tvx [--help] [--version] [--] [FILE|FOLDER|PLAYLIST.mpl]...
//
// An argument that starts with "--" is an option until "--" itself, which ends the options, so a
// file named "--x" can still be opened as "tvx -- --x". Unknown options are reported and skipped.
// Everything else is a path, kept exactly as given (relative paths count from the current folder).
//
// Pure functions; any thread.
#include <string>
#include <vector>

struct CTvxCommandLine {
    bool showVersion = false;
    bool showHelp = false;
    std::vector<std::wstring> paths;          // in the given order
    std::vector<std::string> unknownOptions;  // as given, for the warning
};

// Reads argv[1..argc-1].
CTvxCommandLine ParseTvxCommandLine(int argc, char** argv);

// Qt takes its own options (-platform, -reverse, -style, ...) out of whatever arguments it is
// given, "--" and what follows it included, so "tvx -- -platform x.mp4" would hand "x.mp4" to Qt
// as a platform plugin and a file named "-reverse" would vanish. The arguments are therefore split
// at the first "--": Qt is given argv[0] and the arguments before it; the "--" and the rest are
// kept for us untouched.
class CQtArguments {
public:
    CQtArguments(int argc, char** argv);
    CQtArguments(const CQtArguments&) = delete;
    CQtArguments& operator=(const CQtArguments&) = delete;

    // What the QApplication is made with (they must outlive it; Qt removes its options from them).
    int& QtArgc() { return qtArgc_; }
    char** QtArgv() { return qtArgv_.data(); }
    // The whole command line as it stands after Qt took its options: what Qt left of its part,
    // then "--" and everything after it, null-terminated.
    std::vector<char*> Remaining() const;

private:
    std::vector<char*> qtArgv_;  // argv[0], the arguments before "--", null
    int qtArgc_ = 0;
    std::vector<char*> rest_;  // "--" and what follows (empty without "--")
};

// The paths of which a file or folder exists (the unchanged argument is tested), in order; the
// others are dropped without a message. A folder is replaced by the files in it and its
// subfolders, in the order the file system lists them (the same walk as the playlist's
// "Add Folder"), so `tvx ~/Music` queues the music rather than one row that can never load.
std::vector<std::wstring> ExistingMediaPaths(const std::vector<std::wstring>& paths);

// The file the command line will play, to be read ahead while the program starts: the last path
// of which a file or folder exists, when it is a regular file and not a playlist (.mpl, any case).
// Empty when there is none, or when that path is a folder or a playlist (what they hold is not
// guessed). Tests the unchanged arguments, like ExistingMediaPaths, and walks no folder.
std::wstring FileToReadAhead(const std::vector<std::wstring>& paths);

// A command-line argument as a path: a "file:" URI ("file:///a%20b.mkv", host empty or
// "localhost", as file managers pass them for %U) becomes the path it names, percent escapes
// decoded byte by byte (so names that are not UTF-8 survive); anything else is returned unchanged.
// A URI that cannot be decoded, or names another host, is returned unchanged (it names no file).
std::wstring PathFromArgument(const std::wstring& argument);

// What a second start hands to the running player: each argument through PathFromArgument, made
// absolute against the current folder, then ExistingMediaPaths (folders become their files); as
// file-system bytes.
std::vector<std::string> PathsToHandOver(const std::vector<std::wstring>& arguments);

// Texts printed by --version and --help (each ends with a line feed).
std::string VersionText();
std::string HelpText();
