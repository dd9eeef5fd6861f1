/*
 * Writes entries to log files in temporary folders and checks the bytes that result. An entry is a
 * line with the time and the message, then a line with the stack or context, which stays as an
 * empty line when there is none. The last test uses the process's own log instead, so it looks
 * only at what was added past the earlier size. The main without a GUI still provides the event
 * loop that this test's timer needs.
 */
#include "foundation/crash_log.h"
#include "foundation/guarded.h"
#include "foundation/errors.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

class CrashLogTest : public QObject {
  Q_OBJECT

 private slots:
  void timestampHasMillisecondsAndOptionalMicroseconds() {
    const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?$)"));
    bool sawMicros = false;
    for (int i = 0; i < 200; ++i) {
      const QString stamp = CrashLog::timestamp();
      QVERIFY2(form.match(stamp).hasMatch(), qPrintable(stamp));
      // Date, T and time take 19 characters, the point and milliseconds 4 more, which makes 23;
      // microseconds bring it to 26.
      if (stamp.size() == 26) {
        sawMicros = true;
        QVERIFY2(!stamp.endsWith(QStringLiteral("000")), "a zero microsecond part is never written");
      }
    }
    Q_UNUSED(sawMicros);
  }

  void firstEntryCreatesTheFile() {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("crash.log"));
    CrashLog::logCrashTo(log, QStringLiteral("started"), QStringLiteral("main -> runApp"));
    // The same entry again: it must be appended as a second one, neither merged with the first nor
    // written over it.
    CrashLog::logCrashTo(log, QStringLiteral("started"), QStringLiteral("main -> runApp"));
    const QStringList lines = QString::fromUtf8(TestSupport::readFile(log)).split(u'\n');
    QCOMPARE(lines.size(), 5);  // two entries of two lines and the final line feed
    QVERIFY(lines[0].endsWith(QStringLiteral(" started")));
    QCOMPARE(lines[1], QStringLiteral("main -> runApp"));
    QVERIFY(lines[2].endsWith(QStringLiteral(" started")));
    QCOMPARE(lines[4], QString());
  }

  void entryWithoutStackHasEmptySecondLine() {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("crash.log"));
    CrashLog::logCrashTo(log, QStringLiteral("boom"), QString());
    const QByteArray bytes = TestSupport::readFile(log);
    QVERIFY(bytes.endsWith(" boom\n\n"));
  }

  // The size rule: exactly at the limit stays, one byte over cuts to the last 200 lines,
  // and an over-limit file of few lines is rewritten with line feeds only.
  void sizeLimit_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<int>("expectedLines");  // the filled lines plus the two-line entry, at most 200
    QTest::addColumn<bool>("rewritten");
    // The -1 is not compared, because the test returns early when no rewrite is expected.
    QTest::newRow("at limit: untouched") << 1000 << QByteArray("\n") << 0 << -1 << false;
    // 1000 filled lines and the entry's two make 1002, of which the last 200 stay.
    QTest::newRow("one byte over: last 200") << 1000 << QByteArray("\n") << 1 << 200 << true;
    // 10 filled lines and the entry's two make 12, under 200, so the rewrite drops none and only
    // changes the line ends.
    QTest::newRow("few long lines, CRLF") << 10 << QByteArray("\r\n") << 1 << 12 << true;
    // A lone CR has to count as a line end too, or the ten lines would run together and the count
    // of 12 would fail.
    QTest::newRow("few long lines, lone CR") << 10 << QByteArray("\r") << 1 << 12 << true;
  }

  void sizeLimit() {
    QFETCH(int, lineCount);
    QFETCH(QByteArray, lineEnd);
    QFETCH(int, extraBytes);
    QFETCH(int, expectedLines);
    QFETCH(bool, rewritten);

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("crash.log"));
    // Measure the entry the append will add, then fill the file so the total lands
    // exactly at the limit plus extraBytes.
    CrashLog::logCrashTo(log, QStringLiteral("x"), QString());
    const qint64 entrySize = QFileInfo(log).size();
    // With an entry of 30 bytes and extraBytes 1, the filling is 29 bytes short of the limit, and
    // the append takes the file to one byte over it.
    const qint64 target = CrashLog::kSizeLimit + extraBytes - entrySize;
    QByteArray content;
    const qint64 perLine = target / lineCount;
    for (int i = 0; i < lineCount; ++i) {
      QByteArray line = QByteArray::number(i);
      // The last line takes what the integer division left over: 1003 bytes in 10 lines make nine
      // of 100 and one of 103. The line end is part of each length, so it is subtracted from the
      // padding.
      const qint64 want = (i == lineCount - 1 ? target - content.size() : perLine) - lineEnd.size();
      line = line.leftJustified(want, 'a');
      content += line + lineEnd;
    }
    QCOMPARE(content.size(), target);
    QVERIFY(TestSupport::writeFile(log, content));

    CrashLog::logCrashTo(log, QStringLiteral("x"), QString());
    const QByteArray after = TestSupport::readFile(log);
    if (!rewritten) {
      // Exactly the limit: the entry was added and nothing was cut.
      QCOMPARE(after.size(), CrashLog::kSizeLimit);
      return;
    }
    QVERIFY(after.endsWith('\n'));
    QVERIFY(!after.contains('\r'));
    QCOMPARE(after.count('\n'), expectedLines);
    // With few lines the first one must survive; with 1000 it is among the 802 that are dropped.
    if (lineCount <= 200) QVERIFY(after.startsWith("0aaa"));
  }

  void invalidUtf8OverLimitIsLeftAlone() {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("crash.log"));
    // Already at the limit, so any entry takes the file over it.
    QByteArray content(CrashLog::kSizeLimit, 'a');
    // The byte 0xff never occurs in valid UTF-8, so the file cannot be decoded as text.
    content[10] = char(0xff);
    QVERIFY(TestSupport::writeFile(log, content));
    CrashLog::logCrashTo(log, QStringLiteral("x"), QString());
    QVERIFY(QFileInfo(log).size() > CrashLog::kSizeLimit);
  }

  void unwritableFolderIsSilent() {
    // The parent folder does not exist, so the file cannot be opened; the call must return
    // normally and must not create the folder.
    CrashLog::logCrashTo(QStringLiteral("/nonexistent-folder/crash.log"), QStringLiteral("x"), QString());
    QVERIFY(!QFile::exists(QStringLiteral("/nonexistent-folder/crash.log")));
  }

  // A fire-and-forget coroutine that throws after a wait ends up in the log; the program goes on.
  void guardedTaskLogsEscapingError() {
    const QString log = CrashLog::path();
    // QFileInfo gives 0 for a file that does not exist, so this also works when nothing has been
    // logged yet.
    const qint64 before = QFileInfo(log).size();
    Guarded::run(
        []() -> QCoro::Task<> {
          // The wait suspends the coroutine, so the throw comes from the event loop after run has
          // returned, where no caller could catch it.
          co_await QCoro::sleepFor(std::chrono::milliseconds(10));
          throw DecodeError(QStringLiteral("bad stored value"));
        }(),
        QStringLiteral("test -> guarded"));
    // A new QFileInfo for each try, because one object keeps the size it read first.
    QTRY_VERIFY(QFileInfo(log).size() > before);
    const QByteArray tail = TestSupport::readFile(log).mid(before);
    // The context given to run takes the place of the stack on the second line.
    QVERIFY(tail.contains(" bad stored value\ntest -> guarded\n"));
  }
};

QTEST_GUILESS_MAIN(CrashLogTest)
#include "crash_log_test.moc"
