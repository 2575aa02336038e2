#include "skin/skin_string.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "skin/mem_dc.h"

namespace {
QColor ToQColor(SkinColor c) { return QColor(SkinRed(c), SkinGreen(c), SkinBlue(c)); }
}  // namespace

CSkinString::CSkinString()
    : textColor_(kDefaultTextColor), textFocusColor_(kDefaultTextFocusColor), backgroundColor_(kDefaultBackgroundColor) {}

void CSkinString::ResetColors() {
    textFocusColor_ = kDefaultTextFocusColor;
    backgroundColor_ = kDefaultBackgroundColor;
    SetTextColor(kDefaultTextColor);
}

bool CSkinString::Create(QWidget* parent, int x, int y, int width, int height, int fontWidth, int fontHeight) {
    if (!CSkinCtrl::Create(parent, x, y, width, height, nullptr, -1, -1, -1, -1, -1, -1)) return false;
    fontWidth_ = fontWidth;
    fontHeight_ = fontHeight;
    Redraw();
    return true;
}

void CSkinString::SetText(const std::wstring& text) {
    text_ = text;
    Redraw();
}

void CSkinString::SetTextColor(SkinColor color) {
    textColor_ = color;
    Redraw();
}

void CSkinString::SetBackgroundColor(SkinColor color) {
    backgroundColor_ = color;
    Redraw();
}

void CSkinString::SetFontHeight(int height) {
    fontHeight_ = height;
    Redraw();
}

void CSkinString::resizeEvent(QResizeEvent*) { Redraw(); }

void CSkinString::Redraw() {
    if (Render()) update();
}

bool CSkinString::Render() {
    const qreal ratio = devicePixelRatioF();
    return Render(ratio, QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

QFont CSkinString::TextFont() const {
    QFont font = QApplication::font();
    font.setWeight(QFont::DemiBold);
    if (fontHeight_ > 0) font.setPixelSize(fontHeight_);
    return font;
}

bool CSkinString::IsCutOff() const {
    if (text_.empty()) return false;
    return QFontMetrics(TextFont()).horizontalAdvance(QString::fromStdWString(text_)) > width();
}

std::wstring CSkinString::TooltipText() const { return IsCutOff() ? text_ : CSkinCtrl::TooltipText(); }

bool CSkinString::Render(qreal ratio, QSize device) {
    if (!IsCreated()) return false;
    if (device.isEmpty()) {
        buffer_ = QImage();
        return false;
    }
    if (buffer_.size() != device) buffer_ = QImage(device, QImage::Format_RGB32);
    buffer_.setDevicePixelRatio(ratio);
    buffer_.fill(ToQColor(backgroundColor_));

    QPainter painter(&buffer_);
    const QFont font = TextFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString text = QString::fromStdWString(text_);
    // The band is the text's own height, centred; the width is the text's own, so nothing is
    // elided: what does not fit is cut off at the right edge.
    const int textHeight = metrics.height();
    const int textWidth = metrics.horizontalAdvance(text);
    const QRect band(0, (height() - textHeight) / 2, textWidth, textHeight);
    painter.setPen(ToQColor(textColor_));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.end();
    return true;
}

void CSkinString::Paint(QPainter& painter) {
    // Painted at another density than the last render (another screen, or a grab at 2x): render
    // at the painter's density, so the text is never scaled.
    // The buffer covers exactly the whole device pixels the control covers on this painter (at
    // 125% a 19-pixel control may cover 24 or 25 device rows, depending on where it starts).
    const qreal ratio = CMemDC2::PainterRatio(painter);
    const QRectF target = CMemDC2::SnapToDevice(painter, rect());
    const QRectF device = painter.deviceTransform().mapRect(target);
    const QSize deviceSize(qRound(device.width()), qRound(device.height()));
    if (buffer_.isNull() || buffer_.devicePixelRatio() != ratio || buffer_.size() != deviceSize)
        Render(ratio, deviceSize);
    if (buffer_.isNull()) return;
    painter.drawImage(target, buffer_);
}
