#include "skin/skin_slider.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include "events/event_names.h"
#include "skin/mem_dc.h"

CSkinSlider::CSkinSlider() = default;

bool CSkinSlider::Create(QWidget* parent, bool horizontal, int x, int y, int width, int height, CMemDC2* trackImage,
                         int thumbWidth, int thumbHeight, CMemDC2* thumbImage) {
    horizontal_ = horizontal;
    thumbWidth_ = thumbWidth;
    thumbHeight_ = thumbHeight;
    thumbImage_ = thumbImage;
    // Each press sets the grab point again; until the first one, hovering reads the value under
    // the thumb's centre as a press would.
    grabX_ = thumbWidth / 2;
    grabY_ = thumbHeight / 2;
    setFocusPolicy(Qt::TabFocus);
    if (!CSkinCtrl::Create(parent, x, y, width, height, trackImage, 0, 0, 0, 0)) return false;
    SubscribeHandler(*this, event_names::kMouseDragging, &CSkinSlider::OnSelfDragging);
    SubscribeHandler(*this, event_names::kMouseMove, &CSkinSlider::OnSelfMouseMove);
    return true;
}

void CSkinSlider::SetThumb(int width, int height, CMemDC2* image) {
    thumbWidth_ = width;
    thumbHeight_ = height;
    thumbImage_ = image;
    grabX_ = width / 2;
    grabY_ = height / 2;
    SetPosition(position_);
}

int CSkinSlider::TrackLength() const {
    const int length = horizontal_ ? width() - thumbWidth_ : height() - thumbHeight_;
    return std::max(length, 0);
}

double CSkinSlider::Scale() const {
    if (maximum_ == 0) return 0.0;
    return static_cast<double>(TrackLength()) / maximum_;
}

int CSkinSlider::PixelOf(int value) const {
    if (maximum_ == 0) return 0;
    return static_cast<int>(value * Scale() + 0.5);
}

int CSkinSlider::ValueOf(int pixel) const {
    const double s = Scale();
    // A zero scale (no range, or no track) has one value: 0.
    if (s <= 0.0) return 0;
    return static_cast<int>(pixel / s + 0.5);
}

void CSkinSlider::SetPosition(int value) {
    const bool changed = value != position_;
    position_ = value;
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
    if (horizontal_)
        thumbX_ = PixelOf(value);
    else
        thumbY_ = PixelOf(value);
}

int CSkinSlider::ThumbPixelFor(QPoint point) const {
    const double s = Scale();
    // Without a range (or without a track) there is one place for the thumb: 0.
    if (s <= 0.0) return 0;
    double p = 0.0;
    if (horizontal_) {
        p = point.x() - grabX_;
        // Whole units only: the thumb never rests between two values.
        p = std::trunc(std::trunc(p / s) * s);
    } else {
        p = point.y() - grabY_;
        p = std::trunc((p / s) * s);
    }
    const int length = TrackLength();
    return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(length)));
}

void CSkinSlider::MoveThumbTo(QPoint point) {
    const int p = ThumbPixelFor(point);
    int& along = horizontal_ ? thumbX_ : thumbY_;
    if (p != along) {
        along = p;
        Notify(event_names::kSliderPosChanged, ValueOf(p), TrackLength());
    }
    update();
}

void CSkinSlider::ChangeByUser(int value) {
    if (!isEnabled()) return;
    value = std::clamp(value, 0, std::max(maximum_, 0));
    if (value != position_) Notify(event_names::kSliderPosChanged, value, TrackLength());
}

int CSkinSlider::SingleStep() const { return std::max(1, maximum_ / 100); }

int CSkinSlider::PageStep() const { return std::max(1, maximum_ / 10); }

void CSkinSlider::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        event->ignore();
        return;
    }
    const bool hadFocus = hasFocus();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: ChangeByUser(position_ - SingleStep()); break;
        case Qt::Key_Right:
        case Qt::Key_Up: ChangeByUser(position_ + SingleStep()); break;
        case Qt::Key_PageDown: ChangeByUser(position_ - PageStep()); break;
        case Qt::Key_PageUp: ChangeByUser(position_ + PageStep()); break;
        case Qt::Key_Home: ChangeByUser(0); break;
        case Qt::Key_End: ChangeByUser(maximum_); break;
        default: event->ignore(); return;
    }
    // The owner may hand the focus to the window as it does for a click; the keyboard user stays.
    if (hadFocus && !hasFocus() && isVisible()) setFocus(Qt::OtherFocusReason);
}

void CSkinSlider::OnLeftDown(QPoint point) {
    CSkinCtrl::OnLeftDown(point);
    if (!rect().contains(point)) return;
    grabX_ = thumbWidth_ / 2;
    grabY_ = thumbHeight_ / 2;
    MoveThumbTo(point);
    pressPoint_ = point;
}

void CSkinSlider::OnSelfDragging(ISubject*, EventArg x, EventArg y) {
    const QPoint point(static_cast<int>(x), static_cast<int>(y));
    if (horizontal_ && std::abs(point.x() - pressPoint_.x()) < 3) return;
    MoveThumbTo(point);
}

void CSkinSlider::OnSelfMouseMove(ISubject*, EventArg x, EventArg y) {
    const int p = ThumbPixelFor(QPoint(static_cast<int>(x), static_cast<int>(y)));
    Notify(event_names::kSliderPosHovered, ValueOf(p), TrackLength());
}

void CSkinSlider::resizeEvent(QResizeEvent*) {
    // The scale follows the track length: keep the thumb on the stored value.
    SetPosition(position_);
}

void CSkinSlider::Paint(QPainter& painter) {
    CMemDC2* track = GetImage();
    if (track && thumbWidth_ > 0 && thumbHeight_ > 0) {
        // Only the part inside the parent can be seen: a skin may give a slider any size, and a
        // tiny tile over a huge slider must not cost millions of copies per paint.
        const QWidget* parent = parentWidget();
        const int seenWidth = parent ? std::min(width(), parent->width() - x()) : width();
        const int seenHeight = parent ? std::min(height(), parent->height() - y()) : height();
        if (horizontal_) {
            for (int x = 0; x <= seenWidth; x += thumbWidth_)
                track->CopyTo(painter, x, 0, 0, 0, thumbWidth_, thumbHeight_);
        } else {
            for (int y = 0; y <= seenHeight; y += thumbHeight_)
                track->CopyTo(painter, 0, y, 0, 0, thumbWidth_, thumbHeight_);
        }
    }
    if (horizontal_ && !marks_.empty() && maximum_ > 0) {
        // Light with a dark edge, so a mark shows on light and dark tracks alike.
        for (int value : marks_) {
            if (value <= 0 || value > maximum_) continue;
            const int x = MarkPixel(value);
            painter.fillRect(x - 1, 0, 3, height(), QColor(0, 0, 0, 160));
            painter.fillRect(x, 0, 1, height(), QColor(255, 255, 255, 230));
        }
    }
    if (thumbImage_) thumbImage_->CopyTo(painter, thumbX_, thumbY_, 0, 0, thumbWidth_, thumbHeight_);
}

int CSkinSlider::MarkPixel(int value) const { return PixelOf(value) + (horizontal_ ? thumbWidth_ : thumbHeight_) / 2; }
std::wstring CSkinSlider::TooltipText() const {
    const std::wstring label = CSkinCtrl::TooltipText();
    if (!percentInTooltip_) return label;
    const int percent = maximum_ > 0 ? (position_ * 100 + maximum_ / 2) / maximum_ : 0;
    return (label.empty() ? std::wstring() : label + L": ") + std::to_wstring(percent) + L"%";
}
