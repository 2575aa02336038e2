#include "ui/stay_on_top.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "app/logger.h"

bool IsWaylandSession() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool ApplyStayOnTop(QWidget& window, bool onTop) {
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // The widget's own record of its flags, so later shows and tests see the state. This does
    // not touch the native window.
    window.overrideWindowFlags(flags);
    if (onTop && IsWaylandSession()) {
        static bool told = false;
        if (!told)
            Print(LogSite("ApplyStayOnTop", LogLevel::Info),
                  "Stay on top is not available on Wayland: the desktop decides the stacking order.");
        told = true;
    }
    QWindow* native = window.windowHandle();
    if (!native) return false;
    Qt::WindowFlags nativeFlags = native->flags();
    nativeFlags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    native->setFlags(nativeFlags);
    return true;
}
