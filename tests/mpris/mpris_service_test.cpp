// MPRIS over the real control center and engine: generated clips played offscreen with the dummy
// audio driver, driven and watched through a second connection to a private session bus, as a
// desktop's media controls would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "mpris/mpris_service.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/loop_mode.h"
#include "playlist/memory_playlist.h"
#include "support/http_test_server.h"
#include "support/desktop_test_support.h"

using namespace desktop_test;

namespace {

// The constants below are built at start-up in the order they stand here, so kFixtures must stay
// above the paths made from it. TVX_FIXTURES_DIR comes from the build as UTF-8 text.
const QString kFixtures = QString::fromUtf8(TVX_FIXTURES_DIR);
const QString kLong = kFixtures + QStringLiteral("/h264_aac.mkv");                // 5 s, video and audio
const QString kShortVideo = kFixtures + QStringLiteral("/playlist/short_c.mp4");  // 0.8 s
const QString kShortAudio = kFixtures + QStringLiteral("/playlist/short_a.wav");  // 0.8 s
const QString kPath = QString::fromLatin1(CMprisService::kObjectPath);
const QString kRoot = QString::fromLatin1(CMprisService::kRootInterface);
const QString kPlayer = QString::fromLatin1(CMprisService::kPlayerInterface);
// Property reads, writes and the PropertiesChanged signal go through this standard interface; the
// name of the interface that owns the property (kRoot or kPlayer) travels as the first argument.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A value that crossed the bus as a{sv} arrives as a QDBusArgument.
QVariant Plain(const QVariant& v) {
    // QtDBus leaves a map nested in a variant undecoded, because it cannot know the wanted type.
    // Every QDBusArgument is read as a{sv} here, which fits Metadata; a property of another
    // compound type would need a case of its own. Simple values and string lists arrive decoded
    // and pass through as they are.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v;
}

}  // namespace

// Records the signals the service emits, as a client sees them.
class CSignalRecorder : public QObject {
    Q_OBJECT
public:
    // One PropertiesChanged signal. The values in changed are kept as they came, so a nested map
    // such as Metadata is still undecoded here; Last decodes it on the way out.
    struct Change {
        QString interface;
        QVariantMap changed;
    };
    // Kept in order of arrival and not cleared during a test, so Last can find a value announced
    // long before the call that asks for it.
    std::vector<Change> changes;
    // Positions in microseconds, one per Seeked signal. Tests note the size before an action and
    // compare it afterwards to tell a new signal from earlier ones.
    std::vector<qlonglong> seeks;

    // The last value announced for a Player property, if any.
    std::optional<QVariant> Last(const QString& name) const {
        // The search runs from the newest signal back and skips signals that do not carry the
        // property. After {Volume: 0.4} and then {Rate: 2.0}, Last("Volume") still gives 0.4. The
        // interface is compared too, so a root property of the same name would not match.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->interface == QString::fromLatin1(CMprisService::kPlayerInterface) && it->changed.contains(name))
                return Plain(it->changed.value(name));
        return std::nullopt;
    }

public slots:
    // SetUp connects this slot by the text in SLOT(...), which is matched at run time: changing
    // the parameter types here without changing that text makes connect return false. The third
    // argument, the names of invalidated properties, is dropped, so a property announced only that
    // way is not seen by Last.
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        changes.push_back({interface, changed});
    }
    void OnSeeked(qlonglong position) { seeks.push_back(position); }
};

