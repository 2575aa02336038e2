#pragma once
// CSkinButton: a push button drawn from a horizontal strip of equal pieces (kind "Button").
// Piece k of the strip is the rectangle (k * width, 0, width, height), width and height being the
// control's current ones. The player's buttons use pieces 0 normal, 1 hover, 2 pressed and 3 as
// the alternate piece (never shown).
//
// Usage: Create(parent, x, y, w, h, image, 0, 1, 2, 3), then observe "LeftClicked" (CSkinCtrl).
// Ownership and threads: as CSkinCtrl (a member of its window; user-interface thread only).
#include "skin/skin_ctrl.h"

class CSkinButton : public CSkinCtrl {
public:
    CSkinButton() = default;

    // The base Create with the normal, hover and alternate pieces at index * width and the pressed
    // piece drawn over the control while it is pressed.
    bool Create(QWidget* parent, int x, int y, int width, int height, CMemDC2* image, int normalIndex, int hoverIndex,
                int pressedIndex, int alternateIndex);

    std::wstring GetTypeName() const override { return L"Button"; }
    void Paint(QPainter& painter) override;

protected:
    QPoint PieceFor(int visualState) const override;
    // Source position of piece `index` at the control's current width.
    QPoint PieceAt(int index) const;

private:
    int normalIndex_ = 0;
    int hoverIndex_ = 1;
    int pressedIndex_ = 2;
    int alternateIndex_ = 3;
};
