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

// How the program itself ends: promptly with a stalled stream, and at once, without a display,
// when only its help or version is asked for.
class ExitTest : public QObject {
  Q_OBJECT

 private slots:
  // Quit while it plays a stream whose server stopped sending in the middle of the body: the
  // engine is released off the user-interface thread, so the process ends promptly instead of
  // waiting on the stalled stream.
  void quitWhileAStalledStreamPlays() {
    const QString program = kProgram;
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

  // --help and --version answer on a console without a display, and leave before anything
  // is made: no store, no lock.
  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QByteArray("Usage: ");
    QTest::newRow("-h, with a file") << QStringList{QStringLiteral("song.mp3"), QStringLiteral("-h")} << QByteArray("[FILE...]");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QByteArray("Virel Music ");
  }
  void helpAndVersionNeedNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    if (!QFileInfo(kProgram).isExecutable()) QSKIP("the program was not built");
    QTemporaryDir dir;
    QProcessEnvironment environment = programEnvironment(dir);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QLatin1String(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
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
