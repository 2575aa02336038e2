#include "startup/tvx_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/translation.h"
#include "app/tvx_names.h"
#include "events/event_names.h"
#include "mpris/mpris_service.h"
#include "pipeline/media_prefetch.h"
#include "platform/desktop/application_icon.h"
#include "platform/graph/audio_renderer.h"
#include "platform/sys/crash_handler.h"
#include "platform/sys/instance_checker.h"
#include "startup/command_line.h"
#include "startup/exit_signals.h"
#include "subtitle/subtitle_file.h"
#include "ui/dialog_support.h"
#include "ui/dlg_upgrading.h"
#include "ui/main_wnd.h"
#include "update/update_check.h"

namespace {
CTvxApp* g_app = nullptr;
}

CTvxApp::CTvxApp(int& argc, char** argv) : args_(argc, argv) { g_app = this; }

CTvxApp::~CTvxApp() {
    // MPRIS first (it observes the control center and the window's close), then the window (it
    // saves the settings and releases the graph while the control center and the Qt application
    // still exist), then the control center, then Qt.
    // No handed-over files may reach a dying application (returns once a call in progress ended).
    CInstanceChecker::SetOpenHandler(nullptr);
    mpris_.reset();
    mainWnd_.reset();
    DiscardMediaPrefetch();                // a start that never loaded what it read ahead
    CAudioRenderer::ReleaseAudioOutput();  // a renderer still alive keeps its own reference
    if (g_app == this) g_app = nullptr;
}

CTvxApp* CTvxApp::Instance() { return g_app; }

std::wstring CTvxApp::GetVersionString() { return tvx::GetVersionString(); }
const wchar_t* CTvxApp::GetAbbreviation() { return tvx::Abbreviation(); }
const wchar_t* CTvxApp::GetProductName() { return tvx::ProductName(); }
const wchar_t* CTvxApp::GetWindowClassName() { return tvx::WindowClassName(); }

bool CTvxApp::InitInstance() {
    // 1. Error mode: nothing on Linux (no system crash dialog to suppress).
    // 2. Crash handler.
    CCrashHandler::Install();

    // 3. Single instance. The checker takes the guard at once when it is free, so two starts
    // racing cannot both go on.
    CInstanceChecker checker;
    if (checker.FindRunningInstance(kInstanceCheckerName)) {
        // The files of this start go to the running player (Qt has not taken its options out
        // yet: an option's value that names no file is dropped with the other missing paths).
        checker.ActivateRunningInstance(PathsToHandOver(OurCommandLine().paths));
        exitCode_ = 0;
        return false;
    }
    checker.RegisterFirstInstance(kInstanceCheckerName);

    // 4. The log, truncated at every start; without it lines still reach standard output.
    const std::wstring logPath = CAppFolder().Temp() + GetAbbreviation() + L".log";
    if (CLogger::Instance().OpenFile(ToFsPath(logPath))) CLogger::Instance().EnableOutput(true);

    // 5.
    Print(LogSite("CTvxApp::InitInstance", LogLevel::Info), "TVX(%s) initializing...",
          ToThreadAnsi(GetVersionString()).c_str());
    // Converted subtitles an earlier run left behind go, on the subtitle loader's thread (ahead of
    // any subtitle load); only now that the guard is ours.
    RemoveConvertedSubtitlesAtStart();

    // 6.-7. OLE and the window class have no counterpart; the window system connection is made
    // here, after the guard, so a second start never needs a display.
    qtApp_ = std::make_unique<QApplication>(args_.QtArgc(), args_.QtArgv());
    // Not before: Qt sets the process's locale as it starts, which no other thread may be using.
    PrefetchCommandLineMedia();
    QGuiApplication::setDesktopFileName(QStringLiteral("tvx"));
    QCoreApplication::setApplicationName(QStringLiteral("tvx"));
    // The user's language (and Qt's own texts in it), before the first text is translated.
    const std::string language = LoadTvxTranslations();
    Print(LogSite("CTvxApp::InitInstance", LogLevel::Info), "Translation: %s", language.empty() ? "none" : language.c_str());
    // Every window of ours (the main window, the dialogs) shows the player's icon in the task bar
    // and the window switcher; without it X11 desktops fall back to a generic one.
    QApplication::setWindowIcon(ApplicationIcon());
    // The sound server's connection is made beside the window's creation (after Qt's platform
    // plugin is loaded: both would load libraries).
    CAudioRenderer::PrepareAudioOutput();
    CExitSignals::Install([this](int sig) { OnExitSignal(sig); });

    // Where files were left, read before the default playlist loads (settings::resume_playback).
    controlCenter_.EnableResume(CAppFolder().State() + L"resume_positions");
    // 8.-9. The main window.
    mainWnd_ = std::make_unique<CMainWnd>(controlCenter_, *this);
    if (!mainWnd_->Initialize(nullptr)) {
        Print(LogSite("CTvxApp::InitInstance", LogLevel::Error), "Cannot create the main window");
        mainWnd_.reset();
        exitCode_ = 1;
        return false;
    }
    // 10. The guard file already holds our process id; a second start reaches this window
    // through the activation socket.
    RegisterActivationWindow(mainWnd_.get());
    // Files handed over by a second start (called on the listener thread): appended and the first
    // of them played, on this thread.
    CInstanceChecker::SetOpenHandler([app = qtApp_.get(), this](const std::vector<std::string>& files) {
        QMetaObject::invokeMethod(
            app, [this, files] { OpenHandedOverFiles(files); }, Qt::QueuedConnection);
    });
    // Media keys and the desktop's sound menu; the player runs on without a session bus.
    CMainWnd* window = mainWnd_.get();  // outlives the service (see the destructor)
    mpris_ = CMprisService::Start(controlCenter_, MprisHooks{[window] { BringWindowForward(window); },
                                                             [window] { window->CloseLikeCloseButton(); }});
    // The update check: the first tick of timer 2 starts it once, on its own worker. The notice
    // is shown here on the user-interface thread and its answer goes back to the worker; after
    // "Install" has started Patchwell the window closes like the close button, so the guard is
    // released only once the teardown is over. The check is a child of the window: closing the
    // window cancels and joins it.
    window->SetUpdateCheckStarter([window] {
        auto* check = new CUpdateCheck(
            CUpdateContext::FromDeployment(),
            [](const std::wstring& installer) { return ShowUpgradingDialog(installer) == IDOK; },
            [window] { window->CloseLikeCloseButton(); }, window);
        check->Start();
    });

    // 11.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // 12.
    Notify(event_names::kAppInitial, 0, 0);
    // 13.
    HandleCommandLine();
    // 14.
    Print(LogSite("CTvxApp::InitInstance", LogLevel::Info), "Application initialized.");
    return true;
}

