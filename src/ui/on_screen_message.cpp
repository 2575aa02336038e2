/*
 * Draws a short text over the video and takes it away again after kShowMs. ShowMessage stores the
 * text, fits the widget to its parent and restarts the hide timer; paintEvent then draws from the
 * stored text and the subtitle settings as they are at that moment. An event filter on the parent
 * keeps the sizes equal while the message is up.
 */
#include "ui/on_screen_message.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "subtitle/subtitle.h"

namespace {

// libass RRGGBBAA (alpha 0 = opaque) as a Qt colour.
QColor FromAssColor(std::uint32_t rgba) {
    // The last byte is transparency, so it is inverted for Qt: 0xFFFF0000 becomes red 255, green
    // 255, blue 0 with alpha 255, an opaque yellow.
    return QColor(static_cast<int>((rgba >> 24) & 0xFF), static_cast<int>((rgba >> 16) & 0xFF),
                  static_cast<int>((rgba >> 8) & 0xFF), 255 - static_cast<int>(rgba & 0xFF));
}

}  // namespace

COnScreenMessage::COnScreenMessage(QWidget* screen) : QWidget(screen) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kShowMs);
    QObject::connect(&hideTimer_, &QTimer::timeout, this, [this] { hide(); });
    // Qt does not resize a child along with its parent outside a layout, so the parent's resize
    // events have to be watched.
    if (screen) screen->installEventFilter(this);
    hide();
}

// 5 percent of 1080 gives 54; 5 percent of 200 gives 10, which is raised to 12.
int COnScreenMessage::FontPixelSize(int screenHeight, double percentOfHeight) {
    return std::max(12, static_cast<int>(std::lround(screenHeight * percentOfHeight / 100.0)));
}

void COnScreenMessage::ShowMessage(const std::wstring& text) {
    text_ = text;
    if (text_.empty()) {
        hideTimer_.stop();
        hide();
        return;
    }
    if (QWidget* screen = parentWidget()) setGeometry(screen->rect());
    // Above the engine's video window, which is a sibling made before it.
    raise();
    show();
    update();
    // Starting a running timer begins its interval anew, so an earlier message's timeout cannot
    // cut this one short.
    hideTimer_.start();
}

bool COnScreenMessage::eventFilter(QObject* watched, QEvent* event) {
    // Follows the screen control's size (the window resized, full screen entered or left).
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void COnScreenMessage::paintEvent(QPaintEvent*) {
    if (text_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QString::fromStdWString(GetAppIni().GetString(settings_keys::kSubtitleFontName)));
    font.setPixelSize(FontPixelSize(height(), SubtitleFontScale()));
    const int margin = std::max(8, font.pixelSize() / 2);
    QPainterPath path;
    // addText takes the baseline, not the top, hence the extra font height in y.
    path.addText(margin, margin + font.pixelSize(), font, QString::fromStdWString(text_));
    const double border = std::max(1.0, SubtitleBorderSize());
    // The pen is centred on the glyph edge, so double width leaves one border outside; the fill
    // drawn afterwards covers the inner half.
    painter.setPen(QPen(FromAssColor(SubtitleColor(settings_keys::kSubtitleOutlineColor)), border * 2,
                        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FromAssColor(SubtitleColor(settings_keys::kSubtitlePrimaryTextColor)));
    painter.drawPath(path);
}
