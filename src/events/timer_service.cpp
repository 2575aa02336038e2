#include "events/timer_service.h"

#include <QTimer>

CTimerService& CTimerService::Instance() {
    static CTimerService service;
    return service;
}

CTimerService::~CTimerService() {
    // Timers are QObjects of the UI thread; at static destruction the application may be gone.
    for (auto& [id, entry] : timers_) entry.timer.release();
}

int CTimerService::StartTimer(int timerId, int periodMs, ITimerClient* client) {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) {
        Entry entry{std::make_unique<QTimer>(), client};
        QObject::connect(entry.timer.get(), &QTimer::timeout, [this, timerId] { Fire(timerId); });
        it = timers_.emplace(timerId, std::move(entry)).first;
    }
    it->second.client = client;
    it->second.timer->start(periodMs < 0 ? 0 : periodMs);
    return timerId;
}

int CTimerService::StopTimer(int timerId) {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return -1;
    it->second.timer->stop();
    // The timer may be stopped from inside its own timeout; let Qt delete it afterwards.
    it->second.timer.release()->deleteLater();
    timers_.erase(it);
    return 0;
}

void CTimerService::StopAllOf(ITimerClient* client) {
    std::vector<int> ids;
    for (auto& [id, entry] : timers_)
        if (entry.client == client) ids.push_back(id);
    for (int id : ids) StopTimer(id);
}

void CTimerService::Fire(int timerId) {
    auto it = timers_.find(timerId);
    if (it != timers_.end() && it->second.client) it->second.client->OnTimer(timerId);
}
