// The desktop's media controls over the private session bus that scripts/test starts: a client
// on its own bus connection calls the player's MPRIS interface and reads it back while real
// libmpv plays real files (null output); after each step the player service and what the bus
// shows must agree. playerctl, the desktop's command-line client, drives the same player.

#include "platform/linux/mpris_media_controls.h"
#include "platform/mpv_audio_player.h"
#include "services/media_session.h"
#include "services/player_service.h"
#include "services/song_audio_handler.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QByteArray coverJpeg() { return AudioFixtures::picture(QColor(200, 40, 90), 64, "JPEG"); }

// A value of an a{sv} answer as a map.
QVariantMap asMap(const QVariant &value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return value.toMap();
}

// Records what the player announces on the bus.
class Listener : public QObject {
  Q_OBJECT

 public:
  QList<QVariantMap> changes;  // PropertiesChanged of the Player interface
  QList<qlonglong> seeks;      // Seeked

  bool announced(const QString &property, const QVariant &value) const {
    for (const QVariantMap &change : changes)
      if (change.contains(property) && change.value(property) == value) return true;
    return false;
  }

 public slots:
  void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &) {
    if (interface == kPlayer) changes.append(changed);
  }
  void onSeeked(qlonglong position) { seeks.append(position); }
};

// The player as the program runs it: the real engine, the service, the MPRIS adapter on the
// session bus and the session between them; and a client on a connection of its own.
struct Rig {
  QTemporaryDir covers;
  SongAudioHandler handler{std::make_unique<MpvAudioPlayer>()};
  PlayerService service{handler};
  MprisMediaControls controls;
  std::unique_ptr<MediaSession> session;
  QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-client"));
  Listener listener;

  bool start() {
    if (!controls.start()) return false;
    session = std::make_unique<MediaSession>(service, controls, covers.filePath(QStringLiteral("covers")));
    client.connect(controls.serviceName(), kPath, kProperties, QStringLiteral("PropertiesChanged"), &listener,
                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    client.connect(controls.serviceName(), kPath, kPlayer, QStringLiteral("Seeked"), &listener,
                   SLOT(onSeeked(qlonglong)));
    return true;
  }
  ~Rig() {
    session.reset();
    awaitTask(service.dispose(), 10s);
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client"));
  }

  // The name playerctl knows the player by.
  QString playerName() const { return controls.serviceName().mid(QStringLiteral("org.mpris.MediaPlayer2.").size()); }

  // A call through the bus; the event loop runs meanwhile, so this process can answer it.
  QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(controls.serviceName(), kPath, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = client.asyncCall(message, 10000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 15000)) return {};
    return pending.reply();
  }
  QVariant get(const QString &property, const QString &interface = kPlayer) {
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, property});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }
  bool set(const QString &property, const QVariant &value) {
    const QDBusMessage reply =
        call(kProperties, QStringLiteral("Set"), {kPlayer, property, QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
  }
  QVariantMap metadata() { return asMap(get(QStringLiteral("Metadata"))); }
  QString status() { return get(QStringLiteral("PlaybackStatus")).toString(); }
  qlonglong positionUs() { return get(QStringLiteral("Position")).toLongLong(); }
  QString currentId() const { return service.hasCurrent() ? service.current()->id() : QString(); }
  QDBusObjectPath trackPath() const { return MprisMediaControls::trackPathOf(currentId()); }

  // What playerctl prints for `args`, run to its end while this process answers it.
  QString playerctl(const QStringList &args) {
    QProcess process;
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), playerName()} + args);
    if (!process.waitForStarted(10000)) return QStringLiteral("<playerctl did not start>");
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
      return QStringLiteral("<playerctl did not finish>");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
      return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }
};

