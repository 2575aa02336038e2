/*
 * Helpers that let dialog tests run against a private profile and drive modal dialogs from inside
 * their own event loop. App() points the environment at the test's folders before it asks for the
 * application, and the settings and folder helpers then work on those paths. OnModal is armed
 * before the code under test opens its dialog and fires later from a timer. The waits and fixture
 * paths are passed on to the shared test support.
 */
#include "support/dialogs_test_support.h"

#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/misc_func.h"

namespace dlgtest {

QApplication& App() {
    // The tests delete and rewrite the settings file: keep them inside the test's own profile even
    // when the program is started by hand rather than through ctest.
    setenv("XDG_DATA_HOME", TVX_TEST_HOME "/data", 1);
    setenv("TMPDIR", TVX_TEST_HOME "/tmp/", 1);
    return TestApp();
}

std::string Fixture(const std::string& name) { return FixturePath(name); }
std::wstring FixtureW(const std::string& name) { return FixturePathW(name); }

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) { return WaitUntil(cond, timeoutMs); }

void Spin(int ms) { SpinFor(ms); }

void ResetSettings() {
    // With an error code, remove() does not throw, and a file that is already gone counts as no
    // failure.
    std::error_code ec;
    std::filesystem::remove(ToFsPath(CAppIni::SettingsFilePath()), ec);
    GetAppIni().Document().Clear();
    GetAppIni().Reload();
}

std::wstring SettingsFileText() {
    std::ifstream in(ToFsPath(CAppIni::SettingsFilePath()), std::ios::binary);
    if (!in) return std::wstring();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeTextBytes(bytes);
}

// Calling it twice with one name wipes the first folder's contents. With TMPDIR "/t/tmp/" and name
// "a" the result is "/t/tmp/dlg-a/".
std::wstring FreshFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("dlg-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return FromFsPath(dir.string()) + L"/";
}

void TouchFile(const std::wstring& path) { std::ofstream(ToFsPath(path), std::ios::binary) << "x"; }

void OnModal(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& act, bool* done) {
    // Polls from a timer, so it runs inside whatever (modal) event loop is spinning then.
    auto* timer = new QTimer(&App());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, match, act, done] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !match(modal)) return;
        // Stopped before act runs: act may spin the event loop itself, and a live timer would then
        // fire again on the same dialog.
        timer->stop();
        timer->deleteLater();
        act(modal);
        if (done) *done = true;
    });
    timer->start();
}

int CountPixels(const QImage& image, const std::function<bool(int, int, int)>& pred) {
    // In this format each pixel is one 32-bit QRgb, which the scan line cast below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (pred(qRed(line[x]), qGreen(line[x]), qBlue(line[x]))) ++n;
    }
    return n;
}

}  // namespace dlgtest
