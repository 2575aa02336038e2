/*
 * Presents the player on the session bus as an MPRIS media player. Method calls arrive in
 * handleMessage and end as player commands or calls on the control center and its operator;
 * property reads ask those same objects at the moment of the call. Only facts about the current
 * track are kept here, filled in when media loads. Events and a periodic poll lead to
 * AnnounceChanges, which compares a fresh snapshot with the last one sent and signals the
 * difference. Nothing is signalled until Register has obtained a bus name.
 */
#include "mpris/mpris_service.h"

#include "app/file_path.h"
#include "app/network_url.h"

#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/app_ini.h"
#include "app/logger.h"
#include "app/settings_keys.h"
#include "events/event_names.h"
#include "mpris/cover_cache.h"
#include "platform/hresult.h"
#include "playback/clip_info.h"
#include "playback/playback_controller.h"
#include "playback/playback_rate.h"
#include "playlist/control_center.h"
#include "playlist/loop_mode.h"
#include "playlist/playlist_adapter.h"

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr qint64 kMicro = 1000000;
// With REFERENCE_TIME counted in 100-nanosecond units this is 10. Values going out are divided by
// it and values coming in are multiplied.
constexpr REFERENCE_TIME kUnitsPerMicro = UNITS / kMicro;  // MPRIS counts microseconds
constexpr int kPollMs = 1000;

const char* const kMimeTypes[] = {
#include "tvx_mime_types.inc"
};

// This text only describes the object to clients that introspect it. Calls are dispatched by the
// handlers below and properties by RootProperty and PlayerProperty, so a member added in one place
// must be added in the others by hand.
const char kIntrospection[] = R"(<interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/>
  <method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
</interface>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/>
  <method name="Previous"/>
  <method name="Pause"/>
  <method name="PlayPause"/>
  <method name="Stop"/>
  <method name="Play"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="LoopStatus" type="s" access="readwrite"/>
  <property name="Rate" type="d" access="readwrite"/>
  <property name="Shuffle" type="b" access="readwrite"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="readwrite"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
</interface>
)";

// The Player properties announced through PropertiesChanged (Position never is; the rate limits
// and CanControl never change).
const char* const kAnnounced[] = {"PlaybackStatus", "LoopStatus", "Shuffle",       "Metadata",
                                  "Volume",         "Rate",       "CanGoNext",     "CanGoPrevious",
                                  "CanPlay",        "CanPause",   "CanSeek"};

void ReplyError(const QDBusConnection& connection, const QDBusMessage& message, const QString& name,
                const QString& text) {
    connection.send(message.createErrorReply(name, text));
}

void ReplyEmpty(const QDBusConnection& connection, const QDBusMessage& message) {
    connection.send(message.createReply());
}

const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString kUnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString kReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");

