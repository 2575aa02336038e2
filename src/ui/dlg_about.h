#pragma once
// CDlgAbout: the about box (command 57664). Shows the application's icon, "<product> <version>"
// (also its caption), a "ChangeLog" link to the maker's change-log page of this version, and OK.
// The caption bar has no close box; Escape and OK close it.
//
// Ownership: modal, on the stack of the code that opens it; nothing of it outlives the call.
// Threads: user-interface thread only.
#include <QDialog>
#include <string>

class QLabel;

class CDlgAbout : public QDialog {
public:
    // `version` defaults to the program's version text (TVX.ini beside the program).
    explicit CDlgAbout(QWidget* parent = nullptr);
    CDlgAbout(QWidget* parent, std::wstring version);

    // "%s %s" of the product name and the version text (an empty version leaves the blank).
    static std::wstring AboutText(const std::wstring& version);

    QLabel* TextLabel() const { return text_; }
    // Null when the deployment has no web site.
    QLabel* ChangeLogLink() const { return link_; }

private:
    void OnInitDialog();
    void OnLinkClicked();

    std::wstring version_;
    QLabel* text_ = nullptr;
    QLabel* link_ = nullptr;
};

// The about command's entry point: shows the box modally over `parent` (may be null). Returns
// when it is closed.
void ShowAboutDialog(QWidget* parent);
