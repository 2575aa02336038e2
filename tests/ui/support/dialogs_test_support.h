#pragma once
// Helpers of the dialog tests: one QApplication (offscreen) for the test program, fixture paths,
// waits on the event loop with generous time-outs, fresh settings, and a way to act on a modal
// dialog once its loop runs (the code under test opens it with exec()).
#include <QImage>
#include <functional>
#include <string>

class QApplication;
class QWidget;

namespace dlgtest {

QApplication& App();

std::string Fixture(const std::string& name);
std::wstring FixtureW(const std::string& name);

// Spins the event loop until cond() holds or the time-out passed; returns cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 30000);
void Spin(int ms);

// Empties the settings store and deletes its file, so the defaults are in force.
void ResetSettings();
// The settings file's current text (decoded), empty when it does not exist.
std::wstring SettingsFileText();

// A fresh empty folder under the test's TMPDIR (trailing "/").
std::wstring FreshFolder(const std::string& name);
void TouchFile(const std::wstring& path);

// Runs `act` with the first modal dialog of type T (found by dynamic_cast) once one is showing,
// from inside its modal loop. The action must close it. Returns at once; the action runs when the
// code under test calls exec(). `done` (if given) is set when the action ran.
void OnModal(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& act,
             bool* done = nullptr);
template <class T>
void OnModalOf(const std::function<void(T*)>& act, bool* done = nullptr) {
    OnModal([](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; }, [act](QWidget* w) { act(dynamic_cast<T*>(w)); },
            done);
}

// Counts the pixels of an image for which pred(r, g, b) holds.
int CountPixels(const QImage& image, const std::function<bool(int, int, int)>& pred);

}  // namespace dlgtest
