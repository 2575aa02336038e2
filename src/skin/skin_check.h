#pragma once
// CSkinCheck: a two-state button (kind "Check"): the mute button and the sizer's toggle box.
// Unchecked it draws as a CSkinButton; checked it draws one of its checked pieces over that:
// the checked alternate piece in visual state 3, the pressed one in 2, the hover one in 1, else
// the normal one. The player uses pieces 0-3 and 4-7; the sizer box 0, 1, 2, 0 and 3, 4, 5, 3.
//
// The owner drives the checked flag from its model (SetCheck, then update()). A click does not
// change the flag by itself: only a release that finds the control in the hover state (a press
// that began elsewhere) inverts it.
//
// Ownership and threads: as CSkinCtrl.
#include "skin/skin_button.h"

class CSkinCheck : public CSkinButton {
public:
    CSkinCheck() = default;

    bool Create(QWidget* parent, int x, int y, int width, int height, CMemDC2* image, int normalIndex, int hoverIndex,
                int pressedIndex, int alternateIndex, int checkedNormalIndex, int checkedHoverIndex,
                int checkedPressedIndex, int checkedAlternateIndex);

    std::wstring GetTypeName() const override { return L"Check"; }
    void Paint(QPainter& painter) override;

    // Stores the flag; the caller repaints.
    void SetCheck(bool checked);
    bool IsChecked() const { return checked_; }

protected:
    void OnLeftUp(QPoint point) override;

private:
    bool checked_ = false;
    int checkedNormal_ = 4;
    int checkedHover_ = 5;
    int checkedPressed_ = 6;
    int checkedAlternate_ = 7;
};