// D-Bus allows a method call without an interface. These two names then select the root interface,
// and any other name goes to the player: a bare "Quit" reaches HandleRoot, a bare "Play" reaches
// HandlePlayer.
bool IsRootMember(const QString& member) { return member == QLatin1String("Raise") || member == QLatin1String("Quit"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

std::unique_ptr<CMprisService> CMprisService::Start(CControlCenter& center, MprisHooks hooks, QDBusConnection bus) {
    // Media controls are optional, so a missing bus yields null and an Info line rather than an
    // error. Callers must be ready for a null result.
    if (!bus.isConnected()) {
        Print(LogSite("CMprisService::Start", LogLevel::Info), "No session bus: media controls (MPRIS) are off");
        return nullptr;
    }
    std::unique_ptr<CMprisService> service(new CMprisService(center, std::move(hooks), bus));
    // On failure the unique_ptr destroys the service, and its destructor releases whatever was
    // already registered, for example the object when no name could be had.
    if (!service->Register()) return nullptr;
    Print(LogSite("CMprisService::Start", LogLevel::Info), "Media controls (MPRIS) on the session bus as %s",
          service->serviceName_.toUtf8().constData());
    return service;
}

// Connects the event sources and prepares the timers, but puts nothing on the bus. Events that
// arrive before Register are dropped, because serviceName_ is still empty.
CMprisService::CMprisService(CControlCenter& center, MprisHooks hooks, QDBusConnection bus)
    : center_(center), hooks_(std::move(hooks)), bus_(bus) {
    using namespace event_names;
    center_.GetController()->AddMediaListener(this);
    Subscribe(*center_.GetController(), kVolumeChanged, &CMprisService::OnStateEvent);
    Subscribe(*center_.GetOperator(), kLoopModeChanged, &CMprisService::OnStateEvent);

    // Both timers are children of this QObject and are deleted with it.
    announceTimer_ = new QTimer(this);
    announceTimer_->setSingleShot(true);
    // A zero interval defers the work to the next pass of the event loop. Several events in one
    // pass restart the same timer and end in one signal, and the state is read after their
    // handlers have returned.
    announceTimer_->setInterval(0);
    QObject::connect(announceTimer_, &QTimer::timeout, this, [this] { AnnounceChanges(); });
    // The poll catches changes that have no subscription here, such as CanGoNext turning true when
    // rows are added to the playlist. When nothing differs it sends nothing.
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollMs);
    QObject::connect(pollTimer_, &QTimer::timeout, this, [this] { AnnounceChanges(); });
}

// The object is registered before the name, so a client that reacts to the name appearing finds an
// object that answers.
bool CMprisService::Register() {
    if (!bus_.registerVirtualObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::SingleNode)) {
        Print(LogSite("CMprisService::Register", LogLevel::Error), "Cannot register %s: %s", kObjectPath,
              bus_.lastError().message().toUtf8().constData());
        return false;
    }
    objectRegistered_ = true;
    // A second player on the same bus takes the per-process name MPRIS provides for that.
    for (const QString& name : {QString::fromLatin1(kServiceName),
                                QStringLiteral("%1.instance%2").arg(QLatin1String(kServiceName)).arg(getpid())}) {
        if (bus_.registerService(name)) {
            // From here on a non-empty serviceName_ also means "on the bus": the announcing
            // methods and the destructor test it.
            serviceName_ = name;
            break;
        }
    }
    if (serviceName_.isEmpty()) {
        Print(LogSite("CMprisService::Register", LogLevel::Error), "Cannot own the name %s: %s", kServiceName,
              bus_.lastError().message().toUtf8().constData());
        return false;
    }
    // This snapshot is the baseline for later comparisons. It is not signalled, since a client
    // that connects reads the starting values itself with GetAll.
    announced_ = PlayerStateProperties();
    pollTimer_->start();
    return true;
}

// Leaves the bus first, so no more calls come in, and then detaches from everything that would
// call back into this object. The control center, its controller and its operator must still be
// alive at this point.
CMprisService::~CMprisService() {
    if (!serviceName_.isEmpty()) bus_.unregisterService(serviceName_);
    if (objectRegistered_) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    center_.DetachAll(this);
    center_.GetController()->DetachAll(this);
    center_.GetController()->RemoveMediaListener(this);
    center_.GetOperator()->DetachAll(this);
}

QStringList CMprisService::SupportedMimeTypes() {
    QStringList types;
    for (const char* type : kMimeTypes) types << QString::fromLatin1(type);
    return types;
}

// ---------------------------------------------------------------------------------------------
// Properties

