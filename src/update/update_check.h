#pragma once
// CUpdateCheck: the user-interface side of the update check, and the seam through which the main
// window and the update notice take part without the worker ever touching a widget.
//
// The owner (the main window, at the first tick of its timer 2) makes one object on the
// user-interface thread and calls Start(), which runs UpdateThread on a worker thread. The worker
// reaches the user-interface thread only by posting queued calls to this object:
//   - askInstall(installerFileName) runs on the user-interface thread and returns true for
//     "Install" (the player shows the update notice modally there); its answer goes back to the
//     waiting worker;
//   - closeMainWindow() runs on the user-interface thread after Patchwell has started; it closes
//     the main window the normal way;
//   - finished(result), when set, runs on the user-interface thread when the run has ended.
// A missing askInstall answers "no"; a missing closeMainWindow does nothing.
//
// Destruction (user-interface thread) cancels the run: an open transfer ends within about a
// second, a worker waiting for an answer is woken (the answer counts as "no"), and the worker is
// joined. Queued calls that have not run yet are dropped with the object. A hook that is running
// when the object goes (a modal notice whose nested event loop destroys the owner) finishes
// safely: it holds only shared state, not the object.
//
// Locks: the shared state's mutex guards the answer slot and the cancel wake-up; it is never held
// while a hook runs.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "update/update_thread.h"

class CUpdateCheck : public QObject {
public:
    using AskInstall = std::function<bool(const std::wstring& installerFileName)>;
    using CloseMainWindow = std::function<void()>;
    using Finished = std::function<void(const UpdateResult& result)>;

    CUpdateCheck(CUpdateContext context, AskInstall askInstall, CloseMainWindow closeMainWindow,
                 QObject* parent = nullptr);
    ~CUpdateCheck() override;

    // User-interface thread, before Start.
    void SetFinished(Finished finished) { finished_ = std::move(finished); }
    // Starts the worker (once; later calls do nothing). User-interface thread.
    void Start();
    // User-interface thread: true from Start until the finished call has been delivered.
    bool IsRunning() const { return running_; }

    struct Shared;

private:
    class Host;

    CUpdateContext context_;
    AskInstall ask_install_;
    CloseMainWindow close_main_window_;
    Finished finished_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    bool started_ = false;
    bool running_ = false;
};
