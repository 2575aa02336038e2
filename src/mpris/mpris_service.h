#pragma once
// CMprisService: the player on the session bus as an MPRIS 2.2 media player
// (org.mpris.MediaPlayer2.tvx, object /org/mpris/MediaPlayer2, interfaces org.mpris.MediaPlayer2
// and org.mpris.MediaPlayer2.Player), so media keys, the desktop's sound menu, phone remotes and
// playerctl-style clients drive it and see its state.
//
// Every request goes the way the main window's own controls go: transport, position and volume
// through the player's commands (playlist/player_commands.h: Play toggles, Next/Previous restart
// the control center's 500 ms shift delay, seeks are merged requests in 100-ns units), the loop mode through the playlist operator with
// settings::loop_mode saved as the mode menu does. So the window reflects whatever a client does,
// because it observes the same events. The service in turn observes the control center's media
// events, the controller's "VolumeChanged" and the operator's "LoopModeChanged", and emits
// org.freedesktop.DBus.Properties.PropertiesChanged with exactly the Player properties whose value
// changed (re-read on the next pass of the event loop, so a burst such as end-of-item followed by
// the next item's start is announced once, in its final state), plus a slow poll (1 s) for what no
// event announces (rows added to or removed from the playlist change CanGoNext and CanPlay).
// Position is never announced that way, as MPRIS asks; Seeked is emitted after every seek the
// controller carries out, whoever asked for it (its OnMediaSeeked), with the position sought.
//
// Mapping of the five loop modes:
//   mode                  LoopStatus  Shuffle      set LoopStatus -> mode    set Shuffle -> mode
//   single_file_no_loop   "None"      false        "None"     playlist_no_loop
//   single_file_loop      "Track"     false        "Track"    single_file_loop
//   playlist_no_loop      "None"      false        "Playlist" playlist_loop
//   playlist_loop         "Playlist"  false        true  -> playlist_shuffle
//   playlist_shuffle      "Playlist"  true         false -> playlist_loop (only when shuffling)
// Setting the LoopStatus the player already reports changes nothing (single_file_no_loop stays
// on "None", shuffling stays on "Playlist"): the five modes do not fit MPRIS's two properties
// exactly, and a client that writes back what it read must not change the mode.
//
// Rate: the controller's playback rate, read and written (set-speed), MinimumRate 0.25 and
// MaximumRate 4; a value outside them is clamped, 0 pauses (as MPRIS asks), one that is not a
// number is refused. Every change, whoever made it, is announced.
//
// Refusals, as MPRIS says: SetPosition with a track id other than the current one, a negative
// position or one past the end does nothing; Seek clamps before the start and acts as Next past
// the end; every call does nothing while no item is loaded where it needs one. OpenUri accepts
// "file" URIs of existing files only (an error otherwise); the file is appended to the playlist
// and started at once, as a double click on its row would. Positions are exact to the
// microsecond: the controller's position in 100-ns units (the target of a seek that waits).
//
// Metadata: xesam:title is the file's title tag (else the playlist's title, else the file name);
// xesam:artist, xesam:album and xesam:trackNumber come from its tags when it has them; mpris:artUrl
// is a "file" URL of its cover written once into the cache folder (mpris/cover_cache.h).
//
// Ownership: made by the start-up root (Start below) after the main window has wired the control
// center, and destroyed before the control center: it borrows the control center (and through it
// the controller and the operator), detaches from all three in its destructor, and gives its bus
// name back. The hooks are called on the user-interface thread: Raise at once, Quit on the next
// pass of the event loop after the answer has gone out, so the quit hook may close the main window
// and destroy this service.
// Threads: user-interface thread only; Qt D-Bus delivers the calls to it through its event loop
// (the object lives on that thread). No lock.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

#include "events/subject.h"
#include "platform/hresult.h"
#include "playback/media_listener.h"

class CControlCenter;
class QTimer;

// What only the windows can do for a client of the root interface.
struct MprisHooks {
    std::function<void()> raise;  // restore and bring the main window to the front
    std::function<void()> quit;   // close the player exactly as its close button does
};

