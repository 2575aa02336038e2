#pragma once
// Single-instance guard shared by the player and Patchwell.
//
// The guard is an exclusive advisory lock (flock) on the file `CInstanceChecker_MMF_TVX` in the
// user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder owned by this
// user with no group/other access, else the folder tvx in the user's own cache folder
// ($XDG_CACHE_HOME, default ~/.cache), never a name in the shared /tmp that another user could take
// first. That folder is made with mode 0700; a folder of ours with wider access is repaired to
// 0700; one that is not ours, a symbolic link, or one inside a folder that is not the user's (nor
// the system's) is refused.
// "A player is running" means "another open file description holds the exclusive lock". The kernel
// drops the lock when its holder ends in any way (exit, crash, SIGKILL), so a stale file never
// blocks a start. The holder writes its process id (decimal, "\n"-terminated) into the file.
//
// Activation: the holder listens on the local (AF_UNIX stream) socket
// `CInstanceChecker_MMF_TVX.sock` in the same folder. A second start connects, sends the 8 bytes
// "activate", each file it hands over preceded by a NUL byte ("activate\0/a.mkv\0/b.mkv"), and
// closes. The holder accepts only peers of the same uid (SO_PEERCRED), reads at most
// kMaxActivationRequestBytes for at most one second (a longer request is refused whole), and on a
// request that starts with exactly "activate" (a bare "activate\n" is tolerated) calls the
// activation handler and then, when files came with it, the open handler with them. What arrives
// is outside input: only absolute paths of at most 4096 bytes are handed on (at most
// kMaxHandedOverFiles), anything else is dropped with a log line. The client only connects to a
// socket owned by this uid and checks the server's uid too, so nothing another user plants can
// receive or send requests.
//
// Probing without taking the guard (Patchwell): IsInstanceRunning() tries a non-blocking *shared*
// lock and drops it at once. A starting player that meets only such short shared locks retries for
// a while instead of taking them for a running player (see FindRunningInstance).
//
// Objects and threads:
// - CInstanceChecker is the short-lived guard object on the stack of the start-up code (UI thread).
//   It owns what it opened itself; its destructor never touches the lock held for the process.
// - CInstanceGuardHolder is the process-wide holder: construct one in main() before the application
//   object so that it is destroyed after it; the lock is then held through the whole teardown (a
//   waiting Patchwell sees a running player until the player's teardown is over). When
//   RegisterFirstInstance runs without a holder, a built-in holder is made that is never destroyed
//   (the kernel drops the lock at process exit).
// - The holder runs one listener thread ("tvx-activate") that serves activation requests. The
//   activation handler is called on that listener thread, under the handler lock: it must not
//   block and must not call SetActivationHandler itself; a window posts itself a queued call (see
//   RegisterActivationWindow below). SetActivationHandler(nullptr) returns only after a handler
//   call in progress has ended, so a window may clear it in its destructor safely.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The name of the guard (and, with ".sock", of the activation socket).
inline constexpr const wchar_t* kInstanceCheckerName = L"CInstanceChecker_MMF_TVX";

class CInstanceChecker {
public:
    CInstanceChecker();
    ~CInstanceChecker();
    CInstanceChecker(const CInstanceChecker&) = delete;
    CInstanceChecker& operator=(const CInstanceChecker&) = delete;

    // True when another process holds the guard of that name. When the guard is free this object
    // takes it at once (so two starts racing cannot both see "free") and keeps it until
    // RegisterFirstInstance hands it to the process holder or this object is destroyed.
    // A guard folder that cannot be used safely counts as "no player running" (logged).
    bool FindRunningInstance(const std::wstring& name);

    // Asks the running player (found above) to come forward. Returns the process id it stored in
    // the guard file when the request was delivered, 0 otherwise.
    // The files (absolute file-system paths) go with the request; those that would make it longer
    // than the holder accepts are left out (logged).
    pid_t ActivateRunningInstance(const std::vector<std::string>& files = {});

