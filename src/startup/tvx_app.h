#pragma once
// CTvxApp: the application object and the player's one composition root. It wires the modules
// together: the control center (playback and playlist), the main window, the single-instance
// guard, the crash handler, the log and the exit signals.
//
// Start-up (InitInstance), in order: crash handler; single instance (a second start asks the
// running player to come forward and ends quietly, before its log, settings or command line are
// touched); the log TVX.log in the Temp folder and "TVX(%s) initializing..."; the Qt application
// (the window system connection, desktop file name "tvx") and the exit signals; the main window
// (which loads the settings, the skin and the default playlist); the activation hook; the MPRIS
// service; the random
// seed; "AppInitial"; the command line; "Application initialized.". As soon as the Qt application
// exists, the file the command line is going to play is opened and probed on another thread (see
// pipeline/media_prefetch.h), so its load at the command-line step finds it ready.
//
// Shutdown: the event loop ends when the main window closes (the close button, the window
// manager, the Exit command and SIGTERM/SIGINT/SIGHUP all take the close button's way, which
// saves the default playlist). The destructor then deletes the main window (settings saved, graph
// released), the control center, and the Qt application last. The single-instance guard is held
// by a CInstanceGuardHolder that main() constructs before this object, so a waiting Patchwell
// sees the player until all of this is over.
//
// Ownership: one object, on main()'s stack, for the whole run. Owns the control center by value,
// the main window, the MPRIS service and the QApplication through pointers.
// Threads: user-interface thread only.
#include <memory>
#include <string>

#include "events/subject.h"
#include "playlist/control_center.h"
#include "startup/command_line.h"

class QApplication;
class CMainWnd;
class CMprisService;

class CTvxApp : public ISubject {
public:
    // argc/argv must outlive the object. Qt is given only the arguments before "--" (see
    // CQtArguments) and takes its own options out of those when the QApplication is made.
    CTvxApp(int& argc, char** argv);
    ~CTvxApp() override;
    CTvxApp(const CTvxApp&) = delete;
    CTvxApp& operator=(const CTvxApp&) = delete;

    // The start-up sequence above. False ends the process before any window is shown (a second
    // instance: ExitCode() 0; a main window that cannot be made: 1).
    bool InitInstance();
    // InitInstance, then the event loop until the main window has closed; the process exit code.
    int Run();
    int ExitCode() const { return exitCode_; }

    static std::wstring GetVersionString();
    static const wchar_t* GetAbbreviation();
    static const wchar_t* GetProductName();
    static const wchar_t* GetWindowClassName();

    CControlCenter& GetControlCenter() { return controlCenter_; }
    CMainWnd* GetMainWnd() const { return mainWnd_.get(); }
    // The application object of this process (null when none exists).
    static CTvxApp* Instance();

private:
    void HandleCommandLine();
    // The End key's operation for the files of the command line, once their rows are in.
    void PlayLastAtStart();
    // Files a second start handed over: appended, the first of them played (user-interface thread).
    void OpenHandedOverFiles(const std::vector<std::string>& files);
    void PrefetchCommandLineMedia();
    void ReportFirstPicture();
    void OnExitSignal(int signal);

    // The command line after Qt has taken its options (argv[0] first).
    CTvxCommandLine OurCommandLine() const;

    CQtArguments args_;
    int exitCode_ = 0;
    // Declared first so it is destroyed last: the windows and the engine need it until they go.
    std::unique_ptr<QApplication> qtApp_;
    CControlCenter controlCenter_;
    std::unique_ptr<CMainWnd> mainWnd_;
    // The player on the session bus (null without a bus); borrows the control center.
    std::unique_ptr<CMprisService> mpris_;
};