QVariant CMprisService::RootProperty(const QString& name) const {
    // A client is told that it can quit or raise the player only when the matching hook was
    // supplied. HandleRoot tests the same hooks before calling them.
    if (name == QLatin1String("CanQuit")) return bool(hooks_.quit);
    if (name == QLatin1String("CanRaise")) return bool(hooks_.raise);
    if (name == QLatin1String("HasTrackList")) return false;
    if (name == QLatin1String("Identity")) return QStringLiteral("Tavix Media Player");
    if (name == QLatin1String("DesktopEntry")) return QStringLiteral("tvx");
    if (name == QLatin1String("SupportedUriSchemes"))
        return QStringList{QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")};
    if (name == QLatin1String("SupportedMimeTypes")) return SupportedMimeTypes();
    // An invalid QVariant stands for "no such property", and both Get and SetProperty rely on
    // that. A known property must therefore always return a valid value.
    return QVariant();
}

QVariant CMprisService::PlayerProperty(const QString& name) const {
    if (name == QLatin1String("PlaybackStatus")) return PlaybackStatus();
    if (name == QLatin1String("LoopStatus")) return LoopStatus();
    if (name == QLatin1String("Rate")) return center_.GetController()->GetRate();
    if (name == QLatin1String("MinimumRate")) return kMinPlaybackRate;
    if (name == QLatin1String("MaximumRate")) return kMaxPlaybackRate;
    if (name == QLatin1String("Shuffle")) return Shuffle();
    if (name == QLatin1String("Metadata")) return Metadata();
    // The controller's 0 to 100 becomes the 0.0 to 1.0 of MPRIS: 35 is reported as 0.35.
    // SetProperty converts the other way.
    if (name == QLatin1String("Volume")) return center_.GetController()->GetVolume() / 100.0;
    if (name == QLatin1String("Position")) return PositionUs();
    if (name == QLatin1String("CanGoNext")) return CanGoNext();
    if (name == QLatin1String("CanGoPrevious")) return CanGoPrevious();
    if (name == QLatin1String("CanPlay")) return CanPlay();
    if (name == QLatin1String("CanPause")) return CanPause();
    if (name == QLatin1String("CanSeek")) return CanSeek();
    if (name == QLatin1String("CanControl")) return true;
    return QVariant();
}

QVariantMap CMprisService::AllRootProperties() const {
    QVariantMap all;
    for (const char* name : {"CanQuit", "CanRaise", "HasTrackList", "Identity", "DesktopEntry", "SupportedUriSchemes",
                             "SupportedMimeTypes"})
        all.insert(QLatin1String(name), RootProperty(QLatin1String(name)));
    return all;
}

// Used both as the baseline and for each comparison. A name added to kAnnounced needs a branch in
// PlayerProperty, or an invalid value ends up in the map.
QVariantMap CMprisService::PlayerStateProperties() const {
    QVariantMap state;
    for (const char* name : kAnnounced) state.insert(QLatin1String(name), PlayerProperty(QLatin1String(name)));
    return state;
}

// Builds on the snapshot, so GetAll and the change signals take their values from the same place.
// Position is added only here, because in the snapshot it would cause a signal at nearly every
// poll during playback.
QVariantMap CMprisService::AllPlayerProperties() const {
    QVariantMap all = PlayerStateProperties();
    for (const char* name : {"MinimumRate", "MaximumRate", "Position", "CanControl"})
        all.insert(QLatin1String(name), PlayerProperty(QLatin1String(name)));
    return all;
}

QString CMprisService::PlaybackStatus() const {
    const std::wstring state = center_.GetController()->GetStateName();
    if (state == L"Playing") return QStringLiteral("Playing");
    if (state == L"Paused") return QStringLiteral("Paused");
    return QStringLiteral("Stopped");  // Stopped, Loaded (not started yet), Aborted, before Init
}

// The player has one loop mode where MPRIS has two properties. playlist_shuffle reads as
// "Playlist" here with Shuffle true, and a mode not named below, such as single_file_no_loop,
// reads as "None".
QString CMprisService::LoopStatus() const {
    const std::wstring mode = center_.GetOperator()->GetLoopMode()->GetName();
    if (mode == L"single_file_loop") return QStringLiteral("Track");
    if (mode == L"playlist_loop" || mode == L"playlist_shuffle") return QStringLiteral("Playlist");
    return QStringLiteral("None");
}

bool CMprisService::Shuffle() const { return center_.GetOperator()->GetLoopMode()->GetName() == L"playlist_shuffle"; }

// The serial grows with each load, so playing the same file again gives a new id. That lets
// SetPosition recognise a request meant for an earlier item.
QString CMprisService::TrackId() const {
    return track_.present ? QString::fromLatin1(kTrackIdPrefix) + QString::number(track_.serial)
                          : QString::fromLatin1(kNoTrack);
}

// The track id is present even with no track. Facts that are not known are left out instead of
// being sent as empty strings or zeros.
QVariantMap CMprisService::Metadata() const {
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
    if (!track_.present) return metadata;
    if (track_.lengthUs > 0) metadata.insert(QStringLiteral("mpris:length"), track_.lengthUs);
    metadata.insert(QStringLiteral("xesam:title"), track_.title);
    // MPRIS defines xesam:artist as a list of strings, so the single artist is wrapped in one.
    if (!track_.artist.isEmpty()) metadata.insert(QStringLiteral("xesam:artist"), QStringList{track_.artist});
    if (!track_.album.isEmpty()) metadata.insert(QStringLiteral("xesam:album"), track_.album);
    if (track_.trackNumber > 0) metadata.insert(QStringLiteral("xesam:trackNumber"), track_.trackNumber);
    if (!track_.artUrl.isEmpty()) metadata.insert(QStringLiteral("mpris:artUrl"), track_.artUrl);
    metadata.insert(QStringLiteral("xesam:url"), track_.url);
    return metadata;
}

// With 10 units to the microsecond, a position of 25,000,000 is reported as 2,500,000, which is
// 2.5 seconds. Without loaded media the controller is not asked at all.
qint64 CMprisService::PositionUs() const {
    if (!IsLoaded()) return 0;
    return static_cast<qint64>(center_.GetController()->GetPositionTime() / kUnitsPerMicro);
}

bool CMprisService::IsLoaded() const { return center_.GetController()->IsLoaded(); }

// The loop mode answers without the operator's side effect of making row 0 active, so reading a
// property never moves the playlist's active row.
bool CMprisService::CanGoNext() const {
    CPlaylistOperator* op = center_.GetOperator();
    // The count is tested first, so the loop mode is not asked about an empty list.
    return op->GetCount() > 0 && op->GetLoopMode()->HasNext(*op);
}

bool CMprisService::CanGoPrevious() const {
    CPlaylistOperator* op = center_.GetOperator();
    return op->GetCount() > 0 && op->GetLoopMode()->HasPrevious(*op);
}

// Rows in the playlist are enough here, whereas CanPause and CanSeek need a loaded item.
bool CMprisService::CanPlay() const { return IsLoaded() || center_.GetOperator()->GetCount() > 0; }

bool CMprisService::CanPause() const { return IsLoaded(); }

// Seek and SetPosition use this as their gate too. track_ is not cleared when an item closes, so
// IsLoaded has to be asked as well as the stored facts.
bool CMprisService::CanSeek() const { return IsLoaded() && track_.present && track_.canSeek; }

// ---------------------------------------------------------------------------------------------
// Calls

QString CMprisService::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

// Returning true tells Qt that the message has been dealt with, so each handler must send its own
// reply, including for unknown members. Otherwise the caller waits until its call times out.
bool CMprisService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    if (interface == QLatin1String(kPropertiesInterface)) {
        HandleProperties(message, connection);
    } else if (interface == QLatin1String(kRootInterface) || (interface.isEmpty() && IsRootMember(message.member()))) {
        HandleRoot(message, connection);
    } else if (interface == QLatin1String(kPlayerInterface) || interface.isEmpty()) {
        HandlePlayer(message, connection);
    } else {
        return false;  // Qt answers the standard interfaces (introspection) and the unknown ones
    }
    return true;
}

