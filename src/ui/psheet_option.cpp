#include "ui/psheet_option.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/dialog_support.h"
#include "ui/ppage_playback.h"
#include "ui/ppage_subtitle.h"

CPSheetOption::CPSheetOption(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Option");
    tabs_ = new QTabWidget(this);
    page_ = new CPPageSubtitle(tabs_);
    tabs_->addTab(page_, "Subtitle");
    playback_ = new CPPagePlayback(tabs_);
    tabs_->addTab(playback_, "Playback");
    tabs_->setCurrentIndex(0);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText("OK");
    buttons_->button(QDialogButtonBox::Cancel)->setText("Cancel");
    connect(buttons_, &QDialogButtonBox::accepted, this, &CPSheetOption::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons_);

    page_->OnInitDialog();
    playback_->OnInitDialog();
}

void CPSheetOption::accept() {
    playback_->OnOK();
    page_->OnOK();
    QDialog::accept();
}

int ShowOptionSheet(QWidget* parent) {
    CPSheetOption sheet(parent);
    return sheet.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
