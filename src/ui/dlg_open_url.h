#pragma once
// COpenUrlDialog: "Open URL": one text box for an http or https address (an HLS .m3u8 included),
// with OK and Cancel. OK is offered only while the text (spaces around it ignored) is such an
// address; the box starts with the clipboard's text when that is one.
//
// Ownership: modal, on the stack of the command handler. Threads: user-interface thread only.
#include <QDialog>
#include <string>

class QDialogButtonBox;
class QLineEdit;

class COpenUrlDialog : public QDialog {
public:
    explicit COpenUrlDialog(QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit_; }
    QDialogButtonBox* Buttons() const { return buttons_; }
    // The address typed, without the spaces around it.
    std::wstring Url() const;

private:
    void UpdateOk();

    QLineEdit* edit_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// The command's entry point: shows the box modally over `parent`; true with `url` after OK.
bool ShowOpenUrlDialog(QWidget* parent, std::wstring& url);