void CMprisService::HandleProperties(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    const QString member = message.member();
    // The signature is compared before the arguments are touched: "ss" guarantees that args[0] and
    // args[1] exist and are strings. The other branches depend on their signatures in the same
    // way.
    if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        const QString interface = args[0].toString();
        const QString name = args[1].toString();
        QVariant value;
        if (interface == QLatin1String(kRootInterface))
            value = RootProperty(name);
        else if (interface == QLatin1String(kPlayerInterface))
            value = PlayerProperty(name);
        else
            return ReplyError(connection, message, kUnknownInterface,
                              QStringLiteral("No such interface: ") + interface);
        if (!value.isValid())
            return ReplyError(connection, message, kUnknownProperty, QStringLiteral("No such property: ") + name);
        // Get must answer with a D-Bus variant. Without the QDBusVariant wrapper the value would
        // go out as its bare type, for example a plain double for Volume.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return;
    }
    if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        const QString interface = args[0].toString();
        if (interface == QLatin1String(kRootInterface))
            connection.send(message.createReply(AllRootProperties()));
        else if (interface == QLatin1String(kPlayerInterface))
            connection.send(message.createReply(AllPlayerProperties()));
        else
            ReplyError(connection, message, kUnknownInterface, QStringLiteral("No such interface: ") + interface);
        return;
    }
    if (member == QLatin1String("Set") && message.signature() == QLatin1String("ssv")) {
        // The new value arrives wrapped in a QDBusVariant. It is unwrapped here so that
        // SetProperty can check the type the client really sent.
        return Reply(connection, message,
                     SetProperty(args[0].toString(), args[1].toString(), args[2].value<QDBusVariant>().variant()));
    }
    ReplyError(connection, message, kUnknownMethod, QStringLiteral("No such method or arguments: ") + member);
}

