#include "services/folder_opener.h"
#include "support/library_env.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;

namespace {

// A stand-in file browser: writes how many arguments it got and the first one, then exits
// with the code given in its name's folder.
QString writeBrowser(const QTemporaryDir &dir, int exitCode, const QString &extra = {}) {
  const QString path = dir.filePath(QStringLiteral("browser%1").arg(exitCode));
  const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + QFile::encodeName(dir.filePath(QStringLiteral("args"))) +
                            "\"\n" + extra.toUtf8() + "\nexit " + QByteArray::number(exitCode) + "\n";
  TestSupport::writeFile(path, script);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

class FolderOpenerTest : public QObject {
  Q_OBJECT

 private slots:
  void answerFollowsTheExitCode_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("expected");
    QTest::newRow("exit 0") << 0 << true;
    QTest::newRow("exit 1") << 1 << false;
    QTest::newRow("exit 2") << 2 << false;
  }

  // The path reaches the browser as its one argument, untouched by any shell.
  void answerFollowsTheExitCode() {
    QFETCH(int, exitCode);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    const QString browser = writeBrowser(dir, exitCode);
    const QString path = dir.filePath(QStringLiteral("My Music; $(touch pwned) 'q\" *"));
    QCOMPARE(await(FolderOpener::openWith(browser, path)), expected);
    QCOMPARE(TestSupport::readFile(dir.filePath(QStringLiteral("args"))), "1\n" + path.toUtf8() + "\n");
    QVERIFY(!QFile::exists(QStringLiteral("pwned")) && !QFile::exists(dir.filePath(QStringLiteral("pwned"))));
  }

  void browserThatCannotBeStarted() {
    QTemporaryDir dir;
    QVERIFY(!await(FolderOpener::openWith(dir.filePath(QStringLiteral("no-such-browser")), dir.path())));
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    QVERIFY(TestSupport::writeFile(notExecutable, "#!/bin/sh\nexit 0\n"));
    QVERIFY(!await(FolderOpener::openWith(notExecutable, dir.path())));
  }

  // A browser that stays in the foreground has started fine; the caller does not wait for it.
  void browserThatKeepsRunning() {
    QTemporaryDir dir;
    const QString browser = writeBrowser(dir, 0, QStringLiteral("sleep 5"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(await(FolderOpener::openWith(browser, dir.path(), std::chrono::milliseconds(300))));
    QVERIFY(clock.elapsed() < 10'000);
  }

  void crashingBrowser() {
    QTemporaryDir dir;
    const QString browser = writeBrowser(dir, 0, QStringLiteral("kill -9 $$"));
    QVERIFY(!await(FolderOpener::openWith(browser, dir.path())));
  }
};

QTEST_GUILESS_MAIN(FolderOpenerTest)

#include "folder_opener_test.moc"
