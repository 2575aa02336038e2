/*
 * Turns the process arguments into options and paths, and paths into media that can be queued. The
 * raw arguments are split first, so that Qt edits only its own part; what it leaves is joined up
 * again and parsed. Paths then pass through URI decoding and an existence check that expands
 * folders. A hand-over to another process also makes them absolute, between those two steps.
 */
#include "startup/command_line.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/file_path.h"
#include "app/network_url.h"
#include "app/ini_document.h"
#include "app/misc_func.h"
#include "app/tvx_names.h"

CTvxCommandLine ParseTvxCommandLine(int argc, char** argv) {
    CTvxCommandLine line;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (options && std::strncmp(arg, "--", 2) == 0) {
            // Only the first "--" is consumed: "-- --help --" yields the paths "--help" and "--".
            // A single-dash argument such as "-x" is a path even before it.
            if (std::strcmp(arg, "--") == 0)
                options = false;
            else if (std::strcmp(arg, "--version") == 0)
                line.showVersion = true;
            else if (std::strcmp(arg, "--help") == 0)
                line.showHelp = true;
            else
                line.unknownOptions.emplace_back(arg);
            continue;
        }
        // File names are bytes; FromFsPath keeps bytes that are not UTF-8 so the path converts
        // back to the very same name when it is opened.
        line.paths.push_back(FromFsPath(arg));
    }
    return line;
}

CQtArguments::CQtArguments(int argc, char** argv) {
    int i = 0;
    for (; i < argc && argv[i]; ++i) {
        // Index 0 is the program name, so it goes to Qt's part even if it reads "--".
        if (i > 0 && std::strcmp(argv[i], "--") == 0) break;
        qtArgv_.push_back(argv[i]);
    }
    // Counted before the terminator is added, so the null is not an argument to Qt.
    qtArgc_ = static_cast<int>(qtArgv_.size());
    qtArgv_.push_back(nullptr);
    for (; i < argc && argv[i]; ++i) rest_.push_back(argv[i]);
}

std::vector<char*> CQtArguments::Remaining() const {
    // Bounded by qtArgc_, not the vector's size: Qt lowers the count as it removes options, and
    // the slots past it are stale.
    std::vector<char*> all(qtArgv_.begin(), qtArgv_.begin() + qtArgc_);
    all.insert(all.end(), rest_.begin(), rest_.end());
    all.push_back(nullptr);
    return all;
}

std::wstring PathFromArgument(const std::wstring& argument) {
    std::wstring path = FileUriToPath(argument);
    return path.empty() ? argument : path;
}

std::vector<std::string> PathsToHandOver(const std::vector<std::wstring>& arguments) {
    std::wstring cwd;
    // With a null buffer getcwd allocates the result, which has to be freed here.
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = FromFsPath(here);
        std::free(here);
    }
    if (!cwd.empty() && cwd.back() != L'/') cwd += L'/';
    std::vector<std::wstring> absolute;
    for (const auto& argument : arguments) {
        std::wstring path = PathFromArgument(argument);
        if (path.empty()) continue;
        if (path[0] != L'/' && !IsNetworkUrl(path)) {
            // A relative path is dropped when the current folder is unknown, as the receiving
            // process may run in another one.
            if (cwd.empty()) continue;
            path = cwd + path;
        }
        absolute.push_back(std::move(path));
    }
    std::vector<std::string> out;
    for (const auto& path : ExistingMediaPaths(absolute)) out.push_back(ToFsPath(path));
    return out;
}

std::vector<std::wstring> ExistingMediaPaths(const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> out;
    for (const auto& path : paths) {
        if (IsNetworkUrl(path)) {  // http(s): played as given, nothing on disk to check
            out.push_back(path);
            continue;
        }
        struct stat st {};
        if (path.empty() || ::stat(ToFsPath(path).c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            out.push_back(path);
            continue;
        }
        std::wstring folder = path;
        if (folder.back() != L'/') folder += L'/';
        std::vector<std::wstring> found;
        FindFiles(folder, L"*.*", true, found);
        for (auto& file : found)
            if (!file.empty() && file.back() != L'/') out.push_back(std::move(file));
    }
    return out;
}

std::wstring FileToReadAhead(const std::vector<std::wstring>& paths) {
    // The first path from the end that exists decides alone: for "a.mkv list.mpl gone.mkv",
    // gone.mkv is skipped, list.mpl gives an empty result, and a.mkv is not considered.
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        if (IsNetworkUrl(*path)) return std::wstring();  // plays last, opened on its own thread
        struct stat st {};
        if (path->empty() || ::stat(ToFsPath(*path).c_str(), &st) != 0) continue;  // dropped when played
        // The length test keeps the unsigned subtraction from wrapping, which would make substr
        // throw on a name like "ab".
        const std::wstring extension = path->size() >= 4 ? path->substr(path->size() - 4) : std::wstring();
        const bool playlist = CompareNoCase(extension, L".mpl") == 0;
        return S_ISREG(st.st_mode) && !playlist ? *path : std::wstring();
    }
    return std::wstring();
}

std::string VersionText() {
    std::string version = ToAnsiCopy(tvx::GetVersionString());
    std::string text = ToAnsiCopy(tvx::ProductName());
    if (!version.empty()) text += " " + version;
    return text + "\n";
}

std::string HelpText() {
    return "Usage: tvx [OPTION]... [FILE|FOLDER|PLAYLIST.mpl]...\n"
           "Plays media files with " +
           ToAnsiCopy(tvx::ProductName()) +
           ".\n"
           "Files, folders and .mpl playlists given are appended to the playlist and the last one\n"
           "plays. When tvx is already running, it comes to the front instead.\n"
           "\n"
           "  --help      show this help and exit\n"
           "  --version   show the product name and version and exit\n"
           "  --          end of options: every later argument is a path\n";
}
