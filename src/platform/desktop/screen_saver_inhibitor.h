#pragma once
// CScreenSaverInhibitor: holds at most one org.freedesktop.ScreenSaver inhibition on the session
// bus, so neither the screen saver nor monitor power saving starts while the user watches a video.
//
//   Inhibit(reason)  asks the screen saver service for an inhibition (once: a second call while one
//                    is held or asked for does nothing).
//   Release()        gives it back (UnInhibit with the cookie the service answered); nothing when
//                    none is held.
// Both are idempotent and cheap, so the caller may simply call Inhibit on every "playing with
// video" and Release on every pause, stop, end or failure.
//
// The calls are asynchronous: the user-interface thread never waits for the screen saver service.
// A Release that comes while the Inhibit answer is still on its way is remembered and carried out
// when the cookie arrives; an Inhibit that comes after such a Release cancels it again. Without a
// session bus (or when the bus has no screen saver service) nothing is held and nothing fails: the
// player runs as before, and the first failure is logged once.
//
// Ownership: owned by its user (the main window); it borrows a connection to the bus (the
// session bus by default). Destroying it releases the inhibition; when an answer is still pending
// then, the cookie is given back as soon as it arrives. The service also drops every inhibition of
// a peer that leaves the bus, so the end of the process releases it in any case.
// Threads: user-interface thread only (the answers arrive through its event loop); no lock.
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;

class CScreenSaverInhibitor {
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
    // The application name the service shows beside the reason (the desktop file's name).
    static constexpr const char* kApplicationName = "tvx";

    // Uses the session bus (nothing is held when there is none).
    CScreenSaverInhibitor();
    // Uses the given connection (tests give a private bus or an unconnected one).
    explicit CScreenSaverInhibitor(const QDBusConnection& bus);
    ~CScreenSaverInhibitor();
    CScreenSaverInhibitor(const CScreenSaverInhibitor&) = delete;
    CScreenSaverInhibitor& operator=(const CScreenSaverInhibitor&) = delete;

    void Inhibit(const std::wstring& reason);
    void Release();

    // True from Inhibit until Release (asked for, whether or not the service has answered yet).
    bool IsRequested() const { return state_ != State::Idle && !releaseWhenAnswered_; }
    // The cookie of the inhibition the service granted; empty while none is held.
    std::optional<std::uint32_t> Cookie() const {
        return state_ == State::Held ? std::optional<std::uint32_t>(cookie_) : std::nullopt;
    }
    // False without a usable bus: every call then does nothing.
    bool HasBus() const { return bus_.isConnected(); }

private:
    enum class State { Idle, Pending, Held };

    void OnInhibitAnswered(std::uint64_t request, bool ok, std::uint32_t cookie, const QString& error);
    static void SendUnInhibit(QDBusConnection bus, std::uint32_t cookie);

    QDBusConnection bus_;
    State state_ = State::Idle;
    bool releaseWhenAnswered_ = false;         // a Release came while the Inhibit answer was pending
    std::uint32_t cookie_ = 0;                 // valid in State::Held
    std::uint64_t request_ = 0;                // numbers the Inhibit calls; an answer for another is ignored
    std::optional<QDBusPendingCall> pending_;  // the Inhibit call while State::Pending
    bool failureLogged_ = false;
    // Receives the answers; destroying it (with this object) disconnects them.
    std::unique_ptr<QObject> context_;
};
