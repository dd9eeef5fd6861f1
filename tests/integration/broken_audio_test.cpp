#include "platform/mpv_audio_player.h"
#include "services/player_service.h"
#include "services/server_api.h"
#include "services/song_audio_handler.h"
#include "support/audio_fixtures.h"
#include "support/await_task.h"
#include "support/companion_server.h"
#include "support/hostile_http_server.h"
#include "support/root_permissions.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;
using TestSupport::awaitTask;

namespace {

constexpr auto kOpenLimit = 2000ms;

// The handler over the real engine (null output) and the service over it; every error text
// the user would be shown is kept, in order.
struct Rig {
  SongAudioHandler handler{makePlayer()};
  PlayerService service{handler};
  QStringList currents;
  QStringList errors;

  static std::unique_ptr<AudioPlayer> makePlayer() {
    auto player = std::make_unique<MpvAudioPlayer>();
    player->setOpenTimeLimit(kOpenLimit);
    return player;
  }

  Rig() {
    QObject::connect(&service, &PlayerService::changed, &service, [this] {
      if (service.hasCurrent() && (currents.isEmpty() || currents.last() != service.current()->id()))
        currents.append(service.current()->id());
    });
    QObject::connect(&handler, &SongAudioHandler::playerErrorChanged, &handler, [this] {
      if (!handler.playerError()) return;
      errors.append(*handler.playerError());
      service.consumePlayerError();
    });
  }
  ~Rig() { awaitTask(service.dispose(), 10s); }
};

Song fileSong(const QString &id, const QString &path) {
  return Song(id, id, QString(), QString(), 0, std::nullopt, path, path);
}

}  // namespace

// A queue of good files with one broken source in the middle, on the real engine: the broken
// one fails alone with a message the user sees, and the queue goes on to the next song.
class BrokenAudioTest : public QObject {
  Q_OBJECT

