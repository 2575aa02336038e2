/*
 * Creates the program's one QApplication on the first call, on the offscreen platform unless
 * another is set.
 */
#include "support/test_app.h"

#include <QApplication>
#include <cstdlib>

QApplication& TestApp() {
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "tvx-display-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
