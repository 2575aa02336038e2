#pragma once
// CPSheetOption: the options sheet ("Option"): one tab, "Subtitle" (CPPageSubtitle), with OK and
// Cancel at the right end of the button row (no Apply, no Help). OK hands over to the page's OK
// (store, save, reload the subtitle style) and closes; Cancel closes without storing anything.
// The page reads the settings (and the font list) each time the sheet opens.
//
// Ownership: modal, on the stack of the command handler; owns its page.
// Threads: user-interface thread only.
#include <QDialog>

class QDialogButtonBox;
class QTabWidget;
class CPPageSubtitle;

class CPSheetOption : public QDialog {
public:
    explicit CPSheetOption(QWidget* parent = nullptr);

    CPPageSubtitle* SubtitlePage() const { return page_; }
    QTabWidget* Tabs() const { return tabs_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

    void accept() override;

private:
    QTabWidget* tabs_ = nullptr;
    CPPageSubtitle* page_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// The options command's entry point: shows the sheet modally over `parent` (the main window) with
// its first page selected. IDOK after OK (settings stored, saved and applied), IDCANCEL otherwise.
int ShowOptionSheet(QWidget* parent);
