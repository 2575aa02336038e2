#pragma once
// CDlgUpgrading: the update notice. The update check shows it once a newer, verified installer has
// been downloaded; the user answers "Install" (IDOK) or closes it (IDCANCEL: the close box or
// Escape). It shows the application's icon, "<abbreviation> new revision availabled!" with the
// installer's file name, and a "What's New" link to the change-log page of this version.
// It opens 100 pixels from the right and bottom edges of the primary screen, raised above other
// windows, without an owner window (it touches no other window of the player).
//
// Ownership: modal, on the stack of the code that shows it.
// Threads: user-interface thread only. The update check runs on a worker thread and must hand the
// showing over to the user-interface thread (a queued call that waits for the answer); a QWidget
// cannot live on another thread.
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <string>

class QLabel;
class QPushButton;
class QRect;

class CDlgUpgrading : public QDialog {
public:
    // `version` defaults to the program's version text.
    CDlgUpgrading();
    explicit CDlgUpgrading(std::wstring version);

    // The installer's file name (set before the dialog is shown).
    void SetInstallerFileName(const std::wstring& name) { installer_ = name; }
    const std::wstring& InstallerFileName() const { return installer_; }

    // Shows the notice modally: IDOK when the user pressed "Install", IDCANCEL otherwise.
    int DoModal();

    // "%s %s" of the product name and the version text.
    static std::wstring Caption(const std::wstring& version);
    // "%s new revision availabled!\n\n%s" of the abbreviation and the installer's file name.
    static std::wstring NoticeText(const std::wstring& installerFileName);
    // Top-left corner for a dialog of `clientSize` on a screen with `screen` geometry: 100 pixels
    // from its right and bottom edges.
    static QPoint Placement(const QRect& screen, const QSize& clientSize);

    QLabel* TextLabel() const { return text_; }
    QLabel* WhatsNewLink() const { return link_; }  // null when the deployment has no web site
    QPushButton* InstallButton() const { return install_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnLinkClicked();

    std::wstring version_;
    std::wstring installer_;
    QLabel* text_ = nullptr;
    QLabel* link_ = nullptr;
    QPushButton* install_ = nullptr;
    bool placed_ = false;
};

// The update check's entry point (call on the user-interface thread): shows the notice for the
// installer file name and returns IDOK or IDCANCEL.
int ShowUpgradingDialog(const std::wstring& installerFileName);
