#include "skin/skin_screen.h"

#include <QMouseEvent>
#include <QPainter>

#include "events/event_names.h"

bool CSkinScreen::Create(QWidget* parent, int x, int y, int width, int height) {
    return CSkinCtrl::Create(parent, x, y, width, height, nullptr, 0, 0, 0, 0);
}

void CSkinScreen::Paint(QPainter& painter) { painter.fillRect(rect(), Qt::black); }

void CSkinScreen::SetSizeHandler(std::function<void(int, int)> handler) {
    sizeHandler_ = std::move(handler);
    if (sizeHandler_ && IsCreated()) sizeHandler_(width(), height());
}

void CSkinScreen::resizeEvent(QResizeEvent*) {
    if (sizeHandler_) sizeHandler_(width(), height());
}

namespace {
EventArg X(const QMouseEvent* e) { return static_cast<EventArg>(e->position().toPoint().x()); }
EventArg Y(const QMouseEvent* e) { return static_cast<EventArg>(e->position().toPoint().y()); }
}  // namespace

void CSkinScreen::mousePressEvent(QMouseEvent* event) {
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
