#pragma once
// CSkinButton: a push button drawn from a horizontal strip of equal pieces (kind "Button").
// Piece k of the strip is the rectangle (k * width, 0, width, height), width and height being the
// control's current ones. The player's buttons use pieces 0 normal, 1 hover, 2 pressed and 3 as
// the alternate piece (never shown).
//
// Looks: a strip may hold several looks of one button after each other, three pieces each (normal,
// hover, pressed), so look n starts at piece 3n: the loop-mode button shows the current mode this
// way (five looks, 15 pieces). SetLook picks one; a strip too short to hold it (every three-piece
// strip) shows look 0, so older skins keep their single look.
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

    static constexpr int kPiecesPerLook = 3;
    // Stores the look (negative counts as 0); the caller repaints.
    void SetLook(int look) { look_ = look < 0 ? 0 : look; }
    int GetLook() const { return look_; }
    // The look drawn: the one set when the strip holds its pieces at the control's width, else 0.
    int ShownLook() const;

protected:
    QPoint PieceFor(int visualState) const override;
    // Source position of piece `index` at the control's current width.
    QPoint PieceAt(int index) const;

private:
    int normalIndex_ = 0;
    int hoverIndex_ = 1;
    int pressedIndex_ = 2;
    int alternateIndex_ = 3;
    int look_ = 0;
};