// An Outcome with an empty error means success, so a default-constructed one gives the empty
// reply.
void CMprisService::Reply(const QDBusConnection& connection, const QDBusMessage& message, const Outcome& outcome) {
    if (outcome.error.isEmpty())
        ReplyEmpty(connection, message);
    else
        ReplyError(connection, message, outcome.error, outcome.text);
}

// Refusals come in a fixed order: unknown interface, unknown property, wrong value, read-only.
// Whether a property is known is found by reading it, so the names need no second list here.
CMprisService::Outcome CMprisService::SetProperty(const QString& interface, const QString& name,
                                                  const QVariant& value) {
    auto refuse = [](const QString& error, const QString& text) { return Outcome{error, text}; };
    const bool known = interface == QLatin1String(kRootInterface)     ? RootProperty(name).isValid()
                       : interface == QLatin1String(kPlayerInterface) ? PlayerProperty(name).isValid()
                                                                      : false;
    if (interface != QLatin1String(kRootInterface) && interface != QLatin1String(kPlayerInterface))
        return refuse(kUnknownInterface, QStringLiteral("No such interface: ") + interface);
    if (!known) return refuse(kUnknownProperty, QStringLiteral("No such property: ") + name);
    const bool player = interface == QLatin1String(kPlayerInterface);

    if (player && name == QLatin1String("LoopStatus")) {
        // QVariant would convert a number to a string, so the type is checked first. A value of
        // another type becomes a null string, matches no status and is refused.
        const QString status = value.typeId() == QMetaType::QString ? value.toString() : QString();
        const wchar_t* mode = status == QLatin1String("None")       ? L"playlist_no_loop"
                              : status == QLatin1String("Track")    ? L"single_file_loop"
                              : status == QLatin1String("Playlist") ? L"playlist_loop"
                                                                    : nullptr;
        if (!mode) return refuse(kInvalidArgs, QStringLiteral("LoopStatus is \"None\", \"Track\" or \"Playlist\""));
        // The status it already has keeps the mode (single_file_no_loop stays, shuffle stays).
        if (status != LoopStatus()) SetLoopMode(mode);
        return {};
    }
    if (player && name == QLatin1String("Shuffle")) {
        if (value.typeId() != QMetaType::Bool) return refuse(kInvalidArgs, QStringLiteral("Shuffle is a boolean"));
        // Switching shuffle on replaces the current mode, so "Track" becomes "Playlist" in
        // LoopStatus. Switching it off selects playlist_loop, which keeps LoopStatus at
        // "Playlist"; when shuffle was not on, the mode stays as it is.
        if (value.toBool())
            SetLoopMode(L"playlist_shuffle");
        else if (Shuffle())
            SetLoopMode(L"playlist_loop");
        return {};
    }
    if (player && name == QLatin1String("Volume")) {
        // NaN has to be refused here, because std::clamp would pass it through and lround has no
        // defined result for it.
        if (value.typeId() != QMetaType::Double || std::isnan(value.toDouble()))
            return refuse(kInvalidArgs, QStringLiteral("Volume is a number (double)"));
        // Negative means 0; the engine's scale ends at 100.
        const double volume = std::clamp(value.toDouble(), 0.0, 1.0);
        // The command takes a whole number from 0 to 100: 0.356 becomes 36, and 1.7, clamped to
        // 1.0, becomes 100.
        center_.GetCommands().Run({PlayerCommandId::SetVolume, std::lround(volume * 100)});
        return {};
    }
    if (player && name == QLatin1String("Rate")) {
        if (value.typeId() != QMetaType::Double || std::isnan(value.toDouble()))
            return refuse(kInvalidArgs, QStringLiteral("Rate is a number (double)"));
        const double rate = value.toDouble();
        // MPRIS: a rate of 0 acts as Pause. Values outside MinimumRate..MaximumRate are clamped.
        if (rate == 0.0) {
            center_.GetCommands().Run({PlayerCommandId::Pause, 0});
            return {};
        }
        const double clamped = ClampPlaybackRate(rate);
        // The speed travels as an integer in thousandths, so a rate of 1.25 within the limits is
        // sent as 1250.
        center_.GetCommands().Run({PlayerCommandId::SetSpeed, std::llround(clamped * 1000)});
        return {};
    }
    // Reached only by properties that exist but have no branch above, such as Metadata and
    // everything on the root interface.
    return refuse(kReadOnly, name + QStringLiteral(" is read-only"));
}

