#pragma once
// The player's folder layout under $XDG_DATA_HOME/TVX/ (default ~/.local/share/TVX/). Every getter
// returns a path with a trailing "/" and creates the folder (with its parents) when it is missing,
// on every call. The folders are private (0700): the log, the settings and the playlists in them
// name what the user watched; a folder of ours found with wider permissions is tightened. Made on the stack wherever a path is needed; any thread.
#include <string>
#include <vector>

class CAppFolder {
public:
    CAppFolder();
    virtual ~CAppFolder() = default;

    std::wstring Root() const;
    std::wstring Skins() const;
    std::wstring Subtitles() const;
    std::wstring Temp() const;
    std::wstring Installer() const;
    std::wstring Playlists() const;
    std::wstring ProgramFolder() const;
    // State that is not settings (resume positions): $XDG_STATE_HOME/TVX/, by default
    // ~/.local/state/TVX/; private and made on demand like the others.
    std::wstring State() const;

    std::wstring PlaylistFile(const std::wstring& name) const;
    std::wstring DefaultPlaylistFile() const;  // "__default.mpl" in Playlists
    std::wstring InstallerFile(const std::wstring& fileName) const;

    void SkinFiles(std::vector<std::wstring>& list) const;
    void FilesWithExtension(const std::wstring& folder, const std::wstring& extension,
                            std::vector<std::wstring>& list) const;
    // External subtitle files that go with a media file: media folder, Subtitles folder and
    // settings::default_subtitle_path, each with its subfolders, for srt, ass, ssa, vtt and sub
    // files whose name starts with the media's name (so movie.en.srt and movie.pt-BR.srt too);
    // no duplicates (paths equal as written); sorted by ordinal comparison. The walk never
    // descends into a folder owned by another user (root's are trusted), and a candidate that is
    // not a regular file (a FIFO, a device, a folder) is skipped with a log line.
    void SubtitleCandidates(const std::wstring& mediaPath, std::vector<std::wstring>& list) const;
    // The same with the default subtitle folder given (any thread: the settings store is not read).
    void SubtitleCandidates(const std::wstring& mediaPath, const std::wstring& defaultFolder,
                            std::vector<std::wstring>& list) const;

private:
    std::wstring Ensure(const std::wstring& folder) const;
    static void KeepPrivate(const std::wstring& folder);
    std::wstring base_;
};
