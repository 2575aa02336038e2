/*
 * Paints a black area, optionally with a fitted cover or an icon and caption on it, and forwards
 * size changes and mouse buttons to its owner. ShowArtwork stores the pictures and prepares a
 * scaled pixmap, which Paint only copies; a resize prepares it again. CoverRect supplies both the
 * scaling size and the drawing position, so the two agree.
 */
#include "skin/skin_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "events/event_names.h"

bool CSkinScreen::Create(QWidget* parent, int x, int y, int width, int height) {
    return CSkinCtrl::Create(parent, x, y, width, height, nullptr, 0, 0, 0, 0);
}

void CSkinScreen::Paint(QPainter& painter) {
    painter.fillRect(rect(), Qt::black);
    if (!artwork_) return;
    // Null here means there is no cover or no area to fit it in; both fall through to the
    // placeholder.
    if (!scaledCover_.isNull()) {
        painter.drawPixmap(CoverRect().topLeft(), scaledCover_);
        return;
    }
    // The placeholder: the icon a little above the middle, the caption under it, both dimmed.
    const int side = std::max(16, std::min({96, width() / 3, height() / 3}));
    // In a 640 x 480 control the side is 96, the icon starts at (272, 168) and the caption at y
    // 273.
    const QRect iconRect(QPoint((width() - side) / 2, height() / 2 - side + side / 4), QSize(side, side));
    painter.setOpacity(0.55);
    if (!icon_.isNull()) painter.drawImage(iconRect, icon_);
    painter.setOpacity(1.0);
    painter.setPen(QColor(150, 150, 150));
    const QRect textRect(8, iconRect.bottom() + 10, std::max(0, width() - 16),
                         std::max(0, height() - iconRect.bottom() - 12));
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption_);
}

QRect CSkinScreen::CoverRect() const {
    if (!artwork_ || cover_.isNull() || width() <= 0 || height() <= 0) return QRect();
    // A 400 x 400 cover in a 640 x 360 control becomes 360 x 360, placed at x 140 and y 0.
    const QSize fitted = cover_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void CSkinScreen::ShowArtwork(const QImage& cover, const QImage& icon, const QString& caption) {
    artwork_ = true;
    cover_ = cover;
    icon_ = icon;
    caption_ = caption;
    // Must follow the assignments above, because CoverRect reads artwork_ and cover_.
    ScaleArtwork();
    update();
}

void CSkinScreen::HideArtwork() {
    if (!artwork_) return;
    artwork_ = false;
    cover_ = QImage();
    icon_ = QImage();
    caption_.clear();
    scaledCover_ = QPixmap();
    update();
}

void CSkinScreen::ScaleArtwork() {
    const QRect target = CoverRect();
    // The target already has the cover's proportions, so ignoring the aspect here just hits its
    // exact size. An empty target clears the pixmap of an earlier cover.
    scaledCover_ =
        target.isEmpty()
            ? QPixmap()
            : QPixmap::fromImage(cover_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void CSkinScreen::SetSizeHandler(std::function<void(int, int)> handler) {
    sizeHandler_ = std::move(handler);
    // Without this call, a handler set after creation would not learn the current size until the
    // next resize.
    if (sizeHandler_ && IsCreated()) sizeHandler_(width(), height());
}

void CSkinScreen::resizeEvent(QResizeEvent*) {
    // Rescaled before the handler runs, so the handler finds the pixmap matching the new size.
    if (artwork_) ScaleArtwork();
    if (sizeHandler_) sizeHandler_(width(), height());
}

namespace {
EventArg X(const QMouseEvent* e) { return static_cast<EventArg>(e->position().toPoint().x()); }
EventArg Y(const QMouseEvent* e) { return static_cast<EventArg>(e->position().toPoint().y()); }
}  // namespace

void CSkinScreen::mousePressEvent(QMouseEvent* event) {
    // The base runs first, so its own events precede the button event raised below.
    CSkinCtrl::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) Notify(event_names::kLButtonDown, X(event), Y(event));
    if (event->button() == Qt::RightButton) Notify(event_names::kRButtonDown, X(event), Y(event));
}

void CSkinScreen::mouseReleaseEvent(QMouseEvent* event) {
    CSkinCtrl::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) Notify(event_names::kLButtonUp, X(event), Y(event));
    if (event->button() == Qt::RightButton) Notify(event_names::kRButtonUp, X(event), Y(event));
}

void CSkinScreen::mouseDoubleClickEvent(QMouseEvent* event) {
    CSkinCtrl::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) Notify(event_names::kLButtonDblClk, X(event), Y(event));
}

void CSkinScreen::mouseMoveEvent(QMouseEvent* event) {
    // The base handling already raises "MouseMove" with the pointer's x and y: once is enough.
    CSkinCtrl::mouseMoveEvent(event);
}