// As the "Playlist Mode" menu: remember the keyword, save, then select the mode.
void CMprisService::SetLoopMode(const std::wstring& keyword) {
    CAppIni& ini = GetAppIni();
    ini.SetString(settings_keys::kLoopMode, keyword);
    ini.Save();
    // Nothing is scheduled here: the subscription to kLoopModeChanged, or at the latest the poll,
    // picks up the new mode.
    center_.GetOperator()->SetLoopMode(keyword);
}

void CMprisService::HandleRoot(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    if (member == QLatin1String("Raise") && message.signature().isEmpty()) {
        // Replying first means the client does not wait for whatever the hook does. A missing hook
        // still gets an empty reply; CanRaise is what tells the client that the call has no
        // effect.
        ReplyEmpty(connection, message);
        if (hooks_.raise) hooks_.raise();
        return;
    }
    if (member == QLatin1String("Quit") && message.signature().isEmpty()) {
        // Answer first: the hook may end the event loop and with it this object.
        ReplyEmpty(connection, message);
        // The delay lets handleMessage return before the hook runs. With this as the context
        // object, the call is dropped if the service is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (hooks_.quit) hooks_.quit();
        });
        return;
    }
    ReplyError(connection, message, kUnknownMethod, QStringLiteral("No such method or arguments: ") + member);
}