 public:
  bool permissionBitsApply = true;

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void brokenSourceFailsAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // part of the error text; empty: it plays, no error
    QTest::newRow("0-byte file") << "empty" << "play: ";
    QTest::newRow("truncated file") << "truncated" << "play: ";
    QTest::newRow("random bytes") << "random" << "play: ";
    QTest::newRow("wrong extension (an ogg named .mp3)") << "wrong-extension" << "";
    QTest::newRow("unreadable file") << "unreadable" << "play: ";
    QTest::newRow("replaced by a folder named x.mp3") << "folder" << "a folder, not a song";
    QTest::newRow("replaced by a FIFO") << "fifo" << "not a song file";
    QTest::newRow("deleted while queued") << "deleted" << "the file is gone";
    QTest::newRow("not a usable address") << "bad-address" << "not an http or https address";
    QTest::newRow("a stream that never answers") << "stalled-stream" << "did not open within";
  }

  void brokenSourceFailsAlone() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    if (kind == u"unreadable" && !permissionBitsApply) QSKIP("permission bits do not apply to this process");

    QTemporaryDir dir;
    const QString first = AudioFixtures::file("ogg", "first");
    const QString last = AudioFixtures::file("mp3", "last");
    QVERIFY(!first.isEmpty() && !last.isEmpty());
    const QString broken = dir.filePath(QStringLiteral("x.mp3"));
    HostileHttpServer silent([](HostileHttpServer::Connection &c) { c.pause(60000); });

    QString brokenSource = broken;
    if (kind == u"empty") QVERIFY(TestSupport::writeFile(broken, {}));
    if (kind == u"truncated") QVERIFY(TestSupport::writeFile(broken, TestSupport::readFile(AudioFixtures::file("m4a")).left(600)));
    if (kind == u"random") {
      QByteArray noise(64 * 1024, '\0');
      QRandomGenerator generator(17);
      for (char &c : noise) c = char(generator.generate() & 0xff);
      QVERIFY(TestSupport::writeFile(broken, noise));
    }
    if (kind == u"wrong-extension") QVERIFY(QFile::copy(AudioFixtures::file("ogg", "other"), broken));
    if (kind == u"unreadable") {
      QVERIFY(TestSupport::writeFile(broken, TestSupport::readFile(last)));
      QVERIFY(::chmod(QFile::encodeName(broken).constData(), 0) == 0);
    }
    // Replaced after queueing: a plain file at first.
    if (kind == u"folder" || kind == u"fifo" || kind == u"deleted") QVERIFY(QFile::copy(last, broken));
    if (kind == u"bad-address") brokenSource = QStringLiteral("http://");
    if (kind == u"stalled-stream") brokenSource = silent.url(QStringLiteral("/stream.mp3"));

    Rig rig;
    const QList<Song> queue{fileSong("first", first), fileSong("broken", brokenSource), fileSong("last", last)};
    QVERIFY(!awaitTask(rig.service.playSong(queue.first(), queue)).failed);
    QCOMPARE(rig.errors, QStringList());
    if (kind == u"folder" || kind == u"fifo" || kind == u"deleted") {
      QVERIFY(QFile::remove(broken));
      if (kind == u"folder") QVERIFY(QDir().mkpath(broken));
      if (kind == u"fifo") QVERIFY(::mkfifo(QFile::encodeName(broken).constData(), 0600) == 0);
    }

    QTRY_VERIFY_WITH_TIMEOUT(rig.currents.contains(QStringLiteral("last")), 30000);
    const QStringList order = rig.currents.mid(0, rig.currents.indexOf(QStringLiteral("last")) + 1);
    QVERIFY2(order.first() == u"first", qPrintable(order.join(u',')));
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.position() >= 200ms, 10000);  // the last one really plays
    if (message.isEmpty()) {
      QCOMPARE(rig.errors, QStringList());
    } else {
      QCOMPARE(rig.errors.size(), 1);
      QVERIFY2(rig.errors.first().startsWith(u"play: ") && rig.errors.first().contains(message),
               qPrintable(rig.errors.first()));
    }
    if (kind == u"unreadable") ::chmod(QFile::encodeName(broken).constData(), 0600);
  }

  // A queue whose start source is unusable: that one fails (the load says so), the rest of the
  // queue is handed over and plays, and the service names the song that plays.
  void unusableStartSourceFailsAlone() {
    Rig rig;
    const QList<Song> queue{fileSong("bad", QStringLiteral("http://")), fileSong("good", AudioFixtures::file("flac"))};
    QVERIFY(!awaitTask(rig.service.playSong(queue.first(), queue)).failed);
    QTRY_COMPARE_WITH_TIMEOUT(rig.service.current()->id(), QStringLiteral("good"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.service.position() >= 200ms, 10000);
    QVERIFY(!rig.errors.isEmpty());
    QVERIFY2(rig.errors.first().startsWith(u"load: ") && rig.errors.first().contains(u"not an http or https address"),
             qPrintable(rig.errors.first()));
  }

  // Server ids are file names with spaces and letters beyond ASCII: the stand-in serves them by
  // path, and a queue of such songs plays through on the real engine.
  void idsNeedingEncodingPlay() {
    QTemporaryDir songs;
    QVERIFY(QDir().mkpath(songs.filePath(QStringLiteral("Albüm"))));
    QVERIFY(QFile::copy(AudioFixtures::file("mp3"), songs.filePath(QStringLiteral("my song #1.mp3"))));
    QVERIFY(QFile::copy(AudioFixtures::file("ogg"), songs.filePath(QStringLiteral("Albüm/şarkı | two?.ogg"))));
    CompanionServer server;
    CompanionServer::Options options;
    options.songsDir = songs.path();
    options.pathIds = true;
    QVERIFY(server.start(options));
    const auto listed = TestSupport::await(ServerApi().fetchSongs(server.address()), 30000);
    QVERIFY(listed.value);
    const QList<Song> list = *listed.value;
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].id(), QStringLiteral("Albüm/şarkı | two?.ogg"));
    QCOMPARE(list[1].id(), QStringLiteral("my song #1.mp3"));

    Rig rig;
    QVERIFY(!awaitTask(rig.service.playSong(list[0], list)).failed);
    QTRY_VERIFY_WITH_TIMEOUT(rig.currents.size() >= 3, 30000);  // both, then the first again
    QCOMPARE(rig.currents.mid(0, 3),
             (QStringList{QStringLiteral("Albüm/şarkı | two?.ogg"), QStringLiteral("my song #1.mp3"),
                          QStringLiteral("Albüm/şarkı | two?.ogg")}));
    QCOMPARE(rig.errors, QStringList());
  }
};

int main(int argc, char *argv[]) {
  // Before any thread starts, so that the engine's threads inherit it.
  const bool permissionBitsApply = TestSupport::dropPermissionOverride();
  QCoreApplication app(argc, argv);
  BrokenAudioTest test;
  test.permissionBitsApply = permissionBitsApply;
  return QTest::qExec(&test, argc, argv);
}

#include "broken_audio_test.moc"
