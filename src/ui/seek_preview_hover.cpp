/*
 * Shows a preview picture above a seek bar while the pointer is over it. Hovered records the bar
 * and second, asks the controller for that picture and shows a cached one at once; otherwise
 * OnReady shows it when it arrives, provided the same second is still hovered. Both paths end in
 * Show, which adds the time and chapter and places the popup. The bar and value kept by Hovered
 * decide which answers still count.
 */
#include "ui/seek_preview_hover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/misc_func.h"
#include "playback/playback_controller.h"
#include "skin/skin_slider.h"

namespace {
constexpr int kBorder = 1;
constexpr int kTextHeight = 16;
constexpr int kGapAboveBar = 4;
}  // namespace

// A tool-tip window without a parent can reach beyond the main window, and it takes neither focus
// nor mouse input, so the hover on the bar goes on.
CSeekPreviewPopup::CSeekPreviewPopup() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CSeekPreviewPopup::ShowAt(const QImage& picture, const QString& time, QPoint anchor) {
    picture_ = picture;
    time_ = time;
    // A picture of 160 x 90 gives a popup of 162 x 108: a border on each side and 16 pixels for
    // the text line.
    const QSize size(picture.width() + 2 * kBorder, picture.height() + 2 * kBorder + kTextHeight);
    QPoint topLeft(anchor.x() - size.width() / 2, anchor.y() - size.height());
    if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->geometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen 0 to 1919 a popup
        // 162 wide starts at 1758 at most. The inner max keeps the upper bound from falling below
        // the lower one, which std::clamp requires, when the popup is wider than the screen.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        topLeft.setY(std::max(topLeft.y(), area.top()));
    }
    setGeometry(QRect(topLeft, size));
    show();
    raise();
    update();
}

void CSeekPreviewPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 16, 16));
    painter.drawImage(kBorder, kBorder, picture_);
    painter.setPen(QColor(235, 235, 235));
    const QRect line(2, kBorder * 2 + picture_.height(), width() - 4, kTextHeight);
    painter.drawText(line, Qt::AlignCenter, painter.fontMetrics().elidedText(time_, Qt::ElideRight, line.width()));
}

CSeekPreviewHover::CSeekPreviewHover(CPlaybackController& controller) : controller_(controller) {
    controller_.SeekPreviews().SetReadyHandler(
        [this](REFERENCE_TIME position, const QImage& picture) { OnReady(position, picture); });
}

// The handler captures this, so it must be removed before the object goes.
CSeekPreviewHover::~CSeekPreviewHover() { controller_.SeekPreviews().SetReadyHandler(nullptr); }

void CSeekPreviewHover::Hovered(CSkinSlider& bar, int value) {
    bar_ = &bar;
    value_ = value;
    const REFERENCE_TIME position = static_cast<REFERENCE_TIME>(value) * UNITS;
    // A refused request also forgets the bar, so a late answer finds nothing to show.
    if (!controller_.RequestSeekPreview(position)) {
        Left();
        return;
    }
    QImage picture;
    // The cached picture at once; otherwise the one shown stays until the answer replaces it.
    if (controller_.SeekPreviews().Cached(position, picture)) Show(picture);
}

void CSeekPreviewHover::Left() {
    bar_ = nullptr;
    value_ = -1;
    if (popup_) popup_->hide();
}

void CSeekPreviewHover::OnReady(REFERENCE_TIME position, const QImage& picture) {
    // Drops answers the pointer has moved past: with second 31 hovered, the picture for second 30
    // is ignored.
    if (!bar_ || position != static_cast<REFERENCE_TIME>(value_) * UNITS) return;
    Show(picture);
}

void CSeekPreviewHover::Show(const QImage& picture) {
    // The QPointer turns null when the bar is destroyed, so a deleted bar ends here.
    if (!bar_ || !bar_->isVisible()) return;
    if (!popup_) popup_ = std::make_unique<CSeekPreviewPopup>();
    const QPoint anchor = bar_->mapToGlobal(QPoint(bar_->MarkPixel(value_), -kGapAboveBar));
    // The time, and the chapter it lies in when the item has chapters.
    std::wstring text = CMiscFunc::FormatClock(value_);
    const std::vector<ClipChapter>& chapters = controller_.GetChapters();
    const std::wstring chapter =
        ChapterName(chapters, ChapterIndexAt(chapters, static_cast<REFERENCE_TIME>(value_) * UNITS));
    if (!chapter.empty()) text += L" \u2014 " + chapter;
    popup_->ShowAt(picture, QString::fromStdWString(text), anchor);
}