void CMprisService::HandlePlayer(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QString signature = message.signature();
    const QList<QVariant> args = message.arguments();
    if (signature.isEmpty()) {
        // The six calls without arguments differ only in the command they run, so they share one
        // lookup. A call such as "Play" with an argument skips this block and ends at the error at
        // the bottom.
        static const std::pair<const char*, PlayerCommandId> kTransport[] = {
            {"Next", PlayerCommandId::Next},   {"Previous", PlayerCommandId::Previous},
            {"Pause", PlayerCommandId::Pause}, {"PlayPause", PlayerCommandId::PlayPause},
            {"Play", PlayerCommandId::Play},   {"Stop", PlayerCommandId::Stop},
        };
        const auto* found = std::find_if(std::begin(kTransport), std::end(kTransport),
                                         [&](const auto& row) { return member == QLatin1String(row.first); });
        if (found == std::end(kTransport))
            return ReplyError(connection, message, kUnknownMethod, QStringLiteral("No such method: ") + member);
        center_.GetCommands().Run({found->second, 0});
        ReplyEmpty(connection, message);
        // The announcement runs after this call has returned. Effects that take longer are
        // reported by the media events or the poll.
        ScheduleAnnouncement();
        return;
    }
    if (member == QLatin1String("Seek") && signature == QLatin1String("x")) {
        // Seek and SetPosition reply with success even when they ignore the request, since MPRIS
        // treats an impossible seek as having no effect, not as an error.
        Seek(args[0].toLongLong());
        return ReplyEmpty(connection, message);
    }
    if (member == QLatin1String("SetPosition") && signature == QLatin1String("ox")) {
        SetPosition(args[0].value<QDBusObjectPath>().path(), args[1].toLongLong());
        return ReplyEmpty(connection, message);
    }
    if (member == QLatin1String("OpenUri") && signature == QLatin1String("s")) {
        return Reply(connection, message, OpenUri(args[0].toString()));
    }
    ReplyError(connection, message, kUnknownMethod, QStringLiteral("No such method or arguments: ") + member);
}

void CMprisService::Seek(qint64 offsetUs) {
    if (!CanSeek()) return;
    // A client may send any 64-bit offset: the sum saturates instead of overflowing, so a huge
    // step forward is past the end (Next) and a huge step back is the start.
    qint64 targetUs = 0;
    if (__builtin_add_overflow(PositionUs(), offsetUs, &targetUs))
        targetUs = offsetUs > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    // A step back beyond the start lands on the start: at 5 seconds an offset of -8 seconds gives
    // -3,000,000, which becomes 0.
    targetUs = std::max<qint64>(0, targetUs);
    // A target exactly at the end is still a seek. With a known length this test also keeps the
    // saturated maximum away from the multiplication below, which would overflow.
    if (track_.lengthUs > 0 && targetUs > track_.lengthUs) {
        center_.PlayNext();  // past the end: as Next
        return;
    }
    SeekTo(static_cast<REFERENCE_TIME>(targetUs) * kUnitsPerMicro);
}

void CMprisService::SetPosition(const QString& trackId, qint64 positionUs) {
    if (!CanSeek() || trackId != TrackId()) return;  // stale or unknown track
    // Unlike Seek, an out-of-range position is ignored: in a 200-second track, a request for 201
    // seconds does nothing, where a Seek to the same point would go to the next item.
    if (positionUs < 0 || (track_.lengthUs > 0 && positionUs > track_.lengthUs)) return;
    SeekTo(static_cast<REFERENCE_TIME>(positionUs) * kUnitsPerMicro);
}

// As the seek bar: through the player's commands (the seek is merged with others that wait and
// announced by the controller's "MediaSeeked" once it has run).
void CMprisService::SeekTo(REFERENCE_TIME position) { center_.GetCommands().Run({PlayerCommandId::SeekTo, position}); }

