#include "update/update_check.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>

struct CUpdateCheck::Shared {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool answered = false;  // guarded by mutex
    bool install = false;   // guarded by mutex
};

// The worker's view of the player: every call arrives on the worker thread and reaches the
// user-interface thread only through queued calls on the owner.
class CUpdateCheck::Host : public IUpdateHost {
public:
    Host(CUpdateCheck* owner, std::shared_ptr<Shared> shared, CUpdateCheck::AskInstall ask,
         CUpdateCheck::CloseMainWindow close)
        : owner_(owner), shared_(std::move(shared)), ask_(std::move(ask)), close_(std::move(close)) {}

    const std::atomic<bool>& CancelFlag() const override { return shared_->cancel; }

    bool AskInstall(const std::wstring& installerFileName) override {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->answered = false;
            shared_->install = false;
        }
        // The call holds the shared state and its own copy of the hook, never the owner: it may
        // still be running (inside a modal notice) when the owner is gone.
        QMetaObject::invokeMethod(
            owner_,
            [shared = shared_, ask = ask_, installerFileName] {
                const bool install = ask ? ask(installerFileName) : false;
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->answered = true;
                    shared->install = install;
                }
                shared->wake.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->wake.wait(lock, [&] { return shared_->answered || shared_->cancel.load(); });
        return shared_->answered && shared_->install && !shared_->cancel.load();
    }

    void RequestClose() override {
        if (!close_) return;
        QMetaObject::invokeMethod(
            owner_, [close = close_] { close(); }, Qt::QueuedConnection);
    }

private:
    CUpdateCheck* owner_;
    std::shared_ptr<Shared> shared_;
    CUpdateCheck::AskInstall ask_;
    CUpdateCheck::CloseMainWindow close_;
};

CUpdateCheck::CUpdateCheck(CUpdateContext context, AskInstall askInstall, CloseMainWindow closeMainWindow,
                           QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      ask_install_(std::move(askInstall)),
      close_main_window_(std::move(closeMainWindow)),
      shared_(std::make_shared<Shared>()) {}

CUpdateCheck::~CUpdateCheck() {
    // Ask to stop, wake, join; queued calls still pending die with the QObject base afterwards.
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->cancel = true;
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
}

void CUpdateCheck::Start() {
    if (started_) return;
    started_ = true;
    running_ = true;
    worker_ = std::thread(
        [this, context = context_, host = std::make_shared<Host>(this, shared_, ask_install_, close_main_window_)] {
            const UpdateResult result = UpdateThread(context, *host);
            QMetaObject::invokeMethod(
                this,
                [this, result] {
                    running_ = false;
                    if (finished_) finished_(result);
                },
                Qt::QueuedConnection);
        });
}
