/*
 * Turns a playlist command number into a dialog and passes what the user chose to the control
 * center. Run picks the command's method, which builds a FileDialogRequest from the settings,
 * gives it to the host and calls the center only when the host reports a choice. The request
 * builders show nothing themselves, so filters, flags and folders can be compared without opening
 * a dialog. A cancelled dialog leaves the center uncalled.
 */
#include "ui/playlist_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "app/translation.h"
#include "playlist/control_center.h"
#include "playlist/playlist_file.h"
#include "ui/dialog_support.h"
#include "ui/file_dlg_pro.h"

using namespace playlist_filters;

// ---------------------------------------------------------------------------------------------
// The real dialogs

bool CQtFileDialogHost::RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) {
    CFileDlgPro dlg(request.open, request.defaultExt, std::wstring(), request.flags, request.filter, owner_);
    dlg.SetInitialPath(request.fileName, request.folder);
    if (dlg.DoModal() != IDOK) return false;
    chosen = dlg.GetPathNames();
    // A confirmed dialog without names counts as cancelled. The single-file commands rely on this,
    // since they take files.front() without checking the list.
    return !chosen.empty();
}

bool CQtFileDialogHost::BrowseForFolder(std::wstring& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(owner_, QString(), QString(), QFileDialog::ShowDirsOnly);
    // Qt returns an empty string when the user cancels; the caller's folder is then left
    // untouched.
    if (chosen.isEmpty()) return false;
    folder = tvx_ui::PathFromQ(chosen);
    return true;
}

void CQtFileDialogHost::ShowMessage(const std::wstring& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), tvx_ui::ToQ(text), QMessageBox::Ok, owner_);
    box.exec();
}

// ---------------------------------------------------------------------------------------------
// The requests

namespace {

std::wstring Setting(const wchar_t* key) { return GetAppIni().GetString(key); }

}  // namespace

FileDialogRequest CPlaylistDialogs::AddFilesRequest() {
    FileDialogRequest r;
    r.flags = CFileDlgPro::OFN_ALLOWMULTISELECT | CFileDlgPro::OFN_HIDEREADONLY;
    r.filter = MediaFilters() + EverythingFilter();
    // The last media folder, as "Open File..." uses: media are added from where media are.
    r.folder = Setting(settings_keys::kDefaultMediaFilePath);
    return r;
}

// Shared by AddPlaylists and OpenPlaylist: both show the same dialog and differ only in the center
// method that receives the list.
FileDialogRequest CPlaylistDialogs::PlaylistsRequest() {
    FileDialogRequest r;
    r.flags = CFileDlgPro::OFN_ALLOWMULTISELECT | CFileDlgPro::OFN_HIDEREADONLY;
    r.filter = PlaylistFilters();
    r.folder = Setting(settings_keys::kDefaultPlaylistPath);
    return r;
}

FileDialogRequest CPlaylistDialogs::OpenMediaRequest() {
    FileDialogRequest r;
    r.flags = CFileDlgPro::OFN_ALLOWMULTISELECT;
    // Playlists are offered beside media here, so the list handed to OpenMediaFromDialog can hold
    // both kinds.
    r.filter = MediaFilters() + PlaylistFilters() + EverythingFilter();
    r.folder = Setting(settings_keys::kDefaultMediaFilePath);
    return r;
}

FileDialogRequest CPlaylistDialogs::SaveRequest(const std::wstring& currentPlaylistPath) {
    FileDialogRequest r;
    r.open = false;
    r.defaultExt = L"mpl";
    // Without the multiple-selection flag the dialog is for one file, which is why SavePlaylistAs
    // uses just the first name.
    r.flags = CFileDlgPro::OFN_OVERWRITEPROMPT | CFileDlgPro::OFN_HIDEREADONLY;
    r.filter = SavePlaylistFilters();
    // Either the name or the folder is filled, not both: a playlist that already has a path
    // proposes that path, and one without opens in the playlist folder.
    if (!currentPlaylistPath.empty())
        r.fileName = currentPlaylistPath;
    else
        r.folder = Setting(settings_keys::kDefaultPlaylistPath);
    return r;
}

FileDialogRequest CPlaylistDialogs::SubtitleRequest() {
    FileDialogRequest r;
    r.flags = CFileDlgPro::OFN_HIDEREADONLY;
    r.filter = SubtitleFilters() + EverythingFilter();
    r.folder = Setting(settings_keys::kDefaultSubtitlePath);
    return r;
}

// ---------------------------------------------------------------------------------------------
// The commands

void CPlaylistDialogs::AddFiles() {
    std::vector<std::wstring> files;
    // The list goes over in one call, so the center sees the whole selection at once rather than
    // file by file.
    if (host_.RunFileDialog(AddFilesRequest(), files)) center_.AddFilesFromDialog(files);
}

void CPlaylistDialogs::AddPlaylists() {
    std::vector<std::wstring> files;
    if (host_.RunFileDialog(PlaylistsRequest(), files)) center_.AddPlaylistsFromDialog(files);
}

void CPlaylistDialogs::AddFolder() {
    std::wstring folder;
    // The host is an interface, so an implementation that returns true with an empty folder is
    // caught here as well.
    if (host_.BrowseForFolder(folder) && !folder.empty()) center_.AddFolder(folder);
}

void CPlaylistDialogs::OpenPlaylist() {
    std::vector<std::wstring> files;
    if (host_.RunFileDialog(PlaylistsRequest(), files)) center_.OpenPlaylistsFromDialog(files);
}

void CPlaylistDialogs::OpenMediaFiles() {
    std::vector<std::wstring> files;
    if (host_.RunFileDialog(OpenMediaRequest(), files)) center_.OpenMediaFromDialog(files);
}

void CPlaylistDialogs::SavePlaylistAs() {
    // Asked before the dialog opens, so the user does not choose a name for a playlist that cannot
    // be saved.
    if (!center_.CanSavePlaylist()) {
        host_.ShowMessage(TvxTr("CControlCenter", "No media file found. Cannot save empty playlist"));  // kEmptyPlaylistMessage
        return;
    }
    std::vector<std::wstring> files;
    if (host_.RunFileDialog(SaveRequest(center_.ProposedSavePath()), files))
        center_.SavePlaylistFromDialog(files.front());
}

void CPlaylistDialogs::LoadExternalSubtitle() {
    std::vector<std::wstring> files;
    if (host_.RunFileDialog(SubtitleRequest(), files)) center_.LoadSubtitleFromDialog(files.front());
}

// The result tells whether the command belongs here, not whether anything was chosen: kAddFiles
// returns true even when the user cancels. A caller can therefore try other handlers on false.
bool CPlaylistDialogs::Run(int command) {
    switch (command) {
        case kAddFiles: AddFiles(); return true;
        case kAddPlaylists: AddPlaylists(); return true;
        case kAddFolder: AddFolder(); return true;
        case kSavePlaylistAs: SavePlaylistAs(); return true;
        case kLoadExternalSubtitle: LoadExternalSubtitle(); return true;
        case kOpenPlaylist: OpenPlaylist(); return true;
        case kOpenFile: OpenMediaFiles(); return true;
        default: return false;
    }
}

bool RunPlaylistDialogCommand(int command, QWidget* mainWindow, CControlCenter& center) {
    // The host must outlive the CPlaylistDialogs that refers to it. Both may live on the stack
    // because Run returns only after the command's dialogs have closed.
    CQtFileDialogHost host(mainWindow);
    return CPlaylistDialogs(center, host).Run(command);
}
