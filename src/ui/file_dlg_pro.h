#pragma once
// CFileDlgPro: the open and save dialog of the playlist commands, over QFileDialog (the desktop's
// own dialog where the platform offers one). It takes the original dialog's arguments (open or
// save, default extension, proposed file name, flags, a "description|patterns|..." filter string,
// owner) and an initial path: a proposed file name wins over an initial folder. A multiple
// selection has no size limit here (the original's 65535-character name buffer has no
// counterpart: Qt hands the chosen names over as a list).
//
// Ownership: modal, on the stack of the code that runs it.
// Threads: user-interface thread only.
#include <QFileDialog>
#include <string>
#include <vector>

class CFileDlgPro : public QFileDialog {
public:
    // Flags of the original dialog that the playlist commands use.
    enum Flag : unsigned {
        OFN_OVERWRITEPROMPT = 0x00000002,
        OFN_HIDEREADONLY = 0x00000004,
        OFN_ALLOWMULTISELECT = 0x00000200,
    };

    CFileDlgPro(bool openFileDialog, const std::wstring& defaultExt, const std::wstring& fileName, unsigned flags,
                const std::wstring& filter, QWidget* parent);

    // Both strings are kept; the modal run proposes the file name when there is one, else it opens
    // in the folder (a missing folder leaves the dialog's own choice).
    void SetInitialPath(const std::wstring& fileName, const std::wstring& folder);
    // IDOK when the user chose, IDCANCEL otherwise.
    int DoModal();
    // The chosen paths, in the dialog's order (one for a single selection).
    std::vector<std::wstring> GetPathNames() const;

    // The Qt name filters of a filter string (see playlist_filters::ToQtNameFilters).
    static QStringList NameFilters(const std::wstring& filter);

private:
    std::wstring initialFileName_;
    std::wstring initialFolder_;
};
