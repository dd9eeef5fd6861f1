#include "foundation/crash_log.h"
#include "platform/window_channel.h"
#include "foundation/errors.h"
#include "support/test_support.h"
#include "widgets/window_title_bar.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// A host that records the methods it receives and keeps a maximised flag like a window would.
class FakeHost : public WindowHost {
 public:
  QStringList calls;
  bool maximized = false;
  bool failIsMaximized = false;
  QVariant isMaximizedAnswer;  // when valid, answered instead of the flag

  QCoro::Task<QVariant> handle(const QString &method, const QVariant &argument) override {
    calls.append(argument.isValid() ? method + u':' + argument.toString() : method);
    if (method == QLatin1String("isMaximized")) {
      if (failIsMaximized) throw ChannelError(QStringLiteral("host error"));
      co_return isMaximizedAnswer.isValid() ? isMaximizedAnswer : QVariant(maximized);
    }
    if (method == QLatin1String("maximize")) maximized = !maximized;
    co_return QVariant();
  }
};

}  // namespace

class WindowTitleBarTest : public QObject {
  Q_OBJECT

 private slots:
  void firstRefreshPicksUpAMaximisedWindow() {
    WindowChannel channel;
    FakeHost host;
    host.maximized = true;
    channel.setHost(&host);
    WindowTitleBarController bar(&channel);
    QVERIFY(!bar.maximized());  // false until the host first answers
    QSignalSpy changed(&bar, &WindowTitleBarController::maximizedChanged);
    bar.refreshState();
    QTRY_VERIFY(bar.maximized());
    QCOMPARE(changed.count(), 1);
    bar.refreshState();  // same answer: no redraw
    QTRY_COMPARE(host.calls.count(QStringLiteral("isMaximized")), 2);
    QCOMPARE(changed.count(), 1);
  }

  void maximizeTogglesAndRereadsInOrder() {
    WindowChannel channel;
    FakeHost host;
    channel.setHost(&host);
    WindowTitleBarController bar(&channel);
    bar.maximize();
    QTRY_VERIFY(bar.maximized());
    QCOMPARE(host.calls, QStringList({QStringLiteral("maximize"), QStringLiteral("isMaximized")}));
    bar.maximize();  // the double click on a maximised window restores it
    QTRY_VERIFY(!bar.maximized());
  }

  void dragRereadsTheStateWhenDone() {
    WindowChannel channel;
    FakeHost host;
    channel.setHost(&host);
    WindowTitleBarController bar(&channel);
    host.maximized = true;  // e.g. the move snapped the window to maximised
    bar.startDrag();
    QTRY_VERIFY(bar.maximized());
    QCOMPARE(host.calls, QStringList({QStringLiteral("startDrag"), QStringLiteral("isMaximized")}));
  }

  // The window's state changed without the bar (the system, a drag, the keyboard): the host
  // says so and the bar re-reads; a host registered after the first read is asked too.
  void stateChangesAndALateHostAreFollowed() {
    WindowChannel channel;
    WindowTitleBarController bar(&channel);
    bar.refreshState();  // before any host: nothing known
    QVERIFY(!bar.maximized());
    FakeHost host;
    host.maximized = true;
    channel.setHost(&host);
    QTRY_VERIFY(bar.maximized());
    host.maximized = false;
    emit host.stateChanged();
    QTRY_VERIFY(!bar.maximized());
    QCOMPARE(host.calls, QStringList({QStringLiteral("isMaximized"), QStringLiteral("isMaximized")}));
  }

  void resizeIsHandedToTheHostWithItsEdges() {
    WindowChannel channel;
    FakeHost host;
    channel.setHost(&host);
    WindowTitleBarController bar(&channel);
    bar.startResize(Qt::TopEdge | Qt::LeftEdge);
    QCOMPARE(host.calls, QStringList{QStringLiteral("startResize:%1").arg(int(Qt::TopEdge | Qt::LeftEdge))});
  }

  void minimizeAndCloseAreSentWithoutWaiting() {
    WindowChannel channel;
    FakeHost host;
    channel.setHost(&host);
    WindowTitleBarController bar(&channel);
    bar.minimize();
    bar.close();
    QCOMPARE(host.calls, QStringList({QStringLiteral("minimize"), QStringLiteral("close")}));
  }

  // A failing or odd "isMaximized" answer leaves the flag alone and writes nothing.
  void refreshFailuresAreSwallowed_data() {
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("error reply") << true << QVariant();
    QTest::newRow("not a boolean") << false << QVariant(QStringLiteral("yes"));
  }
  void refreshFailuresAreSwallowed() {
    QFETCH(bool, fail);
    QFETCH(QVariant, answer);
    WindowChannel channel;
    FakeHost host;
    host.maximized = true;
    host.failIsMaximized = fail;
    host.isMaximizedAnswer = answer;
    channel.setHost(&host);
    WindowTitleBarController bar(&channel);
    const qint64 logSize = QFileInfo(CrashLog::path()).size();
    bar.refreshState();
    QTRY_COMPARE(host.calls.size(), 1);
    QTest::qWait(20);
    QVERIFY(!bar.maximized());
    QCOMPARE(QFileInfo(CrashLog::path()).size(), logSize);
  }

  // Without a host the bar stays usable: the actions are logged, nothing else changes.
  void noHostLogsTheActions() {
    WindowChannel channel;
    WindowTitleBarController bar(&channel);
    const QString log = CrashLog::path();
    const qint64 before = QFileInfo(log).size();
    bar.refreshState();
    bar.minimize();
    bar.maximize();
    bar.close();
    bar.startDrag();
    QTRY_VERIFY(QFileInfo(log).size() > before);
    QTest::qWait(20);
    const QByteArray tail = TestSupport::readFile(log).mid(before);
    for (const char *method : {"minimize", "maximize", "close", "startDrag"})
      QVERIFY2(tail.contains(QByteArray("WindowTitleBar -> ") + method), method);
    QVERIFY(!tail.contains("isMaximized"));
    QVERIFY(!bar.maximized());
  }
};

QTEST_MAIN(WindowTitleBarTest)
#include "window_title_bar_test.moc"