namespace {

// Each test gets a fresh object: an empty playlist, a control center, the service, a client
// connection and an empty recorder. Requests go from client_ over the bus to service_ and on to
// center_. The effects come back two ways, as signals in recorder_ and by reading center_ and
// list_ directly, so a test can compare what is announced with what really happened.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test's body, so the message about dbus-run-session is
        // what a run without a bus shows, instead of a row of failed calls.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        parent_.resize(320, 240);
        ASSERT_TRUE(center_.Init(&parent_, &list_, 500));
        MprisHooks hooks;
        // The hooks only count. They capture this, which holds because TearDown destroys the
        // service before the fixture's members go.
        hooks.raise = [this] { ++raised_; };
        hooks.quit = [this] { ++quit_; };
        service_ = CMprisService::Start(center_, hooks);
        ASSERT_TRUE(service_);
        // The plain name is free only when no other instance is on the bus, which is why a private
        // bus is needed; with the name taken the service picks a name with an instance suffix, as
        // ASecondPlayerTakesItsOwnInstanceName shows.
        ASSERT_EQ(service_->ServiceName(), QStringLiteral("org.mpris.MediaPlayer2.tvx"));
        // With a connection separate from the service's, calls and signals are marshalled and pass
        // through the bus daemon, as they do for a client in another process.
        client_ = std::make_unique<QDBusConnection>(ClientConnection(QStringLiteral("mpris-client")));
        // The client subscribes only once the service is running, because it needs the name the
        // service obtained. Both connects are asserted: a failed one would otherwise show up much
        // later as waits that time out.
        ASSERT_TRUE(client_->connect(service_->ServiceName(), kPath, kProperties, QStringLiteral("PropertiesChanged"),
                                     &recorder_, SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(client_->connect(service_->ServiceName(), kPath, kPlayer, QStringLiteral("Seeked"), &recorder_,
                                     SLOT(OnSeeked(qlonglong))));
    }
    void TearDown() override {
        // Playback stops and the graph is released while the service still exists, then the
        // service goes before the control center it was started on. The client handle is dropped
        // ahead of disconnectFromBus, since QtDBus keeps a connection open while a QDBusConnection
        // object refers to it; after that the next test can use the same name again.
        center_.StopPlayback();
        center_.ReleaseGraph();
        service_.reset();
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client"));
    }

    // The message is built by hand, without a proxy object, so a test can send unknown members and
    // wrong argument types and see the service's own answer. The caller must look at the reply's
    // type: an error comes back as a message, not as a test failure.
    QDBusMessage Method(const QString& interface, const QString& member, const QList<QVariant>& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(service_->ServiceName(), kPath, interface, member);
        call.setArguments(args);
        return Call(*client_, call);
    }
    QDBusMessage PlayerCall(const QString& member, const QList<QVariant>& args = {}) {
        QDBusMessage reply = Method(kPlayer, member, args);
        SpinFor(50);  // let the announcement that follows a call go out
        return reply;
    }
    // The answer to Properties.Get is one variant, so the value is taken out of its QDBusVariant
    // first and then decoded by Plain. An error or an empty reply gives an invalid QVariant rather
    // than a read of an argument that is not there.
    QVariant Get(const QString& interface, const QString& name) {
        QDBusMessage reply = Method(kProperties, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QVariant();
        return Plain(reply.arguments()[0].value<QDBusVariant>().variant());
    }
    QVariant Player(const char* name) { return Get(kPlayer, QString::fromLatin1(name)); }
    QVariantMap Metadata() { return Player("Metadata").toMap(); }
    // The value is wrapped in a QDBusVariant, as Properties.Set requires, and keeps its C++ type
    // on the way: 2.0 travels as a double and 2 as a 32-bit integer. The cases with a wrong type
    // depend on that.
    QDBusMessage Set(const QString& name, const QVariant& value) {
        return Method(kProperties, QStringLiteral("Set"), {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    }
    // Read from the controller and not over the bus, so it can confirm or contradict the
    // PlaybackStatus the service reports.
    std::wstring State() { return center_.GetController()->GetStateName(); }
    bool WaitForState(const wchar_t* state) {
        return WaitUntil([&] { return State() == state; });
    }
    // This compares the newest announced value only. It returns at once if that value already
    // matches, and keeps waiting while nothing has been announced, since an empty optional equals
    // no value. To prove a new announcement, the value waited for must differ from the one before.
    bool WaitForAnnounced(const char* name, const QVariant& value) {
        return WaitUntil([&] { return recorder_.Last(QString::fromLatin1(name)) == value; });
    }
    void Add(const std::vector<QString>& paths) {
        std::vector<std::wstring> list;
        for (const QString& p : paths) list.push_back(p.toStdWString());
        center_.AddFiles(list, true);
    }
    // The controller's exact position, in MPRIS's microseconds.
    qlonglong EnginePositionUs() { return static_cast<qlonglong>(center_.GetController()->GetPositionTime() / 10); }

    // Members are destroyed in reverse order. SetUp hands the addresses of parent_ and list_ to
    // center_, so both are declared ahead of it and outlive it.
    QWidget parent_;
    CMemoryPlaylist list_;
    CControlCenter center_;
    std::unique_ptr<CMprisService> service_;  // destroyed before the control center
    std::unique_ptr<QDBusConnection> client_;
    CSignalRecorder recorder_;
    int raised_ = 0;
    int quit_ = 0;
};

}  // namespace

// The expected values are typed as they arrive from the bus: Position, for example, is a qlonglong
// because D-Bus carries it as a 64-bit integer.
TEST_F(MprisTest, RootPropertiesAndTheIdlePlayer) {
    struct Case {
        const char* name;
        QVariant value;
    };
    const Case root[] = {
        {"Identity", QStringLiteral("Tavix Media Player")},
        {"DesktopEntry", QStringLiteral("tvx")},
        {"CanQuit", true},
        {"CanRaise", true},
        {"HasTrackList", false},
        {"SupportedUriSchemes", QStringList{QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")}},
    };
    for (const Case& c : root) EXPECT_EQ(Get(kRoot, QString::fromLatin1(c.name)), c.value) << c.name;
    // Only a sample of the types is checked, so adding a type to the service does not break the
    // test, while losing one of these does.
    const QStringList types = Get(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList();
    for (const char* type :
         {"video/x-matroska", "video/mp4", "audio/mpeg", "audio/flac", "application/x-tavix-playlist"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;

    // With an empty playlist nothing can be played, paused, sought or skipped, yet CanControl
    // stays true. Volume 1.0 is the controller's 100, and the two rate limits are the bounds that
    // the Rate test clamps to.
    const Case player[] = {
        {"PlaybackStatus", QStringLiteral("Stopped")},
        {"LoopStatus", QStringLiteral("Playlist")},
        {"Shuffle", false},
        {"Volume", 1.0},
        {"Position", qlonglong(0)},
        {"Rate", 1.0},
        {"MinimumRate", 0.25},
        {"MaximumRate", 4.0},
        {"CanGoNext", false},
        {"CanGoPrevious", false},
        {"CanPlay", false},
        {"CanPause", false},
        {"CanSeek", false},
        {"CanControl", true},
    };
    for (const Case& c : player) EXPECT_EQ(Player(c.name), c.value) << c.name;
    // The track id is a D-Bus object path, not a string, so it must be taken out as
    // QDBusObjectPath. MPRIS needs a valid path even when there is no track, hence the kNoTrack
    // value.
    EXPECT_EQ(Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QString::fromLatin1(CMprisService::kNoTrack));

    // GetAll gives the same values.
    QDBusMessage all = Method(kProperties, QStringLiteral("GetAll"), {kPlayer});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
    // GetAll returns the a{sv} itself and not inside a variant, so the argument is cast directly,
    // without the unwrapping that Get does.
    const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments()[0].value<QDBusArgument>());
    for (const Case& c : player) EXPECT_EQ(values.value(QString::fromLatin1(c.name)), c.value) << c.name;

    // Introspection lists both interfaces, so generic clients find the methods.
    QDBusMessage xml = Method(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(xml.arguments()[0].toString().contains(QStringLiteral("name=\"org.mpris.MediaPlayer2.Player\"")));
    EXPECT_TRUE(xml.arguments()[0].toString().contains(QStringLiteral("name=\"SetPosition\"")));

    // Adding rows is announced by the slow poll, though no event tells of it.
    Add({kLong});
    EXPECT_TRUE(WaitForAnnounced("CanPlay", true));
}

// One long sequence in which each block starts from the state the block before it left: the seeks
// need the paused clip, the refused positions need it at 2 s, and the volume table expects each
// refused value to leave the previous volume. Moving a block changes what the later ones should
// expect.
TEST_F(MprisTest, LoadPlayPauseSeekVolumeStop) {
    Add({kLong, kShortVideo});
    // Loaded by the controller, not started yet.
    ASSERT_TRUE(center_.GetController()->Load(list_.GetItemData(0)));
    // Loading goes on after Load returns; CanSeek turning true tells that the clip is ready. The
    // status must still be Stopped then, because loading alone does not start playback.
    ASSERT_TRUE(WaitForAnnounced("CanSeek", true));
    EXPECT_EQ(Player("PlaybackStatus"), QStringLiteral("Stopped"));
    const QVariantMap metadata = Metadata();
    const QString trackId = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    // The first track loaded gets number 1. The id is kept for the SetPosition calls below, which
    // take effect only with the id of the current track.
    EXPECT_EQ(trackId, QStringLiteral("/org/tvx/track/1"));
    // 5 s in microseconds, with 0.1 s of room, as the length of an encoded clip is seldom exactly
    // the round figure.
    EXPECT_NEAR(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 5000000, 100000);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("h264_aac.mkv"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:url")), QUrl::fromLocalFile(kLong).toString(QUrl::FullyEncoded));
    EXPECT_EQ(Player("CanPause"), true);
    EXPECT_EQ(Player("CanPlay"), true);
    // The announced metadata is the one Get returns.
    ASSERT_TRUE(recorder_.Last(QStringLiteral("Metadata")).has_value());
    EXPECT_EQ(recorder_.Last(QStringLiteral("Metadata"))->toMap().value(QStringLiteral("xesam:title")),
              QStringLiteral("h264_aac.mkv"));

    PlayerCall(QStringLiteral("Play"));
    ASSERT_TRUE(WaitForState(L"Playing"));
    EXPECT_TRUE(WaitForAnnounced("PlaybackStatus", QStringLiteral("Playing")));
    EXPECT_EQ(Player("PlaybackStatus"), QStringLiteral("Playing"));
    PlayerCall(QStringLiteral("Play"));  // already playing: no toggle
    SpinFor(100);
    EXPECT_EQ(State(), L"Playing");

    PlayerCall(QStringLiteral("Pause"));
    ASSERT_TRUE(WaitForState(L"Paused"));
    EXPECT_TRUE(WaitForAnnounced("PlaybackStatus", QStringLiteral("Paused")));
    PlayerCall(QStringLiteral("Pause"));  // already paused: no toggle
    SpinFor(100);
    EXPECT_EQ(State(), L"Paused");
    // The two positions are read one after the other, so they can be equal to the microsecond only
    // because playback is paused.
    EXPECT_EQ(Player("Position").toLongLong(), EnginePositionUs());

    // Seeks, each announced with where the engine really is.
    PlayerCall(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(trackId)), qlonglong(3000000)});
    ASSERT_TRUE(WaitUntil([&] { return !recorder_.seeks.empty(); }));
    EXPECT_EQ(recorder_.seeks.back(), 3000000);
    EXPECT_EQ(EnginePositionUs(), 3000000);
    EXPECT_EQ(Player("Position").toLongLong(), 3000000);
    // Seek is relative: 3000000 - 1000000 gives 2000000. SetPosition above is absolute.
    PlayerCall(QStringLiteral("Seek"), {qlonglong(-1000000)});
    ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() >= 2; }));
    EXPECT_EQ(recorder_.seeks.back(), 2000000);
    EXPECT_EQ(EnginePositionUs(), 2000000);
    // 2000000 - 30000000 is below zero, so the target becomes 0. The clamped seek is still a real
    // one and is announced with the position reached, not the one asked for.
    PlayerCall(QStringLiteral("Seek"), {qlonglong(-30000000)});  // before the start: to 0
    ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() >= 3; }));
    EXPECT_EQ(recorder_.seeks.back(), 0);
    EXPECT_EQ(EnginePositionUs(), 0);
    // Back to 2 s, the position each refused call below must leave untouched.
    PlayerCall(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(trackId)), qlonglong(2000000)});
    ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() >= 4; }));
    EXPECT_EQ(EnginePositionUs(), 2000000);

    // Refused without effect: another track's id, a negative position, one past the end.
    struct Refused {
        const char* what;
        QString track;
        qlonglong position;
    };
    // The clip is about 5 s long, so 60000000 (60 s) is past its end. SetPosition ignores such a
    // target, unlike Seek, which moves to the next item at the end of this test.
    const Refused refused[] = {
        {"stale track id", QStringLiteral("/org/tvx/track/99"), 1000000},
        {"no-track id", QString::fromLatin1(CMprisService::kNoTrack), 1000000},
        {"negative position", trackId, -1},
        {"past the end", trackId, 60000000},
    };
    for (const Refused& r : refused) {
        // A refused SetPosition answers with a normal reply, so the reply cannot show the refusal.
        // It is shown by what stays the same after a further 100 ms: the position, the number of
        // Seeked signals and the state.
        const size_t seeks = recorder_.seeks.size();
        QDBusMessage reply =
            PlayerCall(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(r.track)), r.position});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << r.what;
        SpinFor(100);
        EXPECT_EQ(EnginePositionUs(), 2000000) << r.what;
        EXPECT_EQ(recorder_.seeks.size(), seeks) << r.what;
        EXPECT_EQ(State(), L"Paused") << r.what;
    }

    // Volume: through the controller, announced, clamped; a wrong type is refused.
    struct VolumeCase {
        QVariant value;
        bool accepted;
        int engineVolume;
    };
    // MPRIS volume times 100 is the controller's volume: 0.4 gives 40, -0.5 is raised to 0 and 3.0
    // is lowered to 100. The text is refused, so its row expects the 100 left by the row above;
    // the rows must keep their order.
    const VolumeCase volumes[] = {
        {0.4, true, 40}, {-0.5, true, 0}, {3.0, true, 100}, {QStringLiteral("loud"), false, 100}, {0.25, true, 25},
    };
    for (const VolumeCase& v : volumes) {
        QDBusMessage reply = Set(QStringLiteral("Volume"), v.value);
        EXPECT_EQ(reply.type() == QDBusMessage::ReplyMessage, v.accepted) << v.value.toString().toStdString();
        EXPECT_EQ(center_.GetController()->GetVolume(), v.engineVolume) << v.value.toString().toStdString();
    }
    EXPECT_TRUE(WaitForAnnounced("Volume", 0.25));
    EXPECT_EQ(Player("Volume"), 0.25);
    // A change made by the window (the volume slider) is announced the same way.
    center_.GetController()->SetVolume(70);
    EXPECT_TRUE(WaitForAnnounced("Volume", 0.7));

    PlayerCall(QStringLiteral("PlayPause"));
    ASSERT_TRUE(WaitForState(L"Playing"));
    EXPECT_TRUE(WaitForAnnounced("PlaybackStatus", QStringLiteral("Playing")));
    PlayerCall(QStringLiteral("Stop"));
    ASSERT_TRUE(WaitForState(L"Stopped"));
    EXPECT_TRUE(WaitForAnnounced("PlaybackStatus", QStringLiteral("Stopped")));
    EXPECT_EQ(Player("PlaybackStatus"), QStringLiteral("Stopped"));

    // A seek past the end acts as Next.
    PlayerCall(QStringLiteral("PlayPause"));
    ASSERT_TRUE(WaitForState(L"Playing"));
    // The number of Seeked signals before the step. It must be unchanged afterwards, since moving
    // to another item is told by new metadata and not as a seek.
    const size_t seeks = recorder_.seeks.size();
    PlayerCall(QStringLiteral("Seek"), {qlonglong(60000000)});
    ASSERT_TRUE(
        WaitUntil([&] { return Metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("short_c.mp4"); }));
    EXPECT_EQ(list_.GetActive(), 1);
    EXPECT_EQ(recorder_.seeks.size(), seeks);
}