class CMprisService : public QDBusVirtualObject, public CObserverOf<CMprisService>, private IMediaListener {
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.tvx";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // Track ids are this prefix and a number counting the loads of this run.
    static constexpr const char* kTrackIdPrefix = "/org/tvx/track/";

    // Registers the service on the bus (the session bus by default) for the wired control center.
    // Null when there is no bus or neither the name nor its ".instance<pid>" form can be had: the
    // player then runs without it, as before.
    static std::unique_ptr<CMprisService> Start(CControlCenter& center, MprisHooks hooks,
                                                QDBusConnection bus = QDBusConnection::sessionBus());

    ~CMprisService() override;
    CMprisService(const CMprisService&) = delete;
    CMprisService& operator=(const CMprisService&) = delete;

    // The bus name it holds.
    const QString& ServiceName() const { return serviceName_; }
    // The media types it announces (the same list as the desktop file's MimeType key).
    static QStringList SupportedMimeTypes();

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    CMprisService(CControlCenter& center, MprisHooks hooks, QDBusConnection bus);
    bool Register();

    // What the service knows of the loaded item (copied when it is loaded: the record belongs to
    // its playlist row, which may go away while the item still plays).
    struct Track {
        bool present = false;
        std::uint64_t serial = 0;
        QString title;
        QString artist;
        QString album;
        int trackNumber = 0;
        QString artUrl;  // the cover as a file of the cache folder; empty without one
        QString url;
        qint64 lengthUs = 0;
        bool canSeek = false;
    };

    // Properties.
    QVariant RootProperty(const QString& name) const;
    QVariant PlayerProperty(const QString& name) const;
    QVariantMap AllRootProperties() const;
    QVariantMap PlayerStateProperties() const;  // every Player property that is announced
    QVariantMap AllPlayerProperties() const;
    QString PlaybackStatus() const;
    QString LoopStatus() const;
    bool Shuffle() const;
    QVariantMap Metadata() const;
    QString TrackId() const;
    qint64 PositionUs() const;
    bool IsLoaded() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;

    // Calls. Each answers the message (an empty reply, a value or an error).
    void HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);
    void HandleRoot(const QDBusMessage& message, const QDBusConnection& connection);
    void HandlePlayer(const QDBusMessage& message, const QDBusConnection& connection);
    // What a call that may be refused did: done (no error name), or the D-Bus error and its text.
    struct Outcome {
        QString error;
        QString text;
    };
    static void Reply(const QDBusConnection& connection, const QDBusMessage& message, const Outcome& outcome);
    Outcome SetProperty(const QString& interface, const QString& name, const QVariant& value);
    void SetLoopMode(const std::wstring& keyword);
    void Seek(qint64 offsetUs);
    void SetPosition(const QString& trackId, qint64 positionUs);
    Outcome OpenUri(const QString& uri);
    void SeekTo(REFERENCE_TIME position);

    // Signals.
    void ScheduleAnnouncement();
    void AnnounceChanges();
    void EmitSeeked(qint64 positionUs);

    // The controller's media notifications (IMediaListener) and the named events observed.
    void OnMediaLoaded(CClipInfo& clip) override;
    void OnMediaState(MediaState state, CClipInfo* clip) override;
    void OnMediaSeeked(REFERENCE_TIME position) override;
    void OnMediaRate(double rate) override;
    void OnStateEvent(ISubject*, EventArg, EventArg);

    CControlCenter& center_;
    MprisHooks hooks_;
    QDBusConnection bus_;
    QString serviceName_;
    bool objectRegistered_ = false;

    Track track_;
    std::uint64_t loads_ = 0;
    QVariantMap announced_;            // the Player properties as last announced
    QTimer* announceTimer_ = nullptr;  // single shot, 0 ms: coalesces a burst of events (owned as child)
    QTimer* pollTimer_ = nullptr;      // 1 s: catches playlist edits (owned as child)
};
