/*
 * Asks for a network address in a modal box and gives the typed text back to the caller. The
 * clipboard may prefill the edit, every later edit passes through UpdateOk, and Url() is the one
 * trimmed reading of the text that both the check and the result use.
 */
#include "ui/dlg_open_url.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/file_path.h"
#include "app/network_url.h"
#include "app/translation.h"

COpenUrlDialog::COpenUrlDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QCoreApplication::translate("COpenUrlDialog", "Open URL"));
    auto* label = new QLabel(QCoreApplication::translate("COpenUrlDialog", "&Address (http or https):"), this);
    edit_ = new QLineEdit(this);
    edit_->setMinimumWidth(420);
    edit_->setPlaceholderText("https://");
    label->setBuddy(edit_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("Dialogs", "OK"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("Dialogs", "Cancel"));
    // Enter opens the address from wherever the focus is (while OK is enabled); Escape cancels.
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edit_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(buttons_);

    // Trimming first lets an address copied with a trailing line break still qualify; other
    // clipboard text leaves the edit empty.
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QString text = clipboard->text().trimmed();
        if (IsNetworkUrl(text.toStdWString())) edit_->setText(text);
    }
    edit_->selectAll();
    // Needed even though textChanged is connected: an edit left empty emits no signal, and OK
    // would stay enabled.
    UpdateOk();
}

std::wstring COpenUrlDialog::Url() const { return edit_->text().trimmed().toStdWString(); }

void COpenUrlDialog::UpdateOk() {
    const std::wstring url = Url();
    // One line: a line break or a control character in an address is never meant.
    bool plain = true;
    // Url() trims only the ends, so this catches what sits inside, such as a tab (0x09) between
    // two characters.
    for (wchar_t c : url)
        if (c < 0x20 || c == 0x7f) plain = false;
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(plain && IsNetworkUrl(url));
}

bool ShowOpenUrlDialog(QWidget* parent, std::wstring& url) {
    COpenUrlDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Reached only after OK, so a cancelled box leaves the caller's string untouched.
    url = dialog.Url();
    return IsNetworkUrl(url);
}