// Rate is read and written: the speed of playback (pitch kept), 0.25 to 4; outside values are
// clamped, 0 pauses (as MPRIS asks), what is no number is refused; every change is announced,
// also one made with the keys. At 2.0 the position moves about 6 s in 3 s of wall time.
TEST_F(MprisTest, RateSetsTheSpeedClampsPausesAtZeroAndIsAnnounced) {
    // A longer clip is needed: about 3.3 s of playback at double speed moves some 6.6 s, which
    // would run past the end of the 5 s clip.
    const QString twenty = kFixtures + QStringLiteral("/playback/long20.mkv");
    Add({twenty});
    ASSERT_TRUE(center_.GetController()->Load(list_.GetItemData(0)));
    PlayerCall(QStringLiteral("Play"));
    ASSERT_TRUE(WaitForState(L"Playing"));

    // The rate is checked in three places: the controller, the announcement and the property read
    // back.
    ASSERT_EQ(Set(QStringLiteral("Rate"), 2.0).type(), QDBusMessage::ReplyMessage);
    EXPECT_DOUBLE_EQ(center_.GetController()->GetRate(), 2.0);
    EXPECT_TRUE(WaitForAnnounced("Rate", 2.0));
    EXPECT_EQ(Player("Rate"), 2.0);
    // The clock follows: a band around 6 s in 3 s (measured once the new rate is heard).
    SpinFor(300);
    const qlonglong p0 = Player("Position").toLongLong();
    const auto t0 = std::chrono::steady_clock::now();
    SpinFor(3000);
    const qlonglong p1 = Player("Position").toLongLong();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The wait is not exactly 3 s on a busy machine, so the movement is scaled to 3 s of measured
    // wall time. If 6.2 s of media pass in 3.1 s, 6.2 * 3 / 3.1 gives 6.0. The band of 1.2 allows
    // 20 percent either way.
    EXPECT_NEAR((p1 - p0) / 1e6 * 3.0 / wall, 6.0, 1.2);

    // The rows run in order on one player. The refused ones expect 1.5, the rate set by the
    // "within" row, so they must stay behind it. A negative rate is clamped to 0.25 like any value
    // that is too small; only 0 has a meaning of its own and is tested after the table. The
    // integer is refused for its D-Bus type, although 2 lies within the range.
    const struct {
        const char* what;
        QVariant value;
        bool accepted;
        double rate;
    } cases[] = {
        {"above the maximum", 10.0, true, 4.0},
        {"below the minimum", 0.1, true, 0.25},
        {"negative", -2.0, true, 0.25},
        {"within", 1.5, true, 1.5},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false, 1.5},
        {"a text", QStringLiteral("fast"), false, 1.5},
        {"an integer", 2, false, 1.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Set(QStringLiteral("Rate"), c.value).type() == QDBusMessage::ReplyMessage, c.accepted) << c.what;
        EXPECT_DOUBLE_EQ(center_.GetController()->GetRate(), c.rate) << c.what;
        EXPECT_EQ(Player("Rate"), c.rate) << c.what;
    }
    EXPECT_TRUE(WaitForAnnounced("Rate", 1.5));
    // 0 pauses and keeps the rate.
    ASSERT_EQ(Set(QStringLiteral("Rate"), 0.0).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitForState(L"Paused"));
    // Neither 0 nor the minimum of 0.25 is stored, so playback can go on at the speed it had.
    EXPECT_DOUBLE_EQ(center_.GetController()->GetRate(), 1.5);
    // A change from the keys is announced as well.
    ASSERT_TRUE(center_.GetCommands().Run(L"speed-reset"));
    EXPECT_TRUE(WaitForAnnounced("Rate", 1.0));
}

