#pragma once
// CPPageSubtitle: the "Subtitle" page of the options sheet: the subtitle font face, the four
// subtitle colours (primary text, secondary text, outline, shadow), the font size step and the
// border step, and "Apply my style to styled subtitles too" (kept beside the settings file, in the
// subtitle module's state file: the settings file's keys are fixed).
//   Opening (OnInitDialog): every control shows the stored setting; a stored size or border value
//   that is not offered leaves that combo without a selection.
//   OK (OnOK): the seven values are stored, the styled-subtitles choice saved, (a combo without selection stores 0), the settings are
//   saved, and the subtitle module reloads its fonts and style, so the playing video's subtitles
//   use the new style from its next picture on.
//   Cancel: nothing is stored; colours picked in the buttons are dropped with the page.
//
// Ownership: owned by the options sheet (a child widget of its tab).
// Threads: user-interface thread only (it writes the settings store, which the subtitle module
// reads only on this thread; the reload takes the subtitle module's lock).
#include <QWidget>

class QCheckBox;
class QComboBox;
class CButtonColor;
class CComboBoxFont;

class CPPageSubtitle : public QWidget {
public:
    explicit CPPageSubtitle(QWidget* parent = nullptr);

    void OnInitDialog();
    void OnOK();

    // The items of the two plain combos: text and the setting value they store.
    struct Choice {
        const char* text;
        int value;
    };
    static const Choice kFontSizes[3];
    static const Choice kBorders[4];

    // Controls, in the order of the settings they show (for the sheet's tests and screenshots).
    CButtonColor* PrimaryText() const { return colors_[0]; }
    CButtonColor* SecondaryText() const { return colors_[1]; }
    CButtonColor* Outline() const { return colors_[2]; }
    CButtonColor* Shadow() const { return colors_[3]; }
    CComboBoxFont* FontFace() const { return face_; }
    QComboBox* FontSize() const { return size_; }
    QComboBox* Border() const { return border_; }
    QCheckBox* ApplyToStyled() const { return applyToStyled_; }

    // The settings keys of the four colour buttons, in button order.
    static const wchar_t* const kColorKeys[4];

private:
    CButtonColor* colors_[4] = {};
    CComboBoxFont* face_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* border_ = nullptr;
    QCheckBox* applyToStyled_ = nullptr;
};
