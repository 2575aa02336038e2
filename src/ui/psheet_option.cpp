/*
 * Puts the two option pages into a modal dialog and carries OK through to them. The constructor
 * builds the pages and then loads their settings, so a new sheet starts from the stored values. OK
 * runs each page's OnOK before closing; Cancel goes straight to QDialog::reject and reaches no
 * page.
 */
#include "ui/psheet_option.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/translation.h"
#include "ui/dialog_support.h"
#include "ui/ppage_playback.h"
#include "ui/ppage_subtitle.h"

CPSheetOption::CPSheetOption(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QCoreApplication::translate("CPSheetOption", "Option"));
    tabs_ = new QTabWidget(this);
    page_ = new CPPageSubtitle(tabs_);
    tabs_->addTab(page_, QCoreApplication::translate("CPSheetOption", "Subtitle"));
    playback_ = new CPPagePlayback(tabs_);
    tabs_->addTab(playback_, QCoreApplication::translate("CPSheetOption", "Playback"));
    tabs_->setCurrentIndex(0);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("Dialogs", "OK"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("Dialogs", "Cancel"));
    // Enter keeps the changes from wherever the focus is, Escape drops them.
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    // Goes to the override below, which stores the pages before the dialog closes.
    connect(buttons_, &QDialogButtonBox::accepted, this, &CPSheetOption::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons_);

    page_->OnInitDialog();
    playback_->OnInitDialog();
}

void CPSheetOption::accept() {
    // The order matters: the playback page only sets its key, and the subtitle page's OnOK does
    // the saving. Swapped, a changed resume choice would miss that save.
    playback_->OnOK();
    page_->OnOK();
    QDialog::accept();
}

int ShowOptionSheet(QWidget* parent) {
    CPSheetOption sheet(parent);
    // Closing the window by other means than OK also ends as IDCANCEL.
    return sheet.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