// Seek's offset is any 64-bit number a client sends: the sum with the position saturates, so the
// largest steps forward are past the end (Next) and the largest steps back reach the start.
TEST_F(MprisTest, SeekOffsetsSaturate) {
    Add({kLong, kShortVideo});
    constexpr qlonglong kMax = std::numeric_limits<qlonglong>::max();
    constexpr qlonglong kMin = std::numeric_limits<qlonglong>::min();
    struct Case {
        const char* name;
        qlonglong offset;
        bool next;            // acts as Next
        qlonglong positionUs;  // otherwise where it seeks to
    };
    // Each row starts at 2000000. kMax + 2000000 does not fit in 64 bits, and kMax - 1000000 +
    // 2000000 is over by exactly 1000000. kMin + 2000000 fits but lies far below zero, so it ends
    // at 0. Without saturation the forward sums would not stay past the end.
    const Case cases[] = {
        {"largest step back", kMin, false, 0},
        {"one second back", -1000000, false, 1000000},
        {"largest step forward", kMax, true, 0},
        {"forward step that overflows by a second", kMax - 1000000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that act as Next leave row 1 active and loaded, so each turn first goes back to row
        // 0 and loads it anew.
        center_.StopPlayback();
        list_.SetActive(0);
        ASSERT_TRUE(center_.GetController()->Load(list_.GetItemData(0)));
        ASSERT_TRUE(WaitUntil([&] { return Player("CanSeek") == QVariant(true); }));
        PlayerCall(QStringLiteral("Play"));
        ASSERT_TRUE(WaitForState(L"Playing"));
        // Paused, the position stands still, so the sums in the table start from exactly 2 s and
        // the results can be compared exactly.
        PlayerCall(QStringLiteral("Pause"));
        ASSERT_TRUE(WaitForState(L"Paused"));
        const size_t before = recorder_.seeks.size();
        // The controller takes whole seconds here, so 2 becomes 2000000 in the signal.
        center_.GetController()->SetPosition(2);  // announced as Seeked too: wait for it
        ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() > before && recorder_.seeks.back() == 2000000; }));
        ASSERT_EQ(EnginePositionUs(), 2000000);
        // Time for a late announcement of the preparing seek to arrive, so that it is not counted
        // as the answer to the Seek under test.
        SpinFor(100);
        const size_t seeks = recorder_.seeks.size();
        PlayerCall(QStringLiteral("Seek"), {c.offset});
        if (c.next) {
            EXPECT_TRUE(WaitUntil(
                [&] { return Metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("short_c.mp4"); }));
            EXPECT_EQ(list_.GetActive(), 1);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() > seeks; }));
            EXPECT_EQ(recorder_.seeks.back(), c.positionUs);
            EXPECT_EQ(EnginePositionUs(), c.positionUs);
            EXPECT_EQ(list_.GetActive(), 0);
        }
    }
}

