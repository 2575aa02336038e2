/*
 * Builds a fixed-size box with the product name and version, an optional change-log link and an OK
 * button. The constructor creates the widgets, then OnInitDialog writes one text into both label
 * and caption. The version kept in version_ serves that text and, later, the page opened by the
 * link.
 */
#include "ui/dlg_about.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/translation.h"
#include "app/tvx_names.h"
#include "ui/dialog_support.h"
#include "ui/web_links.h"

using tvx_ui::ToQ;

CDlgAbout::CDlgAbout(QWidget* parent) : CDlgAbout(parent, tvx::GetVersionString()) {}

// Taking the version as an argument lets a caller show a text other than the program's own.
CDlgAbout::CDlgAbout(QWidget* parent, std::wstring version) : QDialog(parent), version_(std::move(version)) {
    // A caption without the close box (the template's caption bar has no system menu).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* icon = tvx_ui::MakeIconLabel(this);

    text_ = tvx_ui::MakeTextLabel(this);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* right = new QVBoxLayout;
    right->addWidget(text_);
    // Without a web site link_ stays null, so callers of ChangeLogLink must check it.
    if (tvx_ui::WebLinkAvailable()) {
        link_ = tvx_ui::MakeLinkLabel(this, QCoreApplication::translate("CDlgAbout", "ChangeLog"),
                                      [this] { OnLinkClicked(); });
        right->addWidget(link_);
    }
    right->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(16);
    top->addLayout(right, 1);

    auto* ok = tvx_ui::MakeAcceptButton(this, QCoreApplication::translate("Dialogs", "OK"), 200);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Ties the dialog to its size hint, so it follows its contents and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Runs last because it writes to text_, which must exist by then.
    OnInitDialog();
}

std::wstring CDlgAbout::AboutText(const std::wstring& version) {
    return std::wstring(tvx::ProductName()) + L" " + version;
}

void CDlgAbout::OnInitDialog() {
    const QString text = ToQ(AboutText(version_));
    text_->setText(text);
    setWindowTitle(text);
    text_->setMinimumWidth(220);
}

void CDlgAbout::OnLinkClicked() { tvx_ui::OpenWebPage(tvx_ui::WebPage::ChangeLog, version_); }

void ShowAboutDialog(QWidget* parent) {
    CDlgAbout dlg(parent);
    dlg.exec();
}