    // Takes the guard for the life of the process: the lock moves to the process holder, this
    // process id is written into the file and the activation socket starts listening. False when
    // another process holds the guard or no safe guard folder exists.
    bool RegisterFirstInstance(const std::wstring& name);

    // Probe only: true while some process holds the guard of that name. Never creates anything and
    // never holds a lock beyond this call. Used by Patchwell.
    static bool IsInstanceRunning(const std::wstring& name);

    // Activation hook (see the header comment for the thread it runs on).
    using ActivationHandler = std::function<void()>;
    static void SetActivationHandler(ActivationHandler handler);
    // Called after the activation handler, on the same thread and under the same rules, with the
    // files a second start handed over (never empty).
    using OpenHandler = std::function<void(const std::vector<std::string>& files)>;
    static void SetOpenHandler(OpenHandler handler);
    static constexpr std::size_t kMaxActivationRequestBytes = 256 * 1024;
    static constexpr std::size_t kMaxHandedOverFiles = 1000;
    static constexpr std::size_t kMaxHandedOverPathBytes = 4096;
    // The request's bytes for the files, and the files a request names (empty when it is not an
    // activation request; `valid` says whether it was one). Exposed for the tests.
    static std::string ActivationRequest(const std::vector<std::string>& files);
    static std::vector<std::string> ParseActivationRequest(const std::string& request, bool& valid);

    // The folder the guard lives in, with a trailing "/" (created when `create`); empty when no
    // safe folder can be had.
    static std::string GuardFolder(bool create);

private:
    bool Open(const std::wstring& name, bool create);
    void Close();

    int dir_fd_ = -1;
    int lock_fd_ = -1;
    bool owns_lock_ = false;  // lock_fd_ holds the exclusive lock (not yet handed to the holder)
    std::string name_;        // UTF-8 guard name
};

// Process-wide holder of the guard (see above). At most one exists at a time.
class CInstanceGuardHolder {
public:
    CInstanceGuardHolder();
    // Stops and joins the listener, removes the socket, then closes the lock file (dropping the
    // lock). Runs after the application object's teardown when declared before it in main().
    ~CInstanceGuardHolder();
    CInstanceGuardHolder(const CInstanceGuardHolder&) = delete;
    CInstanceGuardHolder& operator=(const CInstanceGuardHolder&) = delete;

    bool HoldsGuard() const;
    static CInstanceGuardHolder* Current();

    struct State;

private:
    friend class CInstanceChecker;
    std::unique_ptr<State> state_;
};

namespace tvx::guard_detail {
// Opens the guard folder: `runtimeDir` is the value of XDG_RUNTIME_DIR (may be null),
// `fallbackBase` the absolute folder used when it is unusable (FallbackGuardFolder() in the
// program; with `create` its missing parents are made too). Returns an O_DIRECTORY descriptor
// (close-on-exec) and sets `path` (trailing "/"), or -1.
int OpenGuardFolder(const char* runtimeDir, const std::string& fallbackBase, bool create, std::string& path);
// The fallback folder of this user: "$XDG_CACHE_HOME/tvx" when that is absolute, else
// "$HOME/.cache/tvx" (the password entry's home without HOME); empty when there is no home.
std::string FallbackGuardFolder();
}  // namespace tvx::guard_detail

// Qt adapter: compiled only into code that links Qt Widgets (the main window, widget tests).
// Registers `window` as the one to bring forward: restored if minimised, shown, raised and
// activated on the UI thread (an open modal dialog is raised instead, so the user lands on what
// waits for an answer). Clears itself when the window is destroyed.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QMetaObject>
#include <QWidget>

inline void BringWindowForward(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* target = (modal && modal != window) ? modal : window;
    if (target != window) {
        target->raise();
        target->activateWindow();
    }
}

inline void RegisterActivationWindow(QWidget* window) {
    CInstanceChecker::SetActivationHandler([window] {
        QMetaObject::invokeMethod(
            window, [window] { BringWindowForward(window); }, Qt::QueuedConnection);
    });
    QObject::connect(window, &QObject::destroyed, [] { CInstanceChecker::SetActivationHandler(nullptr); });
}
#endif
