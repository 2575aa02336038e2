#include "ui/stay_on_top.h"

#include <QWidget>
#include <QWindow>

bool ApplyStayOnTop(QWidget& window, bool onTop) {
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // The widget's own record of its flags, so later shows and tests see the state. This does
    // not touch the native window.
    window.overrideWindowFlags(flags);
    QWindow* native = window.windowHandle();
    if (!native) return false;
    Qt::WindowFlags nativeFlags = native->flags();
    nativeFlags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    native->setFlags(nativeFlags);
    return true;
}
