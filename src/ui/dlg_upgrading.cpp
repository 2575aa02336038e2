/*
 * Builds and runs the notice that offers a downloaded installer, and turns the user's answer into
 * IDOK or IDCANCEL. The constructor only lays out the widgets; DoModal fills in the caption and
 * text, then runs the event loop, whose first show places the window. The installer's name must
 * therefore be set before DoModal.
 */
#include "ui/dlg_upgrading.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>

#include "app/translation.h"
#include "app/tvx_names.h"
#include "ui/dialog_support.h"
#include "ui/web_links.h"

using tvx_ui::ToQ;

CDlgUpgrading::CDlgUpgrading() : CDlgUpgrading(tvx::GetVersionString()) {}

CDlgUpgrading::CDlgUpgrading(std::wstring version) : QDialog(nullptr), version_(std::move(version)) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* icon = tvx_ui::MakeIconLabel(this);

    text_ = tvx_ui::MakeTextLabel(this);
    text_->setWordWrap(true);
    text_->setMinimumWidth(260);

    auto* right = new QVBoxLayout;
    right->addWidget(text_);
    // Without a web site link_ stays null, so code using WhatsNewLink() must check it.
    if (tvx_ui::WebLinkAvailable()) {
        link_ = tvx_ui::MakeLinkLabel(this, QCoreApplication::translate("CDlgUpgrading", "What's New"),
                                      [this] { OnLinkClicked(); });
        right->addWidget(link_);
    }

    install_ = tvx_ui::MakeAcceptButton(this, QCoreApplication::translate("CDlgUpgrading", "Install"), 180);
    right->addSpacing(8);
    right->addWidget(install_, 0, Qt::AlignLeft);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addSpacing(12);
    layout->addLayout(right, 1);
    // The dialog follows its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::wstring CDlgUpgrading::Caption(const std::wstring& version) {
    return std::wstring(tvx::ProductName()) + L" " + version;
}

std::wstring CDlgUpgrading::NoticeText(const std::wstring& installerFileName) {
    return TvxFormat(TvxTr("CDlgUpgrading", "%1 new revision availabled!"), {tvx::Abbreviation()}) + L"\n\n" +
           installerFileName;
}

// The screen's origin is added, so a screen not starting at 0,0 works too. For a 1920 x 1080
// screen at 0,0 and a 400 x 150 dialog the corner is (1420, 830).
QPoint CDlgUpgrading::Placement(const QRect& screen, const QSize& clientSize) {
    return QPoint(screen.x() + screen.width() - clientSize.width() - 100,
                  screen.y() + screen.height() - clientSize.height() - 100);
}

// Runs from DoModal rather than the constructor because installer_ is still empty during
// construction.
void CDlgUpgrading::OnInitDialog() {
    setWindowTitle(ToQ(Caption(version_)));
    text_->setText(ToQ(NoticeText(installer_)));
}

void CDlgUpgrading::showEvent(QShowEvent* event) {
    // Only the first show places the window; a later one keeps the position it has.
    if (!placed_) {
        placed_ = true;
        // The layout has fixed the size by now; place without resizing. (A Wayland compositor
        // places windows itself and ignores this.)
        adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) move(Placement(screen->geometry(), size()));
    }
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

int CDlgUpgrading::DoModal() {
    OnInitDialog();
    // Any result other than Accepted counts as a refusal.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgUpgrading::OnLinkClicked() { tvx_ui::OpenWebPage(tvx_ui::WebPage::ChangeLogFromUpdate, version_); }

int ShowUpgradingDialog(const std::wstring& installerFileName) {
    CDlgUpgrading dlg;
    dlg.SetInstallerFileName(installerFileName);
    return dlg.DoModal();
}