CMprisService::Outcome CMprisService::OpenUri(const QString& uri) {
    // Strict parsing makes a malformed URI invalid instead of letting Qt repair it, so it is
    // refused below.
    const QUrl url(uri, QUrl::StrictMode);
    // An http(s) address goes to the playlist as given (the engine opens it off this thread);
    // a file URI names a file that must exist; nothing else is opened.
    const bool address = url.isValid() && IsNetworkUrl(uri.toStdWString()) && !url.host().isEmpty();
    if (!address && (!url.isValid() || !url.isLocalFile()))
        return {kInvalidArgs, QStringLiteral("Only file, http and https URIs can be opened: ") + uri};
    const QString path = address ? uri : url.toLocalFile();
    // isFile is false for folders as well as for missing paths, so a folder URI gets this error
    // too.
    if (!address && !QFileInfo(path).isFile()) return {kInvalidArgs, QStringLiteral("No such file: ") + path};
    // Appended (a playlist file adds its rows), then its first row plays at once, as a double
    // click on that row would.
    IPlaylistAdapter* list = center_.GetOperator()->GetAdapter();
    if (!list)
        return {QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("The player has no playlist yet")};
    center_.AppendAndPlay({path.toStdWString()});
    ScheduleAnnouncement();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Signals

void CMprisService::ScheduleAnnouncement() {
    if (!serviceName_.isEmpty()) announceTimer_->start();
}

void CMprisService::AnnounceChanges() {
    if (serviceName_.isEmpty()) return;
    const QVariantMap now = PlayerStateProperties();
    QVariantMap changed;
    // A key that is not in announced_ gives an invalid value and so counts as changed. After a
    // pause, PlaybackStatus is sent while an unchanged Volume is left out.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    if (changed.isEmpty()) return;
    announced_ = now;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QString::fromLatin1(kPropertiesInterface),
                                   QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the new values and a list of names whose values
    // must be fetched again. That last list is empty because each change is sent with its value.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    bus_.send(signal);
}

// Clients work out the running position from the time and rate, and Position is not in
// PropertiesChanged, so this signal is how they learn of a jump. It is sent at once, without the
// announcement timer.
void CMprisService::EmitSeeked(qint64 positionUs) {
    if (serviceName_.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kPlayerInterface), QStringLiteral("Seeked"));
    signal << positionUs;
    bus_.send(signal);
}

// ---------------------------------------------------------------------------------------------
// Events

void CMprisService::OnMediaLoaded(CClipInfo& clip) {
    // Starting from an empty Track keeps the artist, album or cover of the previous item from
    // showing on one that has none.
    track_ = Track();
    track_.present = true;
    track_.serial = ++loads_;
    const QString path = QString::fromStdWString(clip.path);
    // The title is settled in steps: the file name is the fallback, the clip's own title replaces
    // it, and a non-empty title from the media tags below wins over both.
    track_.title = clip.title.empty() ? QFileInfo(path).fileName() : QString::fromStdWString(clip.title);
    track_.url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    // The duration is in seconds, so 183.5 becomes 183,500,000 microseconds.
    track_.lengthUs = static_cast<qint64>(std::llround(clip.duration * kMicro));
    track_.canSeek = clip.canSeekAbsolute != 0 && clip.duration > 0;
    CPlaybackController& controller = *center_.GetController();
    MediaTagFacts tags;
    // Only the title is guarded against an empty tag, because it already has a fallback. An empty
    // artist or album can be copied as it is, since Metadata leaves it out.
    if (controller.GetMediaTags(tags)) {
        if (!tags.title.empty()) track_.title = QString::fromStdWString(tags.title);
        track_.artist = QString::fromStdWString(tags.artist);
        track_.album = QString::fromStdWString(tags.album);
        track_.trackNumber = tags.track;
    }
    std::string cover;
    // A cover that is missing or cannot be stored leaves artUrl empty, and the item is announced
    // without a picture.
    if (controller.GetCoverArt(cover)) {
        const std::string file = StoreCoverArt(cover);
        if (!file.empty())
            track_.artUrl = QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded);
    }
    ScheduleAnnouncement();
}

void CMprisService::OnMediaState(MediaState state, CClipInfo*) {
    // Loading changes nothing a remote control sees until the item is loaded or fails.
    if (state != MediaState::Loading) ScheduleAnnouncement();
}

// The event's arguments are not needed: the timer reads the whole state afresh, so one handler
// serves both the volume and the loop mode.
void CMprisService::OnStateEvent(ISubject*, EventArg, EventArg) { ScheduleAnnouncement(); }

void CMprisService::OnMediaRate(double) { ScheduleAnnouncement(); }

// Runs for seeks from the player's own window as well as for those a client asked for, as both are
// reported by the controller.
void CMprisService::OnMediaSeeked(REFERENCE_TIME position) { EmitSeeked(static_cast<qint64>(position / kUnitsPerMicro)); }
