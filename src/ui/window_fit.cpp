#include "ui/window_fit.h"

#include <algorithm>
#include <cmath>

QRect FitWindowToVideo(const QRect& window, QSize screenClient, QSize video, const QRect& available) {
    if (video.width() <= 0 || video.height() <= 0) return window;
    const int frameW = window.width() - screenClient.width();
    const int frameH = window.height() - screenClient.height();
    int w = video.width(), h = video.height();
    if (!available.isEmpty() && (frameW + w > available.width() || frameH + h > available.height())) {
        const double roomW = std::max(1, available.width() - frameW);
        const double roomH = std::max(1, available.height() - frameH);
        const double scale = std::min(roomW / w, roomH / h);
        // Rounded down, so the rounding never pushes the window past the edge again.
        w = std::max(1, static_cast<int>(std::floor(w * scale)));
        h = std::max(1, static_cast<int>(std::floor(h * scale)));
    }
    QRect fitted(window.topLeft(), QSize(frameW + w, frameH + h));
    if (available.isEmpty()) return fitted;
    // Right and bottom edges first, then left and top: a window larger than the area (a frame
    // wider than the screen) keeps its top-left corner on the screen.
    if (fitted.right() > available.right()) fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom()) fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left()) fitted.moveLeft(available.left());
    if (fitted.top() < available.top()) fitted.moveTop(available.top());
    return fitted;
}

QRect RestoredWindowRect(const QRect& saved, const QList<QRect>& screens, const QRect& primary) {
    if (saved.isEmpty()) return {};
    for (const QRect& screen : screens)
        if (screen.contains(saved.center())) return saved;
    const QSize size = primary.isEmpty() ? saved.size() : saved.size().boundedTo(primary.size());
    QRect centred(QPoint(0, 0), size);
    centred.moveCenter(primary.isEmpty() ? saved.center() : primary.center());
    return centred;
}
