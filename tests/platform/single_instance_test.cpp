// One program per data folder, with real processes: the real program as the running one, a
// kill -9 that leaves its lock and socket behind, and the next start that must not be blocked
// by them. The guard's own exchange is checked against a peer that sends nonsense.

#include "platform/single_instance.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QString kProgram = QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music");

// The real program with its data, songs and executable folders in `dir`.
struct Run {
  QTemporaryDir &dir;
  QProcess process;

  explicit Run(QTemporaryDir &dir) : dir(dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIREL_DATA_DIR"), dataDir());
    env.insert(QStringLiteral("VIREL_MUSIC_DIR"), dir.filePath(QStringLiteral("music")));
    env.insert(QStringLiteral("VIREL_APP_DIR"), dir.filePath(QStringLiteral("app")));
    env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
  }
  ~Run() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
  QString dataDir() const { return dir.filePath(QStringLiteral("data")); }
  bool start(const QStringList &args = {}) {
    process.start(kProgram, args);
    return process.waitForStarted(10000);
  }
  // Whether the program ended with `code` within `ms`.
  bool endsWith(int code, int ms = 60000) {
    return process.waitForFinished(ms) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
  }
  // Whether a running program answers for this data folder (it may still be starting).
  bool answers() { return SingleInstance(dataDir()).forwardToPrimary({}, std::chrono::seconds(60)); }
};

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  // The running program holds the folder; a second start leaves at once with success; after a
  // kill -9 of the first, the lock and socket it left do not stop the next start.
  void secondStartLeavesAndAKilledFirstDoesNotBlock() {
    QTemporaryDir dir;
    Run first(dir);
    QVERIFY(first.start());
    QVERIFY(first.answers());
    QVERIFY(QFile::exists(QDir(first.dataDir()).filePath(QLatin1String(SingleInstance::kLockName))));

    Run second(dir);
    QVERIFY(second.start());
    QVERIFY(second.endsWith(0, 30000));
    QCOMPARE(first.process.state(), QProcess::Running);
    QVERIFY(first.answers());

    first.process.kill();  // SIGKILL: no clean-up at all
    QVERIFY(first.process.waitForFinished(10000));
    QVERIFY(QFile::exists(QDir(first.dataDir()).filePath(QLatin1String(SingleInstance::kLockName))));

    Run next(dir);
    QVERIFY(next.start());
    QVERIFY(next.answers());
    QCOMPARE(next.process.state(), QProcess::Running);
    // The lock now names the new process.
    QLockFile probe(QDir(next.dataDir()).filePath(QLatin1String(SingleInstance::kLockName)));
    qint64 pid = 0;
    QString host, app;
    QVERIFY(probe.getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, next.process.processId());
  }

  // Files on the command line of a first start are imported into the songs folder.
  void firstStartImportsItsFiles() {
    QTemporaryDir dir;
    const QString song = AudioFixtures::tone(QStringLiteral("ogg"), 1.0, QStringLiteral("first-start"));
    QVERIFY(!song.isEmpty());
    Run run(dir);
    QVERIFY(run.start({song, dir.filePath(QStringLiteral("nothing-here.mp3"))}));
    const QDir music(dir.filePath(QStringLiteral("music")));
    QTRY_VERIFY_WITH_TIMEOUT(music.entryList({QStringLiteral("local_*.ogg")}, QDir::Files).size() == 1, 60000);
    QCOMPARE(run.process.state(), QProcess::Running);
  }

  // Without a session bus the program runs as before and says nothing about media controls.
  void runsQuietlyWithoutASessionBus() {
    QTemporaryDir dir;
    Run run(dir);
    QProcessEnvironment env = run.process.processEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));  // no way to start a bus either
    run.process.setProcessEnvironment(env);
    run.process.setProcessChannelMode(QProcess::SeparateChannels);
    QVERIFY(run.start());
    QVERIFY(run.answers());
    QCOMPARE(run.process.state(), QProcess::Running);
    run.process.kill();
    QVERIFY(run.process.waitForFinished(10000));
    const QString said = QString::fromUtf8(run.process.readAllStandardError() + run.process.readAllStandardOutput());
    for (const char *word : {"dbus", "d-bus", "mpris", "session bus"})
      QVERIFY2(!said.contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(said));
  }

  // In one process: the guard's roles, the kept requests, and peers that send nonsense.
  void guardRolesAndBadPeers() {
    QTemporaryDir dir;
    SingleInstance primary(dir.path());
    QCOMPARE(primary.acquire(), SingleInstance::Role::Primary);
    SingleInstance other(dir.path());
    QCOMPARE(other.acquire(), SingleInstance::Role::Secondary);

    QSignalSpy activated(&primary, &SingleInstance::activated);

    // Nonsense, a count too large, and a request cut short are dropped without harm.
    auto send = [&](const QByteArray &bytes) {
      QLocalSocket socket;
      socket.connectToServer(primary.serverName());
      if (!socket.waitForConnected(5000)) return false;
      socket.write(bytes);
      socket.waitForBytesWritten(5000);
      QTest::qWait(200);
      return true;
    };
    QVERIFY(send("hello, this is not the program"));
    QByteArray huge;
    {
      QDataStream out(&huge, QIODevice::WriteOnly);
      out.setVersion(QDataStream::Qt_6_0);
      out << quint32(0x5649524d) << quint32(1) << quint32(0xfffffff0);
    }
    QVERIFY(send(huge));
    QVERIFY(send(huge.left(6)));
    QCOMPARE(activated.count(), 0);

    // A real request from another thread, as a second process would send it, while the
    // program is still starting: it is kept until the program is ready.
    bool answered = false;
    std::unique_ptr<QThread> sender(QThread::create([&] {
      answered = SingleInstance(dir.path()).forwardToPrimary({QStringLiteral("/a.mp3"), QStringLiteral("/b c.ogg")});
    }));
    sender->start();
    QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 20000);
    QVERIFY(answered);
    QCOMPARE(activated.count(), 0);  // kept: nobody takes requests yet
    primary.startDelivering();
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().toStringList(), (QStringList{QStringLiteral("/a.mp3"), QStringLiteral("/b c.ogg")}));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
