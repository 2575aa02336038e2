/*
 * A vertical divider that the user drags sideways, with a clickable check box on it. A press shows
 * a marker line in the parent, moves shift that line, and the release hides it and reports the
 * chosen position; the divider does not move itself here. lineX_ and pressX_ carry the drag from
 * press to release, both relative to the divider's left edge. Clicks on the box flip its check and
 * are announced separately.
 */
#include "skin/skin_sizer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "events/event_names.h"
#include "skin/mem_dc.h"

namespace {
constexpr int kLineWidth = 10;
constexpr SkinColor kLineColor = SkinRgb(164, 164, 164);
constexpr int kDefaultBoxPieces = 6;

QColor ToQColor(SkinColor c) { return QColor(SkinRed(c), SkinGreen(c), SkinBlue(c)); }
}  // namespace

CSkinSizer::CSkinSizer() : background_(kDefaultBackgroundColor) {}

CSkinSizer::~CSkinSizer() = default;

bool CSkinSizer::Create(QWidget* parent, int x, int y, int width, int height, int minimumPosition, CMemDC2* boxImage,
                        int boxPieces) {
    if (!CSkinCtrl::Create(parent, x, y, width, height, nullptr, 0, 0, 0, 0)) return false;
    // Guards the division below against zero and negative counts.
    if (boxPieces < 1) boxPieces = kDefaultBoxPieces;
    const int boxWidth = boxImage ? boxImage->Width() / boxPieces : 0;
    const int boxHeight = boxImage ? boxImage->Height() : 0;
    // Only the size in this geometry matters to PlaceBox, which sets the position itself.
    box_.Create(this, 0, 100, boxWidth, boxHeight, boxImage, 0, 1, 2, 0, 3, 4, 5, 3);
    minimumPosition_ = minimumPosition;
    SubscribeHandler(box_, event_names::kLeftClicked, &CSkinSizer::OnBoxClicked);
    setCursor(Qt::SizeHorCursor);
    PlaceBox();
    return true;
}

void CSkinSizer::SetBox(CMemDC2* image, int pieces) {
    box_.SetImage(image);
    // An image that failed to load keeps the box's size (it then draws nothing).
    if (image && !image->IsEmpty()) {
        if (pieces < 1) pieces = kDefaultBoxPieces;
        box_.SetGeometry(0, 100, image->Width() / pieces, image->Height());
        PlaceBox();
    }
    box_.update();
}

void CSkinSizer::SetBackgroundColor(SkinColor color) {
    background_ = color;
    if (IsCreated()) update();
}

void CSkinSizer::SetBoxChecked(bool checked) {
    box_.SetCheck(checked);
    box_.update();
}

bool CSkinSizer::IsLineShown() const { return line_ && line_->isVisible(); }

void CSkinSizer::UpdateCursor() { setCursor(Qt::SizeHorCursor); }

void CSkinSizer::Paint(QPainter& painter) { painter.fillRect(rect(), ToQColor(background_)); }

void CSkinSizer::PlaceBox() {
    // A resize may arrive before the box has been created.
    if (!box_.IsCreated()) return;
    const SkinGeometry& g = box_.GetGeometry();
    const int w = g.width < 0 ? 0 : g.width;
    const int h = g.height < 0 ? 0 : g.height;
    // A box 20 high in a divider 300 high is placed at y 140.
    box_.setGeometry(0, (height() - h) / 2, w, h);
}

void CSkinSizer::resizeEvent(QResizeEvent*) { PlaceBox(); }

void CSkinSizer::mouseReleaseEvent(QMouseEvent* event) {
    // Kept across the base handling, which ends in OnLeftUp and its "SkinSizerPosChanged".
    controlAtRelease_ = event->modifiers().testFlag(Qt::ControlModifier);
    CSkinCtrl::mouseReleaseEvent(event);
}

void CSkinSizer::OnBoxClicked(ISubject*, EventArg, EventArg) {
    box_.SetCheck(!box_.IsChecked());
    box_.update();
    Notify(event_names::kSkinSizerBoxChecked, box_.IsChecked() ? 1 : 0, 0);
}

void CSkinSizer::DrawLine() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (!line_) {
        // A plain child of the parent stands for the XOR line: shown over everything while the
        // drag lasts and hidden afterwards, it leaves nothing behind to erase.
        line_ = std::make_unique<QWidget>(parent);
        // The line lies under the pointer during a drag and must not take the mouse events meant
        // for the divider.
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
        line_->setAutoFillBackground(true);
        QPalette palette = line_->palette();
        palette.setColor(QPalette::Window, ToQColor(kLineColor));
        line_->setPalette(palette);
    }
    // The line is a child of the parent, so x() converts to the parent's coordinates. With x() 500
    // and lineX_ 5 it covers 500 to 510, centred on 505.
    line_->setGeometry(x() + lineX_ - kLineWidth / 2, y(), kLineWidth, height());
    line_->raise();
    line_->show();
}

void CSkinSizer::EraseLine() {
    if (line_) line_->hide();
}

void CSkinSizer::OnLeftDown(QPoint point) {
    lineX_ = width() / 2;
    // Where the divider was gripped; the release reports it as the second argument.
    pressX_ = point.x();
    DrawLine();
    CSkinCtrl::OnLeftDown(point);
}

void CSkinSizer::OnMouseMove(QPoint point) {
    // Once the pointer passes the minimum the line stays at its last accepted place, and a release
    // there uses that place.
    if (IsCapturing() && x() + point.x() + pressX_ > minimumPosition_) {
        EraseLine();
        // May be negative, as dragging left takes the pointer outside the divider.
        lineX_ = point.x();
        DrawLine();
    }
    CSkinCtrl::OnMouseMove(point);
}

void CSkinSizer::OnLeftUp(QPoint point) {
    if (IsCapturing()) {
        EraseLine();
        // Cleared before the notification, so observers already find the drag ended.
        SetCapturing(false);
        update();
        int position = x() + lineX_;
        const int parentWidth = parentWidget() ? parentWidget()->width() : 0;
        // The move test adds pressX_, so the line itself can lie below the minimum. With minimum
        // 200, x() 210, pressX_ 15 and lineX_ -20, the move passes at 205 but the position is 190;
        // it is raised to 200 and the grip offset is reported as 0.
        if (position < minimumPosition_) {
            position = minimumPosition_;
            pressX_ = 0;
        }
        if (position > parentWidth - 2 * width()) {
            position = parentWidth - width() / 2;
            pressX_ = 0;
        }
        lineX_ = -1;
        Notify(event_names::kSkinSizerPosChanged, position, pressX_);
    }
    CSkinCtrl::OnLeftUp(point);
}
