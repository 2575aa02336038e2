#pragma once
// CPPagePlayback: the "Playback" page of the options sheet. One check box, "Resume playback where
// it was left", shows settings::resume_playback (an absent key counts as on). OK stores the key
// only when the user changed the choice, so a settings file written by default stays byte for
// byte as it was; the sheet saves the settings after its pages have stored.
//
// Ownership: a child of the sheet's tab widget. Threads: user-interface thread only.
#include <QWidget>

class QCheckBox;

class CPPagePlayback : public QWidget {
public:
    explicit CPPagePlayback(QWidget* parent = nullptr);

    // Reads the setting into the check box.
    void OnInitDialog();
    // Stores the choice when it differs from what the page showed.
    void OnOK();

    QCheckBox* Resume() const { return resume_; }

private:
    QCheckBox* resume_ = nullptr;
    bool shown_ = true;  // the choice the page was opened with
};
