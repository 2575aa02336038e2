#include "ui/button_color.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

CButtonColor::CButtonColor(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setMinimumSize(48, 24);
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

void CButtonColor::SetColor(COLORREF color) {
    color_ = color;
    update();
}

QColor CButtonColor::ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF CButtonColor::FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

void CButtonColor::OnClicked() {
    // The colour dialog is parented to the button's window so that it opens over the options sheet
    // and stays modal to it (a dialog without owner can fall behind the sheet on some desktops).
    const QColor chosen = QColorDialog::getColor(ToQColor(color_), window());
    if (!chosen.isValid()) return;  // cancelled: the button keeps its colour
    SetColor(FromQColor(chosen));
}

void CButtonColor::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    painter.save();
    painter.fillRect(rect().adjusted(3, 3, -3, -3), ToQColor(color_));
    painter.restore();
}
