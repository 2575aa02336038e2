#include "ui/file_dlg_pro.h"

#include <QDir>
#include <QFileInfo>

#include "playlist/playlist_file.h"
#include "ui/dialog_support.h"

using tvx_ui::PathFromQ;
using tvx_ui::PathToQ;

CFileDlgPro::CFileDlgPro(bool openFileDialog, const std::wstring& defaultExt, const std::wstring& fileName,
                         unsigned flags, const std::wstring& filter, QWidget* parent)
    : QFileDialog(parent), initialFileName_(fileName) {
    setAcceptMode(openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (openFileDialog)
        setFileMode((flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        setFileMode(QFileDialog::AnyFile);
    if (!defaultExt.empty()) setDefaultSuffix(tvx_ui::ToQ(defaultExt));
    // Qt asks before overwriting unless told not to; only a caller that passes the overwrite flag
    // gets the question (saving a playlist does; picking files to open never overwrites).
    setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
    // Qt has no read-only box to hide; OFN_HIDEREADONLY needs nothing.
    // The type box shows the descriptions ("All Media"), which stay readable, not the long
    // pattern lists.
    setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) setNameFilters(filters);
}

void CFileDlgPro::SetInitialPath(const std::wstring& fileName, const std::wstring& folder) {
    initialFileName_ = fileName;
    initialFolder_ = folder;
}

int CFileDlgPro::DoModal() {
    if (!initialFileName_.empty()) {
        const QFileInfo info(PathToQ(initialFileName_));
        if (info.dir().exists()) setDirectory(info.dir());
        selectFile(info.fileName());
    } else if (!initialFolder_.empty() && QDir(PathToQ(initialFolder_)).exists()) {
        setDirectory(PathToQ(initialFolder_));
    }
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::vector<std::wstring> CFileDlgPro::GetPathNames() const {
    const QStringList files = selectedFiles();
    std::vector<std::wstring> out;
    out.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files) out.push_back(PathFromQ(file));
    return out;
}

QStringList CFileDlgPro::NameFilters(const std::wstring& filter) {
    QStringList out;
    for (const auto& f : playlist_filters::ToQtNameFilters(filter)) out << tvx_ui::ToQ(f);
    return out;
}
