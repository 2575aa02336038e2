/*
 * Shows the resume setting as a check box and writes it back on OK only if it changed, leaving the
 * saving to others.
 */
#include "ui/ppage_playback.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "app/translation.h"

CPPagePlayback::CPPagePlayback(QWidget* parent) : QWidget(parent) {
    resume_ = new QCheckBox(QCoreApplication::translate("CPPagePlayback", "&Resume playback where it was left"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(resume_);
    layout->addStretch(1);
}

void CPPagePlayback::OnInitDialog() {
    // Only the exact text "0" clears the box; other values show as on.
    shown_ = GetAppIni().GetString(settings_keys::kResumePlayback) != L"0";
    resume_->setChecked(shown_);
}

void CPPagePlayback::OnOK() {
    const bool on = resume_->isChecked();
    if (on == shown_) return;
    GetAppIni().SetInt(settings_keys::kResumePlayback, on ? 1 : 0);
    // Keeps a second OK from storing the same choice again.
    shown_ = on;
}