// The service must tell a jump from ordinary progress: steady playback moves the position too but
// must not give a Seeked signal.
TEST_F(MprisTest, ASeekFromTheWindowIsAnnouncedAsSeeked) {
    Add({kLong});
    PlayerCall(QStringLiteral("PlayPause"));  // nothing loaded: plays the active row
    ASSERT_TRUE(WaitForState(L"Playing"));
    SpinFor(600);  // a few position polls of steady playback: no Seeked
    EXPECT_TRUE(recorder_.seeks.empty());
    center_.GetController()->SetPosition(4);  // as the seek slider does
    ASSERT_TRUE(WaitUntil([&] { return !recorder_.seeks.empty(); }));
    // The first signal recorded must be this seek, with the target itself, though playback runs on
    // while the test waits.
    EXPECT_EQ(recorder_.seeks.front(), 4000000);
}

TEST_F(MprisTest, NextAndPreviousMoveThroughThePlaylistAsTheButtonsDo) {
    // Three items long enough to still play while the test looks at them.
    Add({kLong, kFixtures + QStringLiteral("/h264_aac.mp4"), kFixtures + QStringLiteral("/mpeg4_mp3.avi")});
    // Without a loop the list has real ends, which the CanGoPrevious and CanGoNext checks on the
    // first and last row rely on.
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    PlayerCall(QStringLiteral("Play"));
    ASSERT_TRUE(WaitForState(L"Playing"));
    ASSERT_TRUE(WaitUntil([&] { return recorder_.Last(QStringLiteral("Metadata")).has_value(); }));
    EXPECT_EQ(Player("CanGoPrevious"), false);  // first row, no loop
    EXPECT_EQ(Player("CanGoNext"), true);
    const QString firstId = Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();

    // Two requests: each moves the active row, the shift delay loads the row reached (row 2).
    PlayerCall(QStringLiteral("Next"));
    // The second request arrives without waiting for the first to load anything. Starting from row
    // 0, the two steps must add up to row 2, not end at row 1.
    PlayerCall(QStringLiteral("Next"));
    ASSERT_TRUE(
        WaitUntil([&] { return Metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("mpeg4_mp3.avi"); }));
    EXPECT_EQ(list_.GetActive(), 2);
    EXPECT_NE(Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), firstId);
    EXPECT_TRUE(WaitForAnnounced("CanGoNext", false));  // last row, no loop
    EXPECT_EQ(Player("CanGoPrevious"), true);

    PlayerCall(QStringLiteral("Previous"));
    ASSERT_TRUE(
        WaitUntil([&] { return Metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("h264_aac.mp4"); }));
    EXPECT_EQ(list_.GetActive(), 1);
    EXPECT_TRUE(WaitForState(L"Playing"));
}

