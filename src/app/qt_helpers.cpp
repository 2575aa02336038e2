#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include "app/misc_func.h"

void PumpMessages() {
    QCoreApplication* app = QCoreApplication::instance();
    // Only the UI thread owns windows and timers; other threads have nothing to pump.
    if (!app || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool IsControlKeyDown() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
