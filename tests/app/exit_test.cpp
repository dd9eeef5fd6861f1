#include "platform/single_instance.h"
#include "services/playback_memory.h"
#include "services/preference_store.h"
#include "support/audio_fixtures.h"
#include "support/hostile_http_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kProgram = QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music");
// The same program with the harness, for the cases that have it play at start or quit on time.
const QString kHarnessProgram = QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music-harness");

// The program's folders in `dir`, the null audio output and no display.
QProcessEnvironment programEnvironment(const QTemporaryDir &dir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VIREL_DATA_DIR"), dir.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("VIREL_MUSIC_DIR"), dir.filePath(QStringLiteral("music")));
  environment.insert(QStringLiteral("VIREL_APP_DIR"), dir.filePath(QStringLiteral("app")));
  environment.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

// Where playing stood, as the program's store in `dataDir` holds it (read as a second reader).
qint64 storedPosition(const QString &dataDir) {
  PreferenceStore reader(QDir(dataDir).filePath(QStringLiteral("preferences.sqlite")));
  return PlaybackMemory::parsePlace(reader.getString(QLatin1String(PlaybackMemory::kPlaceKey)).value_or(QString()))
      .positionMs;
}

}  // namespace

// How the program itself ends: promptly with a stalled stream, normally on the system's
// requests to quit, and at once, without a display, when only its help or version is asked for.
class ExitTest : public QObject {
  Q_OBJECT

 private slots:
  // Quit while it plays a stream whose server stopped sending in the middle of the body: the
  // engine is released off the user-interface thread, so the process ends promptly instead of
  // waiting on the stalled stream.
  void quitWhileAStalledStreamPlays() {
    const QString program = kHarnessProgram;
    if (!QFileInfo(program).isExecutable()) QSKIP("the program was not built");
    const QByteArray song = TestSupport::readFile(AudioFixtures::tone("mp3", 8.0, QStringLiteral("long")));
    QVERIFY(!song.isEmpty());
    // The whole length announced, a third of the body sent, then silence.
    HostileHttpServer server([song](HostileHttpServer::Connection &c) {
      if (c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " + QByteArray::number(song.size()) +
                 "\r\n\r\n" + song.left(song.size() / 3)))
        c.pause(120000);
    });
    QVERIFY(server.isListening());

    QTemporaryDir dir;
    QProcessEnvironment environment = programEnvironment(dir);
    environment.insert(QStringLiteral("VIREL_BENCH_PLAY"), server.url(QStringLiteral("/api/stream/long")));
    environment.insert(QStringLiteral("VIREL_QUIT_AFTER_MS"), QStringLiteral("6000"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    QElapsedTimer sinceQuit;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
      if (process.readAllStandardOutput().contains("FRAMES")) sinceQuit.start();  // printed as it quits
    });
    process.start();
    QVERIFY(process.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(sinceQuit.isValid(), 60000);
    QVERIFY2(server.requests().size() >= 1, "the program never asked for the stream");
    QVERIFY(process.waitForFinished(20000));
    const qint64 afterQuit = sinceQuit.elapsed();
    qInfo("the process ended %lld ms after it quit", afterQuit);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(afterQuit < 2000, qPrintable(QString::number(afterQuit)));
  }

  // A log-out or `kill` (SIGTERM), Ctrl+C (SIGINT) and a closed terminal (SIGHUP) quit as the
  // program's own Quit does: exit status 0, where playing stood saved, the store closed (its
  // write-ahead log folded back and gone) and the single-instance lock removed.
  // One that comes while the program is still starting is acted on once it has started.
  void systemRequestToQuitIsANormalQuit_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("playing");  // sent while a song plays, else as soon as the lock is taken
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM while starting") << int(SIGTERM) << false;
  }
  void systemRequestToQuitIsANormalQuit() {
    QFETCH(int, signal);
    QFETCH(bool, playing);
    if (!QFileInfo(kHarnessProgram).isExecutable()) QSKIP("the program was not built");
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    const QString musicDir = dir.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(dataDir) && QDir().mkpath(musicDir));
    const QString song = QDir(musicDir).filePath(QStringLiteral("Long.ogg"));
    const QString tone = AudioFixtures::tone(QStringLiteral("ogg"), 30.0, QStringLiteral("quit-signal"));
    QVERIFY2(!tone.isEmpty() && QFile::copy(tone, song), "the encoder could not make the fixture");

    QProcess process;
    QProcessEnvironment environment = programEnvironment(dir);
    environment.insert(QStringLiteral("VIREL_BENCH_PLAY"), song);
    process.setProcessEnvironment(environment);
    process.setProgram(kHarnessProgram);
    process.start();
    QVERIFY(process.waitForStarted(30000));
    const QString lock = QDir(dataDir).filePath(QLatin1String(SingleInstance::kLockName));
    const QString store = QDir(dataDir).filePath(QStringLiteral("preferences.sqlite"));
    qint64 saved = 0;
    if (playing) {
      // Just after a periodic save of where playing stands, so that the next one is seconds
      // away: what the store holds after the quit can only have been written by the quit.
      QVERIFY2(QTest::qWaitFor([&] { return (saved = storedPosition(dataDir)) > 0; }, 60000), "playing never started");
      QVERIFY(QFileInfo::exists(lock));
      const qint64 first = saved;
      QVERIFY2(QTest::qWaitFor([&] { return (saved = storedPosition(dataDir)) != first; }, 20000), "no periodic save");
      QTest::qWait(1500);
    } else {
      QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 30000));
    }
    QVERIFY(::kill(pid_t(process.processId()), signal) == 0);
    QVERIFY(process.waitForFinished(30000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(lock), "the single-instance lock was left behind");
    QVERIFY2(!QFileInfo::exists(store + QStringLiteral("-wal")), "the store was not closed");
    if (!playing) return;
    const qint64 remembered = storedPosition(dataDir);
    QVERIFY2(remembered >= saved + 1000, qPrintable(QStringLiteral("saved %1 ms while playing, %2 ms at the quit")
                                                        .arg(saved)
                                                        .arg(remembered)));
  }

  // --help and --version answer on a console without a display, and leave before anything
  // is made: no store, no lock. The harness program starts through the same code and answers
  // them alike.
  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    for (const QString &program : {kProgram, kHarnessProgram}) {
      const QByteArray name = QFileInfo(program).fileName().toUtf8();
      QTest::addRow("%s --help", name.constData()) << program << QStringList{QStringLiteral("--help")} << QByteArray("Usage: ");
      QTest::addRow("%s -h, with a file", name.constData())
          << program << QStringList{QStringLiteral("song.mp3"), QStringLiteral("-h")} << QByteArray("[FILE...]");
      QTest::addRow("%s --version", name.constData())
          << program << QStringList{QStringLiteral("--version")} << QByteArray("Virel Music ");
    }
  }
  void helpAndVersionNeedNoDisplay() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    if (!QFileInfo(program).isExecutable()) QSKIP("the program was not built");
    QTemporaryDir dir;
    QProcessEnvironment environment = programEnvironment(dir);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QLatin1String(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(20000));
    const QByteArray out = process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QVERIFY2(out.contains(printed), out.constData());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
  }
};

QTEST_GUILESS_MAIN(ExitTest)
#include "exit_test.moc"