TEST_F(MprisTest, LoopStatusAndShuffleMapOntoTheLoopModes) {
    Add({kShortAudio, kShortVideo});
    struct Case {
        const char* property;
        QVariant value;
        bool accepted;
        const wchar_t* mode;  // loop mode afterwards
        const char* loopStatus;
        bool shuffle;
    };
    // The rows form a chain, each starting from the mode the row above left. LoopStatus "Playlist"
    // during shuffle changes nothing because shuffle already reports "Playlist"; turning Shuffle
    // off then gives playlist_loop. "None" and "Track" end shuffle. The last three rows are
    // refused, for an unknown word or a wrong type, and must leave playlist_no_loop as it was.
    const Case cases[] = {
        {"LoopStatus", QStringLiteral("Track"), true, L"single_file_loop", "Track", false},
        {"LoopStatus", QStringLiteral("None"), true, L"playlist_no_loop", "None", false},
        {"LoopStatus", QStringLiteral("Playlist"), true, L"playlist_loop", "Playlist", false},
        {"Shuffle", true, true, L"playlist_shuffle", "Playlist", true},
        {"LoopStatus", QStringLiteral("Playlist"), true, L"playlist_shuffle", "Playlist", true},  // shuffle stays
        {"Shuffle", false, true, L"playlist_loop", "Playlist", false},
        {"Shuffle", false, true, L"playlist_loop", "Playlist", false},  // not shuffling: nothing to do
        {"LoopStatus", QStringLiteral("Track"), true, L"single_file_loop", "Track", false},
        {"Shuffle", true, true, L"playlist_shuffle", "Playlist", true},  // shuffle from a single-file mode
        {"LoopStatus", QStringLiteral("None"), true, L"playlist_no_loop", "None", false},
        {"LoopStatus", QStringLiteral("Sometimes"), false, L"playlist_no_loop", "None", false},
        {"LoopStatus", 2, false, L"playlist_no_loop", "None", false},
        {"Shuffle", QStringLiteral("yes"), false, L"playlist_no_loop", "None", false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.property) + "=" + c.value.toString().toStdString();
        QDBusMessage reply = Set(QString::fromLatin1(c.property), c.value);
        EXPECT_EQ(reply.type() == QDBusMessage::ReplyMessage, c.accepted) << what;
        EXPECT_EQ(center_.GetOperator()->GetLoopMode()->GetName(), c.mode) << what;
        EXPECT_EQ(GetAppIni().GetString(settings_keys::kLoopMode), c.mode) << what;  // saved as the menu does
        EXPECT_EQ(Player("LoopStatus"), QString::fromLatin1(c.loopStatus)) << what;
        EXPECT_EQ(Player("Shuffle"), c.shuffle) << what;
    }
    EXPECT_TRUE(WaitForAnnounced("LoopStatus", QStringLiteral("None")));
    EXPECT_TRUE(WaitForAnnounced("Shuffle", false));

    // Writing back the status it reports keeps a mode MPRIS cannot name by itself.
    center_.GetOperator()->SetLoopMode(L"single_file_no_loop");
    // Two modes report "None": this one and playlist_no_loop. Mapping the written word straight
    // back would turn the single-file mode into the playlist one, so a write that equals the
    // reported status must change nothing.
    EXPECT_EQ(Player("LoopStatus"), QStringLiteral("None"));
    EXPECT_EQ(Set(QStringLiteral("LoopStatus"), QStringLiteral("None")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(center_.GetOperator()->GetLoopMode()->GetName(), L"single_file_no_loop");

    // A mode picked in the window's menu is announced too.
    center_.GetOperator()->SetLoopMode(L"single_file_loop");
    EXPECT_TRUE(WaitForAnnounced("LoopStatus", QStringLiteral("Track")));
    center_.GetOperator()->SetLoopMode(L"playlist_shuffle");
    // Shuffle and LoopStatus are waited for one by one; they may come in one signal or in two, as
    // Last looks for each property on its own.
    EXPECT_TRUE(WaitForAnnounced("Shuffle", true));
    EXPECT_TRUE(WaitForAnnounced("LoopStatus", QStringLiteral("Playlist")));
}

TEST_F(MprisTest, TheEndOfTheLastItemIsAnnouncedAsStopped) {
    Add({kShortVideo});
    center_.GetOperator()->SetLoopMode(L"playlist_no_loop");
    PlayerCall(QStringLiteral("Play"));
    // Seeing Playing announced first makes sure the Stopped awaited next belongs to the end of the
    // clip and not to the time before it started. The clip lasts only 0.8 s.
    ASSERT_TRUE(
        WaitUntil([&] { return recorder_.Last(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing"); }));
    ASSERT_TRUE(WaitForAnnounced("PlaybackStatus", QStringLiteral("Stopped")));
    EXPECT_EQ(State(), L"Stopped");
    EXPECT_EQ(Player("PlaybackStatus"), QStringLiteral("Stopped"));
    EXPECT_EQ(Player("CanGoNext"), false);
    // The item stays the current track, and Play starts it again.
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:title")), QStringLiteral("short_c.mp4"));
    PlayerCall(QStringLiteral("Play"));
    EXPECT_TRUE(WaitForState(L"Playing"));
}

TEST_F(MprisTest, OpenUriAppendsAFileAndPlaysIt) {
    Add({kLong});
    struct Case {
        QString uri;
        bool accepted;
    };
    // The addresses fail for different reasons: schemes the player does not list, an http address
    // with no host, a file that does not exist, a folder, and a text with no scheme.
    const Case refused[] = {
        {QStringLiteral("ftp://example.invalid/clip.mp4"), false},
        {QStringLiteral("rtmp://example.invalid/live"), false},
        {QStringLiteral("http:///clip.mp4"), false},  // no host
        {QUrl::fromLocalFile(kFixtures + QStringLiteral("/missing.mkv")).toString(), false},
        {QUrl::fromLocalFile(kFixtures).toString(), false},  // a folder
        {QStringLiteral("not a uri at all"), false},
    };
    for (const Case& c : refused) {
        QDBusMessage reply = PlayerCall(QStringLiteral("OpenUri"), {c.uri});
        // Unlike an out-of-range SetPosition, a refused OpenUri answers with an error. The count
        // shows that nothing was appended before the refusal.
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.uri.toStdString();
        EXPECT_EQ(list_.GetCount(), 1) << c.uri.toStdString();
    }
    EXPECT_EQ(State(), L"Stopped");

    QDBusMessage reply = PlayerCall(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(kShortVideo).toString()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(list_.GetCount(), 2);
    // The new row becomes the active one, so OpenUri both appends and switches to it, leaving the
    // earlier row in the list.
    EXPECT_EQ(list_.GetActive(), 1);
    EXPECT_EQ(QString::fromStdWString(list_.GetItemData(1)->path), kShortVideo);
    EXPECT_TRUE(
        WaitUntil([&] { return Metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("short_c.mp4"); }));

    // An address is appended as given and its load starts (the server never answers).
    CHttpTestServer server;
    server.Stall("/clip.mkv");
    const QString address = QString::fromStdString(server.Url("/clip.mkv"));
    reply = PlayerCall(QStringLiteral("OpenUri"), {address});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(list_.GetCount(), 3);
    EXPECT_EQ(list_.GetActive(), 2);
    EXPECT_EQ(QString::fromStdWString(list_.GetItemData(2)->path), address);
    // The request reaching the server is the proof that loading began, as a stalled answer gives
    // no metadata to wait for.
    EXPECT_TRUE(WaitUntil([&] { return server.Requests("/clip.mkv") >= 1; }));
    // The server is a local object and is gone before TearDown runs, so the load that still waits
    // on it is stopped here first.
    center_.StopPlayback();
}

TEST_F(MprisTest, RaiseAndQuitReachTheWindowAndWrongCallsAreErrors) {
    EXPECT_EQ(Method(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(raised_, 1);
    EXPECT_EQ(Method(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    // Quit is waited for because its hook need not have run by the time the reply arrives; Raise
    // is checked right after its reply.
    EXPECT_TRUE(WaitUntil([&] { return quit_ == 1; }));

    struct Case {
        const char* what;
        QDBusMessage reply;
        const char* error;
    };
    // The calls are made while the table is being filled, from top to bottom; the loop below only
    // looks at the stored replies. A known method with arguments of the wrong type gives
    // UnknownMethod, because methods are matched together with their signature.
    const Case cases[] = {
        {"unknown property", Method(kProperties, QStringLiteral("Get"), {kPlayer, QStringLiteral("Colour")}),
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"unknown interface",
         Method(kProperties, QStringLiteral("Get"), {QStringLiteral("org.example"), QStringLiteral("Volume")}),
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"read-only root",
         Method(kProperties, QStringLiteral("Set"),
                {kRoot, QStringLiteral("Identity"), QVariant::fromValue(QDBusVariant(QStringLiteral("x")))}),
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"read-only player", Set(QStringLiteral("Position"), qlonglong(5)),
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"unknown method", Method(kPlayer, QStringLiteral("Rewind")), "org.freedesktop.DBus.Error.UnknownMethod"},
        {"wrong arguments", Method(kPlayer, QStringLiteral("Seek"), {QStringLiteral("far")}),
         "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.type(), QDBusMessage::ErrorMessage) << c.what;
        EXPECT_EQ(c.reply.errorName(), QString::fromLatin1(c.error)) << c.what;
    }
}

TEST_F(MprisTest, ASecondPlayerTakesItsOwnInstanceName) {
    // Another process stands in as a connection of its own.
    CControlCenter other;
    {
        // The block ends the second service's life before its connection is closed below and
        // before the control center it refers to is destroyed.
        auto second = CMprisService::Start(other, MprisHooks(), ClientConnection(QStringLiteral("second-player")));
        ASSERT_TRUE(second);
        // The process id makes the suffix, so players in different processes get different names.
        EXPECT_EQ(second->ServiceName(), QStringLiteral("org.mpris.MediaPlayer2.tvx.instance%1").arg(getpid()));
        EXPECT_EQ(Method(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(raised_, 1);  // the first service still answers under the main name
        // The second answers under its own name (without hooks it can neither raise nor quit).
        QDBusMessage get =
            QDBusMessage::createMethodCall(second->ServiceName(), kPath, kProperties, QStringLiteral("Get"));
        get << kRoot << QStringLiteral("CanRaise");
        QDBusMessage reply = Call(*client_, get);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(reply.arguments()[0].value<QDBusVariant>().variant(), false);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second-player"));
}

// A plain TEST without the fixture, whose SetUp insists on a session bus. The connection made here
// points to a socket that does not exist and so is not connected.
TEST(MprisWithoutBus, StartsNothing) {
    QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tvx-test-bus"), QStringLiteral("nowhere"));
    CControlCenter center;
    // A missing bus is reported by a null result. The subscription count shows that the failed
    // start left nothing registered on the control center that could later call into a service
    // that does not exist.
    EXPECT_EQ(CMprisService::Start(center, MprisHooks(), nowhere), nullptr);
    EXPECT_EQ(center.SubscriptionCount(), 0u);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

#include "mpris_service_test.moc"

// Positions travel in exact units both ways: a position set while paused below the second reads
// back to the microsecond, and the Seeked signal names it.
TEST_F(MprisTest, APositionBelowTheSecondReadsBackExactly) {
    Add({kLong});
    PlayerCall(QStringLiteral("PlayPause"));
    ASSERT_TRUE(WaitForState(L"Playing"));
    PlayerCall(QStringLiteral("Pause"));
    ASSERT_TRUE(WaitForState(L"Paused"));
    const QString trackId = Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    // None of these targets is a whole number of milliseconds, so any rounding on the way would
    // show: 2345678 kept in milliseconds would read back as 2345000. The controller's time divided
    // by 10 gives microseconds, which leaves room for each of them.
    for (const qlonglong target : {qlonglong(2345678), qlonglong(1000001), qlonglong(3999999)}) {
        const size_t seeks = recorder_.seeks.size();
        PlayerCall(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(trackId)), target});
        // Read straight after the call, before Seeked is waited for: a client must get the new
        // position at once. The same read after the signal shows that the finished seek did not
        // replace it with a rounded one.
        EXPECT_EQ(Player("Position").toLongLong(), target);
        ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() > seeks; })) << target;
        EXPECT_EQ(recorder_.seeks.back(), target);
        EXPECT_EQ(Player("Position").toLongLong(), target);
        EXPECT_EQ(EnginePositionUs(), target);
    }
    PlayerCall(QStringLiteral("Seek"), {qlonglong(-1234567)});
    // The last target in the loop was 3999999, so the step back leads to 2765432. The wait is for
    // the value itself, because the loop has already recorded other signals.
    ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.back() == 3999999 - 1234567; }));
    EXPECT_EQ(Player("Position").toLongLong(), 3999999 - 1234567);
}

TEST_F(MprisTest, TagsAndTheCoverOfMusicReachTheMetadata) {
    // The process id keeps test runs at the same time out of each other's folder, and removing the
    // folder first makes sure a cover found there was written by this run.
    const QString cache = QDir::temp().filePath(QStringLiteral("tvx-mpris-cache-%1").arg(getpid()));
    QDir(cache).removeRecursively();
    // The variable is changed for the whole process, so the old value is kept to be put back at
    // the end. The service is already running at this point, so the path check below also shows
    // that the folder is not fixed at its start.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    const QString tagged = kFixtures + QStringLiteral("/music/tagged_cover.mp3");
    const QString plain = kFixtures + QStringLiteral("/music/untagged.mp3");
    Add({tagged, plain, tagged});

    ASSERT_TRUE(center_.GetController()->Load(list_.GetItemData(0)));
    // The artist appears only when the tags of the loaded item are known, so waiting for it means
    // the other tag fields can be read from the same metadata.
    ASSERT_TRUE(WaitUntil([&] { return Metadata().contains(QStringLiteral("xesam:artist")); }));
    QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("Blue Orchid"));
    // MPRIS defines the artist as a list of texts, even when there is only one.
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{QStringLiteral("The Testers")});
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")), QStringLiteral("Fixture Songs"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:trackNumber")).toInt(), 3);
    // The cover: a file of the cache folder holding exactly the attached picture, for the user alone.
    const QUrl art(metadata.value(QStringLiteral("mpris:artUrl")).toString());
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    const QString artFile = art.toLocalFile();
    EXPECT_TRUE(artFile.startsWith(cache + QStringLiteral("/tvx/covers/"))) << artFile.toStdString();
    EXPECT_TRUE(artFile.endsWith(QStringLiteral(".png")));
    QFile written(artFile), source(kFixtures + QStringLiteral("/music/cover.png"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), source.readAll());
    // The result is 0 only when neither the group nor other users may read the file.
    EXPECT_EQ(QFileInfo(artFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    struct stat first {};
    ASSERT_EQ(::stat(artFile.toLocal8Bit().constData(), &first), 0);

    // An item without tags or cover: the file name, and nothing left over from the one before.
    ASSERT_TRUE(center_.GetController()->Load(list_.GetItemData(1)));
    ASSERT_TRUE(
        WaitUntil([&] { return Metadata().value(QStringLiteral("xesam:title")) == QStringLiteral("untagged.mp3"); }));
    metadata = Metadata();
    for (const char* key : {"xesam:artist", "xesam:album", "xesam:trackNumber", "mpris:artUrl"})
        EXPECT_FALSE(metadata.contains(QLatin1String(key))) << key;

    // The same cover again: the same file, not written a second time.
    ASSERT_TRUE(center_.GetController()->Load(list_.GetItemData(2)));
    // The item before had no cover, which was checked above, so the key coming back can only
    // belong to the third row.
    ASSERT_TRUE(WaitUntil([&] { return Metadata().contains(QStringLiteral("mpris:artUrl")); }));
    EXPECT_EQ(QUrl(Metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile(), artFile);
    struct stat again {};
    ASSERT_EQ(::stat(artFile.toLocal8Bit().constData(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino);  // a new write replaces the file (a new inode)
    QDir(cache).removeRecursively();
    // A null value means the variable was not set before, so it is removed again; setting it to an
    // empty text would not restore that state.
    if (oldCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", oldCache);
}

// The figure a user checks: 12.345 s set while paused on a longer item reads back as 12.345 s
// once the seek has run (the paused picture stands for the target), not the whole second.
TEST_F(MprisTest, SetPositionTwelvePointThreeFourFiveWhilePausedReadsBack) {
    // The target lies beyond the end of the 5 s clip, so the longer one is used.
    Add({kFixtures + QStringLiteral("/playback/long20.mkv")});
    PlayerCall(QStringLiteral("PlayPause"));
    ASSERT_TRUE(WaitForState(L"Playing"));
    PlayerCall(QStringLiteral("Pause"));
    ASSERT_TRUE(WaitForState(L"Paused"));
    const QString trackId = Metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    const size_t seeks = recorder_.seeks.size();
    PlayerCall(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(trackId)), qlonglong(12345000)});
    ASSERT_TRUE(WaitUntil([&] { return recorder_.seeks.size() > seeks; }));
    EXPECT_EQ(recorder_.seeks.back(), 12345000);
    // After the picture of the target has been presented too.
    SpinFor(300);
    // Showing the picture must not move the position to that picture's own time, which need not be
    // 12.345 s; both the property and the engine must still give the target.
    EXPECT_EQ(Player("Position").toLongLong(), 12345000);
    EXPECT_EQ(EnginePositionUs(), 12345000);
}