// Three songs of six seconds; the first has a cover.
QList<LocalSong> songs(QByteArray *picture = nullptr) {
  const QByteArray cover = coverJpeg();
  if (picture) *picture = cover;
  const QString first = AudioFixtures::toneWithCover(QStringLiteral("mp3"), cover, QStringLiteral("mpris-first"),
                                                    nullptr, 6.0);
  const QString second = AudioFixtures::tone(QStringLiteral("flac"), 6.0, QStringLiteral("mpris-second"));
  const QString third = AudioFixtures::tone(QStringLiteral("ogg"), 6.0, QStringLiteral("mpris-third"));
  if (first.isEmpty() || second.isEmpty() || third.isEmpty()) return {};
  return {LocalSong(QStringLiteral("local_1"), QStringLiteral("First"), QStringLiteral("Artist A"),
                    QStringLiteral("Album A"), first),
          LocalSong(QStringLiteral("local_2"), QStringLiteral("Second"), QStringLiteral("Artist B"), QString(), second),
          LocalSong(QStringLiteral("local/3 with spaces"), QStringLiteral("Third"), QStringLiteral("Artist C"),
                    QString(), third)};
}

}  // namespace

class MediaControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run through scripts/test: it starts a session bus");
  }

  void withoutBusTheControlsStayOffQuietly() {
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus");
    QVERIFY(!none.isConnected());
    MprisMediaControls controls(none);
    QVERIFY(!controls.start());
    QVERIFY(controls.serviceName().isEmpty());
    NowPlayingState playing;
    playing.status = NowPlayingState::Status::Playing;
    playing.trackId = playing.title = QStringLiteral("x");
    controls.setState(playing);
    controls.seeked(1s);  // nothing to tell, nothing breaks
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
  }

  // Before anything plays, the player is there, stopped, with no track.
  void identityAndEmptyState() {
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.controls.serviceName().startsWith(QLatin1String(MprisMediaControls::kServiceBase)));
    QCOMPARE(rig.get(QStringLiteral("Identity"), kRoot).toString(), QStringLiteral("Virel Music"));
    QCOMPARE(rig.get(QStringLiteral("DesktopEntry"), kRoot).toString(), QStringLiteral("org.virel.VirelMusic"));
    QCOMPARE(rig.get(QStringLiteral("CanRaise"), kRoot).toBool(), true);
    QCOMPARE(rig.status(), QStringLiteral("Stopped"));
    QCOMPARE(rig.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    QCOMPARE(rig.get(QStringLiteral("CanControl")).toBool(), true);
    QCOMPARE(rig.get(QStringLiteral("CanPlay")).toBool(), false);
    QCOMPARE(rig.get(QStringLiteral("CanGoNext")).toBool(), false);

    // Raise and Quit reach the program as requests.
    QSignalSpy raise(rig.session.get(), &MediaSession::raiseRequested);
    QSignalSpy quit(rig.session.get(), &MediaSession::quitRequested);
    rig.call(kRoot, QStringLiteral("Raise"));
    rig.call(kRoot, QStringLiteral("Quit"));
    QTRY_COMPARE_WITH_TIMEOUT(raise.count(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, 5000);
  }

  // PlayPause, Next, Seek, SetPosition, Volume and Stop through the bus, with the service and
  // the bus agreeing after each step.
  void busAndServiceAgreeStepByStep() {
    QByteArray picture;
    const QList<LocalSong> locals = songs(&picture);
    QVERIFY2(!locals.isEmpty(), "the encoders could not make the fixtures");
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(!awaitTask(rig.service.playLocalSongs(locals, 0), 60s).failed);

    // Playing the first: status, title, artist, album, track id, length and cover.
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.isPlaying() && rig.status() == QStringLiteral("Playing"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.metadata().contains(QStringLiteral("mpris:length")) &&
                                 rig.metadata().contains(QStringLiteral("mpris:artUrl")),
                             15000);
    QVariantMap metadata = rig.metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("First"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Artist A")});
    QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Album A"));
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(), rig.trackPath());
    QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), qlonglong(rig.service.durationMs()) * 1000);
    QVERIFY(qAbs(rig.service.durationMs() - 6000) < 300);
    const QUrl art(metadata.value(QStringLiteral("mpris:artUrl")).toString());
    QVERIFY(art.isLocalFile());
    QFile cover(art.toLocalFile());
    QVERIFY(cover.open(QIODevice::ReadOnly));
    QCOMPARE(cover.readAll(), picture);
    QVERIFY(rig.listener.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));
    QCOMPARE(rig.get(QStringLiteral("CanGoNext")).toBool(), true);
    QCOMPARE(rig.get(QStringLiteral("CanSeek")).toBool(), true);

    // PlayPause pauses, and again plays.
    rig.call(kPlayer, QStringLiteral("PlayPause"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying() && rig.status() == QStringLiteral("Paused"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.listener.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")), 5000);
    rig.call(kPlayer, QStringLiteral("PlayPause"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.isPlaying() && rig.status() == QStringLiteral("Playing"), 10000);

    // Next: the second song, in the service and on the bus; no cover, no album.
    rig.call(kPlayer, QStringLiteral("Next"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), QStringLiteral("local_2"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Second"),
                              5000);
    metadata = rig.metadata();
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(), rig.trackPath());
    QVERIFY(!metadata.contains(QStringLiteral("mpris:artUrl")));
    QVERIFY(!metadata.contains(QStringLiteral("xesam:album")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.metadata().contains(QStringLiteral("mpris:length")), 10000);

    // Seek is relative: from about zero to about two seconds; Seeked tells the jump.
    rig.call(kPlayer, QStringLiteral("Pause"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying(), 10000);
    const auto before = rig.service.position();
    rig.listener.seeks.clear();
    rig.call(kPlayer, QStringLiteral("Seek"), {qlonglong(2'000'000)});
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.position() >= before + 1900ms, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.listener.seeks.isEmpty(), 5000);
    QVERIFY(qAbs(rig.listener.seeks.last() / 1000 - rig.service.positionMs()) < 300);
    QVERIFY(qAbs(rig.positionUs() / 1000 - rig.service.positionMs()) < 300);

    // SetPosition names the song: for the current one it moves there ...
    rig.listener.seeks.clear();
    rig.call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(rig.trackPath()), qlonglong(4'500'000)});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(rig.service.positionMs() - 4500) < 300, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.listener.seeks.isEmpty(), 5000);
    QVERIFY(qAbs(rig.positionUs() / 1000 - rig.service.positionMs()) < 300);
    // ... for another song, or past the end, it does nothing.
    rig.call(kPlayer, QStringLiteral("SetPosition"),
             {QVariant::fromValue(MprisMediaControls::trackPathOf(QStringLiteral("local_1"))), qlonglong(1'000'000)});
    rig.call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(rig.trackPath()), qlonglong(60'000'000)});
    QTest::qWait(500);
    QVERIFY(qAbs(rig.service.positionMs() - 4500) < 300);
    QCOMPARE(rig.currentId(), QStringLiteral("local_2"));

    // Volume is read and written through the bus.
    QVERIFY(rig.set(QStringLiteral("Volume"), 0.25));
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.volume(), 0.25, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.get(QStringLiteral("Volume")).toDouble(), 0.25, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.listener.announced(QStringLiteral("Volume"), 0.25), 5000);

    // A song id with any characters still makes a valid track path; the queue wraps both ways.
    rig.call(kPlayer, QStringLiteral("Next"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), QStringLiteral("local/3 with spaces"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(),
                              rig.trackPath(), 5000);
    rig.call(kPlayer, QStringLiteral("Next"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), QStringLiteral("local_1"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("First"),
                              5000);

    // Stop: not playing, at the start, and shown as stopped.
    rig.call(kPlayer, QStringLiteral("Play"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.isPlaying(), 10000);
    rig.call(kPlayer, QStringLiteral("Stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying() && rig.status() == QStringLiteral("Stopped"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.positionMs() < 300, 10000);
  }

  // The desktop's own client drives the same player.
  void playerctlRoadCheck() {
    const QList<LocalSong> locals = songs();
    QVERIFY2(!locals.isEmpty(), "the encoders could not make the fixtures");
    if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
      QFAIL("playerctl is missing: scripts/deps installs it");
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(!awaitTask(rig.service.playLocalSongs(locals, 0), 60s).failed);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.isPlaying(), 15000);

    QCOMPARE(rig.playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), QStringLiteral("First"));
    QCOMPARE(rig.playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}), QStringLiteral("Artist A"));
    QCOMPARE(rig.playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

    QCOMPARE(rig.playerctl({QStringLiteral("play-pause")}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isPlaying(), 10000);
    QCOMPARE(rig.playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

    QCOMPARE(rig.playerctl({QStringLiteral("position"), QStringLiteral("3")}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(rig.service.positionMs() - 3000) < 300, 10000);
    const double shown = rig.playerctl({QStringLiteral("position")}).toDouble();
    QVERIFY2(qAbs(shown - 3.0) < 0.3, qPrintable(QString::number(shown)));

    QCOMPARE(rig.playerctl({QStringLiteral("next")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rig.currentId(), QStringLiteral("local_2"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                              QStringLiteral("Second"), 10000);

    QCOMPARE(rig.playerctl({QStringLiteral("volume"), QStringLiteral("0.5")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.volume(), 0.5, 10000);
  }

  // Repeat and shuffle both ways: set from playerctl, they change the player; set in the
  // program, playerctl reads them back and the change is announced on the bus.
  void loopStatusAndShuffleBothWays_data() {
    QTest::addColumn<QString>("loop");     // as playerctl names it
    QTest::addColumn<QString>("repeat");   // the player's mode
    QTest::addColumn<QString>("shuffle");  // as playerctl names it
    QTest::newRow("track, shuffled") << "Track" << "one" << "On";
    QTest::newRow("none, in order") << "None" << "off" << "Off";
    QTest::newRow("playlist, shuffled") << "Playlist" << "all" << "On";
  }
  void loopStatusAndShuffleBothWays() {
    QFETCH(QString, loop);
    QFETCH(QString, repeat);
    QFETCH(QString, shuffle);
    const QList<LocalSong> locals = songs();
    QVERIFY2(!locals.isEmpty(), "the encoders could not make the fixtures");
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(!awaitTask(rig.service.playLocalSongs(locals, 0), 60s).failed);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.isPlaying(), 15000);
    QCOMPARE(rig.playerctl({QStringLiteral("loop")}), QStringLiteral("Playlist"));
    QCOMPARE(rig.playerctl({QStringLiteral("shuffle")}), QStringLiteral("Off"));

    // From the desktop to the player.
    QCOMPARE(rig.playerctl({QStringLiteral("loop"), loop}), QString());
    QCOMPARE(rig.playerctl({QStringLiteral("shuffle"), shuffle}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.repeatMode(), repeat, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.shuffle(), shuffle == u"On", 10000);
    QCOMPARE(rig.get(QStringLiteral("LoopStatus")).toString(), loop);
    QCOMPARE(rig.get(QStringLiteral("Shuffle")).toBool(), shuffle == u"On");
    QCOMPARE(rig.currentId(), QStringLiteral("local_1"));  // the song in play stays
    QVERIFY(rig.service.isPlaying());

    // From the player to the desktop.
    rig.listener.changes.clear();
    QVERIFY(!awaitTask(rig.service.setRepeatMode(QStringLiteral("all")), 10s).failed);
    QVERIFY(!awaitTask(rig.service.setShuffle(shuffle != u"On"), 10s).failed);
    QCOMPARE(rig.playerctl({QStringLiteral("loop")}), QStringLiteral("Playlist"));
    QCOMPARE(rig.playerctl({QStringLiteral("shuffle")}), shuffle == u"On" ? QStringLiteral("Off") : QStringLiteral("On"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.listener.announced(QStringLiteral("Shuffle"), shuffle != u"On"), 10000);
    if (repeat != u"all") QVERIFY(rig.listener.announced(QStringLiteral("LoopStatus"), QStringLiteral("Playlist")));

    // A value the interface does not define changes nothing.
    QVERIFY(rig.set(QStringLiteral("LoopStatus"), QStringLiteral("Sometimes")));
    QCOMPARE(rig.get(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
  }
};

QTEST_GUILESS_MAIN(MediaControlsTest)
#include "media_controls_test.moc"
