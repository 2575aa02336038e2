#pragma once
// CPSheetOption: the options sheet ("Option"): the tabs "Subtitle" (CPPageSubtitle, selected when
// the sheet opens) and "Playback" (CPPagePlayback: resume), with OK and Cancel at the right end
// of the button row (no Apply, no Help). OK lets the playback page store first, then hands over
// to the subtitle page's OK (store, save, reload the subtitle style), so one save writes both,
// and closes; Cancel closes without storing anything. The pages read the settings (and the font
// list) each time the sheet opens.
//
// Ownership: modal, on the stack of the command handler; owns its page.
// Threads: user-interface thread only.
#include <QDialog>

class QDialogButtonBox;
class QTabWidget;
class CPPageSubtitle;
class CPPagePlayback;

class CPSheetOption : public QDialog {
public:
    explicit CPSheetOption(QWidget* parent = nullptr);

    CPPageSubtitle* SubtitlePage() const { return page_; }
    CPPagePlayback* PlaybackPage() const { return playback_; }
    QTabWidget* Tabs() const { return tabs_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

    void accept() override;

private:
    QTabWidget* tabs_ = nullptr;
    CPPageSubtitle* page_ = nullptr;
    CPPagePlayback* playback_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// The options command's entry point: shows the sheet modally over `parent` (the main window) with
// its first page selected. IDOK after OK (settings stored, saved and applied), IDCANCEL otherwise.
int ShowOptionSheet(QWidget* parent);
