/*
 * Builds the shared QApplication on first call, after choosing the platform defaults that must be
 * in place before it is constructed.
 */
#include "support/test_app.h"

#include <QApplication>
#include <cstdlib>

QApplication& TestApp() {
    // Static because QApplication keeps referring to argc and argv.
    static int argc = 1;
    static char name[] = "tvx-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    static QApplication* app = new QApplication(argc, argv);  // lives for the process
    return *app;
}

void TestAppEnvironment::SetUp() { TestApp(); }
