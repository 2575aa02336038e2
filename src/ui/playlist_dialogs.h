#pragma once
// The file and folder dialogs of the playlist commands, and the hand-over of what the user chose
// to the control center:
//   15042 "Add Files"            open, multiple, media filters + everything, folder of
//                                settings::default_media_file_path -> AddFilesFromDialog
//   15044 "Add Playlists"        open, multiple, playlists filter, same folder -> AddPlaylistsFromDialog
//   15046 "Add Folder"           folder browser -> AddFolder
//   16201 "Open Playlist"        as Add Playlists -> OpenPlaylistsFromDialog (clear, stop, read, play)
//   16300 "Open File..."         open, multiple, media + playlists + everything, folder of
//                                settings::default_media_file_path -> OpenMediaFromDialog
//   15062 "Save Playlist As..."  empty playlist: the message "No media file found. Cannot save
//                                empty playlist" and nothing else; otherwise save, default
//                                extension "mpl", asks before overwriting, playlists filter,
//                                proposes the current playlist path or opens in the playlist
//                                folder setting -> SavePlaylistFromDialog
//   16200 "Load External Subtitle..."  open, single, subtitles + everything, folder of
//                                settings::default_subtitle_path -> LoadSubtitleFromDialog
// The control center remembers the chosen folders and saves the settings.
//
// The dialogs themselves are reached through IFileDialogHost, so the commands can run (and be
// tested) without the platform's dialogs; CQtFileDialogHost is the real one. All dialogs are
// owned by the main window (modal to it and placed over it).
//
// Ownership: CPlaylistDialogs borrows the control center and the host; it is cheap and may live
// on the stack of the command handler.
// Threads: user-interface thread only. The chosen names are handed over as one list; the work per
// file is the control center's (reading each file's size and times, one row each).
#include <string>
#include <vector>

class QWidget;
class CControlCenter;

// One file dialog as the commands ask for it.
struct FileDialogRequest {
    bool open = true;         // false: a save dialog
    std::wstring defaultExt;  // without the dot; empty for none
    std::wstring fileName;    // proposed file (full path); wins over `folder`
    std::wstring folder;      // folder it opens in
    unsigned flags = 0;       // CFileDlgPro::Flag values
    std::wstring filter;      // "description|patterns|..." (playlist_filters)
    bool operator==(const FileDialogRequest&) const = default;
};

class IFileDialogHost {
public:
    virtual ~IFileDialogHost() = default;
    // Runs a file dialog; true with the chosen paths when the user confirmed.
    virtual bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) = 0;
    // The folder browser (file-system folders only); true with the folder when one was chosen.
    virtual bool BrowseForFolder(std::wstring& folder) = 0;
    // A message box with the text and an OK button.
    virtual void ShowMessage(const std::wstring& text) = 0;
};

// The real dialogs: CFileDlgPro, QFileDialog's folder browser and QMessageBox, over `owner`.
class CQtFileDialogHost : public IFileDialogHost {
public:
    explicit CQtFileDialogHost(QWidget* owner) : owner_(owner) {}
    bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) override;
    bool BrowseForFolder(std::wstring& folder) override;
    void ShowMessage(const std::wstring& text) override;

private:
    QWidget* owner_;
};

class CPlaylistDialogs {
public:
    static constexpr int kAddFiles = 15042;
    static constexpr int kAddPlaylists = 15044;
    static constexpr int kAddFolder = 15046;
    static constexpr int kSavePlaylistAs = 15062;
    static constexpr int kLoadExternalSubtitle = 16200;
    static constexpr int kOpenPlaylist = 16201;
    static constexpr int kOpenFile = 16300;

    CPlaylistDialogs(CControlCenter& center, IFileDialogHost& host) : center_(center), host_(host) {}

    // Runs the command's dialog and hands the result over. False for a command that is not one of
    // the seven above.
    bool Run(int command);

    void AddFiles();
    void AddPlaylists();
    void AddFolder();
    void OpenPlaylist();
    void OpenMediaFiles();
    void SavePlaylistAs();
    void LoadExternalSubtitle();

    // The requests the commands make (exposed for the tests of the seam).
    static FileDialogRequest AddFilesRequest();
    static FileDialogRequest PlaylistsRequest();
    static FileDialogRequest OpenMediaRequest();
    static FileDialogRequest SaveRequest(const std::wstring& currentPlaylistPath);
    static FileDialogRequest SubtitleRequest();

private:
    CControlCenter& center_;
    IFileDialogHost& host_;
};

// The command dispatcher's entry point for the seven playlist dialog commands: runs the command's
// dialogs over `mainWindow` and hands the result to `center`. False when `command` is not one of
// them.
bool RunPlaylistDialogCommand(int command, QWidget* mainWindow, CControlCenter& center);
