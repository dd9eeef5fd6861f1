// `cmake --install` into a temporary prefix: the program, the launcher entry, the icon (the
// drawing and its pictures) and the software-centre file land in their standard places, and
// the desktop's own validators accept the entry and the metainfo. The installed program carries
// none of the harness (screenshot driver, scenes, benchmark hooks) and reads none of its
// variables; the harness program is not installed.

#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs `program` with `args` to its end; its exit code, or -1; its output in *output.
int run(const QString &program, const QStringList &args, QString *output) {
  QProcess process;
  // Error text goes into the same stream as normal output, so the callers can show it when a check
  // fails.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  // Up to 10 seconds to start and 4 minutes to finish. On this early return *output stays
  // untouched, and a process still running is killed when QProcess is destroyed.
  if (!process.waitForStarted(10000) || !process.waitForFinished(240000)) return -1;
  *output = QString::fromUtf8(process.readAll());
  // After a crash the exit code means nothing, so it counts as -1 like a failed start.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

class InstallTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_prefix;
  QByteArray m_program, m_harness;  // the installed program's and the harness program's bytes, once read

  QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

 private slots:
  void initTestCase() {
    QVERIFY(m_prefix.isValid());
    QString output;
    // --prefix overrides the configured install location, so the machine's own directories stay
    // out of it.
    const int code = run(QStringLiteral("cmake"),
                         {QStringLiteral("--install"), QStringLiteral(VIREL_BINARY_DIR), QStringLiteral("--prefix"),
                          m_prefix.path()},
                         &output);
    // A failure here makes Qt Test skip the test functions, which would find nothing to check.
    QVERIFY2(code == 0, qPrintable(output));
  }

  void theFourKindsOfFile() {
    const QFileInfo program(installed(QStringLiteral("bin/virel-music")));
    QVERIFY(program.isFile() && program.isExecutable());
    QVERIFY(QFileInfo(installed(QStringLiteral("share/applications/org.virel.VirelMusic.desktop"))).isFile());
    QVERIFY(QFileInfo(installed(QStringLiteral("share/metainfo/org.virel.VirelMusic.metainfo.xml"))).isFile());
    QVERIFY(QFileInfo(installed(QStringLiteral("share/icons/hicolor/scalable/apps/org.virel.VirelMusic.svg"))).isFile());
    for (const int size : {48, 128, 256}) {
      const QString path =
          installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/org.virel.VirelMusic.png").arg(size));
      const QImage picture(path);
      QVERIFY2(!picture.isNull(), qPrintable(path));
      QCOMPARE(picture.size(), QSize(size, size));
      // Drawn, not blank: the middle is opaque, the corner outside the rounded square clear.
      QCOMPARE(qAlpha(picture.pixel(size / 2, size / 2)), 255);
      QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    }
  }

  void theEntryOpensAudioFilesAndValidates() {
    QFile entry(installed(QStringLiteral("share/applications/org.virel.VirelMusic.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line breaks on both sides demand the whole line: an extra argument after %F would fail.
    QVERIFY(text.contains(QStringLiteral("\nExec=virel-music %F\n")));
    QVERIFY(text.contains(QStringLiteral("\nCategories=AudioVideo;Audio;Player;\n")));
    QVERIFY(text.contains(QStringLiteral("audio/mpeg;")) && text.contains(QStringLiteral("audio/flac;")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=org.virel.VirelMusic\n")));

    QString output;
    // Checked first, since run() would report a missing tool as a bare -1 with no output.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty(),
             "desktop-file-validate is missing: scripts/deps installs it");
    // Exit code 0 is not enough: a warning printed alongside it fails the test too.
    QVERIFY2(run(QStringLiteral("desktop-file-validate"), {entry.fileName()}, &output) == 0 && output.isEmpty(),
             qPrintable(output));
  }

  // A name of the harness: a variable it reads or one of its types, as the executable holds it
  // (its text, its symbols, its debugging information).
  void theProgramCarriesNoHarness_data() {
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"VIREL_SCREENSHOT_DIR", "VIREL_SCREENSHOT_SCENES", "VIREL_SCREENSHOT_SERVER",
                             "VIREL_TAGGED_MUSIC_DIR", "VIREL_BENCH_PLAY", "VIREL_BENCH_MEASURE_MS",
                             "VIREL_BENCH_SHOWN_ROWS", "VIREL_EXIT_AFTER_FIRST_FRAME", "VIREL_QUIT_AFTER_MS",
                             "ScreenshotDriver", "ScreenScenes", "PlayerScenes", "BenchHooks", "TabLoads"})
      QTest::newRow(name) << QByteArray(name);
  }
  void theProgramCarriesNoHarness() {
    QFETCH(QByteArray, name);
    QVERIFY(!QFileInfo::exists(installed(QStringLiteral("bin/virel-music-harness"))));
    if (m_harness.isEmpty()) m_harness = TestSupport::readFile(QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music-harness"));
    if (m_program.isEmpty()) m_program = TestSupport::readFile(installed(QStringLiteral("bin/virel-music")));
    QVERIFY(!m_harness.isEmpty() && !m_program.isEmpty());
    // The search finds the name where the harness is: in the harness program of the build.
    QVERIFY2(m_harness.contains(name), "the harness program lacks it");
    QVERIFY2(!m_program.contains(name), "the installed program holds it");
  }

  void theMetainfoValidates() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty(),
             "appstreamcli is missing: scripts/deps installs it");
    QString output;
    const QString metainfo = installed(QStringLiteral("share/metainfo/org.virel.VirelMusic.metainfo.xml"));
    // --no-net keeps the result independent of network access. Here the exit code alone decides,
    // and the output is used just for the failure message.
    QVERIFY2(run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo},
                 &output) == 0,
             qPrintable(output));
  }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "install_test.moc"
