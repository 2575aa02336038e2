/*
 * Adds a checked flag to the button and draws a checked piece over the unchecked picture while it
 * is set.
 */
#include "skin/skin_check.h"

#include <QAccessible>

#include <QPainter>

bool CSkinCheck::Create(QWidget* parent, int x, int y, int width, int height, CMemDC2* image, int normalIndex,
                        int hoverIndex, int pressedIndex, int alternateIndex, int checkedNormalIndex,
                        int checkedHoverIndex, int checkedPressedIndex, int checkedAlternateIndex) {
    checkedNormal_ = checkedNormalIndex;
    checkedHover_ = checkedHoverIndex;
    checkedPressed_ = checkedPressedIndex;
    checkedAlternate_ = checkedAlternateIndex;
    return CSkinButton::Create(parent, x, y, width, height, image, normalIndex, hoverIndex, pressedIndex,
                               alternateIndex);
}

void CSkinCheck::Paint(QPainter& painter) {
    CSkinButton::Paint(painter);
    if (!checked_) return;
    const int state = GetVisualState();
    const int index = state == 3   ? checkedAlternate_
                      : state == 2 ? checkedPressed_
                      : state == 1 ? checkedHover_
                                   : checkedNormal_;
    CopyPiece(painter, PieceAt(index));
}

void CSkinCheck::SetCheck(bool checked) {
    // An unchanged flag returns early, so repeated calls from the owner announce nothing to screen
    // readers.
    if (checked == checked_) return;
    checked_ = checked;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // This marks which state changed, not its new value; the value is read through IsChecked.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void CSkinCheck::OnLeftUp(QPoint point) {
    // This test must precede the base call: the base enters state 1 on a release inside, so
    // testing afterwards would invert the flag on ordinary clicks too.
    if (GetVisualState() == 1) checked_ = !checked_;
    CSkinButton::OnLeftUp(point);
}
