#pragma once
// Path toolkit. "/" is the one separator (folder formats and trailing separators use it); the
// drive part is always empty. Nothing is made absolute or normalised, and case is never changed.
// Value type; any thread.
#include <string>
#include <vector>

class CFilePath {
public:
    // Special folders. The numbers are fixed: stored settings and callers hold them.
    enum Special : int {
        ProgramPath = 1,    // /proc/self/exe, links resolved
        ProgramFolder = 2,  // its folder, trailing "/"
        WindowsFolder = 3,  // empty on Linux (fonts come from fontconfig)
        SystemFolder = 4,   // /usr/lib/
        TempFolder = 5,     // $TMPDIR or /tmp/, trailing "/"
        Desktop = 6,        // XDG user directories, trailing "/"; empty when unknown
        Favorites = 7,      // empty
        Personal = 8,       // documents
        MyMusic = 9,
        UniqueTempFile = 10,  // a unique file made with mkstemp, prefix "~", in the temp folder
        MyPictures = 11       // XDG_PICTURES_DIR, else ~/Pictures/; trailing "/"; empty without a home
    };

    CFilePath() = default;
    explicit CFilePath(const std::wstring& path);
    explicit CFilePath(int special);

    std::wstring FullPath() const { return drive_ + folder_ + name_ + extension_; }
    std::wstring Folder() const { return drive_ + folder_; }
    std::wstring FileName() const { return name_ + extension_; }
    std::wstring Name() const { return name_; }
    std::wstring Extension() const;  // without the dot; empty when none
    bool Exists() const;             // access(path, F_OK); a folder path with trailing "/" counts

    const std::wstring& DrivePart() const { return drive_; }
    const std::wstring& FolderPart() const { return folder_; }
    const std::wstring& ExtensionPart() const { return extension_; }  // with its dot

private:
    void SplitPath(const std::wstring& path);
    std::wstring drive_, folder_, name_, extension_;
};

// Creates every missing level of a folder path ending in "/", each with mode 0700. Result of the
// last creation.
bool CreateFolders(const std::wstring& path);

// Wildcard match ("*" any run of characters, "?" one character), ignoring case, so a mask such as
// "*.MKV" finds "film.mkv".
bool MatchWildcard(const std::wstring& mask, const std::wstring& name);

// The name in the case form MatchWildcard compares (locale-independent lower case).
std::wstring FoldFileNameCase(const std::wstring& name);

// Recursive file search: subfolders first (depth first), then the folder's own matching entries,
// as full paths (a matching folder with a trailing "/"). A missing folder finds nothing.
void FindFiles(const std::wstring& folder, const std::wstring& mask, bool withSubfolders,
               std::vector<std::wstring>& list);
// The same walk listing the entries that match any of the masks (each once): one walk where a
// search for several masks would read the tree once per mask.
void FindFiles(const std::wstring& folder, const std::vector<std::wstring>& masks, bool withSubfolders,
               std::vector<std::wstring>& list);

// Wide path <-> file-system bytes (UTF-8). Bytes that are not UTF-8 travel as U+DC80..U+DCFF, so
// every name read from the file system converts back to the same bytes.
std::string ToFsPath(const std::wstring& path);
// The path a "file:" URI names ("file:///a%20b.mkv"; host empty or "localhost"), percent escapes
// decoded byte by byte so names that are not UTF-8 survive; a query or fragment is not part of it.
// Empty when the text is not such a URI, names another host, or cannot be decoded (a bad or
// NUL escape).
std::wstring FileUriToPath(const std::wstring& uri);
std::wstring FromFsPath(const std::string& path);
