#pragma once
// Process-wide timer service: one periodic QTimer per id, firing on the user-interface thread.
// Ids in use: 0 the control center's shift delay, 10 the engine's position poll; the main window's
// own timers are 1, 2 and 3 and are not kept here. UI thread only; needs a QCoreApplication.
#include <map>
#include <memory>

class QTimer;

class ITimerClient {
public:
    virtual void OnTimer(int timerId) = 0;
    virtual ~ITimerClient() = default;
};

class CTimerService {
public:
    static CTimerService& Instance();

    // Starts (or restarts, replacing the client) the periodic timer. A period of 0 fires on the
    // next pass of the event loop. Returns the id.
    int StartTimer(int timerId, int periodMs, ITimerClient* client);
    // -1 when the id is not running; otherwise stops it and returns 0.
    int StopTimer(int timerId);
    bool IsRunning(int timerId) const { return timers_.count(timerId) != 0; }
    // Stops every timer whose client is the given one (a client being destroyed).
    void StopAllOf(ITimerClient* client);

    ~CTimerService();

private:
    CTimerService() = default;
    void Fire(int timerId);
    struct Entry {
        std::unique_ptr<QTimer> timer;
        ITimerClient* client;
    };
    std::map<int, Entry> timers_;
};

// Convenience free functions under the names the rest of the player calls.
inline int StartTimer(int timerId, int periodMs, ITimerClient* client) {
    return CTimerService::Instance().StartTimer(timerId, periodMs, client);
}
inline int StopTimer(int timerId) { return CTimerService::Instance().StopTimer(timerId); }