void CTvxApp::PrefetchCommandLineMedia() {
    // A wrong guess costs nothing but the work done beside the start-up.
    const std::wstring file = FileToReadAhead(OurCommandLine().paths);
    if (!file.empty()) StartMediaPrefetch(ToThreadAnsi(file));
}

CTvxCommandLine CTvxApp::OurCommandLine() const {
    std::vector<char*> remaining = args_.Remaining();
    return ParseTvxCommandLine(static_cast<int>(remaining.size()) - 1, remaining.data());
}

void CTvxApp::HandleCommandLine() {
    // Parsed after Qt has taken its own options (-platform, -display, ...) out of its part.
    const CTvxCommandLine line = OurCommandLine();
    for (const auto& option : line.unknownOptions)
        std::fprintf(stderr, "tvx: unknown option %s ignored (see tvx --help)\n", option.c_str());
    std::vector<std::wstring> arguments;
    for (const auto& argument : line.paths) arguments.push_back(PathFromArgument(argument));
    const std::vector<std::wstring> paths = ExistingMediaPaths(arguments);
    if (paths.empty()) return;
    controlCenter_.AddFiles(paths, true);
    // After the rows are in (the default playlist and the lists given here are read on a worker).
    controlCenter_.AfterPendingReads([this] { PlayLastAtStart(); });
}

void CTvxApp::OpenHandedOverFiles(const std::vector<std::string>& files) {
    std::vector<std::wstring> paths;
    for (const auto& file : files) paths.push_back(FromFsPath(file));
    Print(LogSite("CTvxApp::OpenHandedOverFiles", LogLevel::Info), "%zu files handed over by a second start",
          paths.size());
    controlCenter_.AppendAndPlay(paths);
}

void CTvxApp::PlayLastAtStart() {
    // The End key's operation. It schedules its shift on the 500 ms timer meant to gather a
    // burst of key presses; at start-up there is no burst, so the shift runs at once and the
    // file starts without that wait (nothing is loaded yet, so this is what the timer would do).
    controlCenter_.PlayLast();
    if (CTimerService::Instance().IsRunning(CControlCenter::kShiftTimerId)) {
        StopTimer(CControlCenter::kShiftTimerId);
        controlCenter_.ShiftNow();
    }
    ReportFirstPicture();
}

void CTvxApp::ReportFirstPicture() {
    // One line when the video renderer hands over the first picture of the item the command line
    // started: how long start-up took until something could be seen. A few milliseconds' poll,
    // given up after a minute or when the item has no picture to show.
    auto* poll = new QTimer(qtApp_.get());
    // The clock lives in the handler, so it goes with the timer however the timer ends (the
    // timer is a child of the application and may be destroyed before it stops itself).
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, clock] {
        CPlaybackController& controller = *controlCenter_.GetController();
        const bool shown = controller.GetRendererStats().framesPresented > 0;
        if (shown) Print(LogSite("CTvxApp::InitInstance", LogLevel::Info), "First picture presented.");
        if (shown || !controller.IsLoaded() || clock.elapsed() > 60000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(2);
}

void CTvxApp::OnExitSignal(int) {
    if (mainWnd_)
        mainWnd_->CloseLikeCloseButton();
    else
        QCoreApplication::quit();
}

int CTvxApp::Run() {
    if (!InitInstance()) return exitCode_;
    exitCode_ = QApplication::exec();
    return exitCode_;
}
