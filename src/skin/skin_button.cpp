#include "skin/skin_button.h"

#include <cstdlib>

#include <QPainter>

#include "skin/mem_dc.h"

bool CSkinButton::Create(QWidget* parent, int x, int y, int width, int height, CMemDC2* image, int normalIndex,
                         int hoverIndex, int pressedIndex, int alternateIndex) {
    normalIndex_ = normalIndex;
    hoverIndex_ = hoverIndex;
    pressedIndex_ = pressedIndex;
    alternateIndex_ = alternateIndex;
    const int w = std::abs(width);
    // Tab reaches a button, a click does not take the focus from the window.
    setFocusPolicy(Qt::TabFocus);
    return CSkinCtrl::Create(parent, x, y, width, height, image, normalIndex * w, 0, hoverIndex * w, 0,
                             alternateIndex * w, 0);
}

int CSkinButton::ShownLook() const {
    const CMemDC2* image = GetImage();
    if (look_ == 0 || !image || width() <= 0) return 0;
    return image->Width() >= (look_ + 1) * kPiecesPerLook * width() ? look_ : 0;
}

QPoint CSkinButton::PieceAt(int index) const { return QPoint((index + ShownLook() * kPiecesPerLook) * width(), 0); }

QPoint CSkinButton::PieceFor(int visualState) const {
    // The strip follows the control's current width, which a skin may have changed since Create.
    if (visualState == 3) return PieceAt(alternateIndex_);
    if (visualState == 1) return PieceAt(hoverIndex_);
    return PieceAt(normalIndex_);
}

void CSkinButton::Paint(QPainter& painter) {
    CSkinCtrl::Paint(painter);
    if (GetVisualState() == 2 && pressedIndex_ >= 0) CopyPiece(painter, PieceAt(pressedIndex_));
}
