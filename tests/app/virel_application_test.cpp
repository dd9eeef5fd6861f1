// The program's application object and message hook: an exception escaping a slot or an
// event handler is logged once and the event loop goes on; the crash log takes errors, the
// program's own warnings and the views' warnings, each once, and no other toolkit warnings.

#include "app/virel_application.h"
#include "foundation/crash_log.h"
#include "foundation/errors.h"
#include "foundation/guarded.h"
#include "foundation/log.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTimer>

#include <memory>

// Sets off exceptions and log messages on purpose and reads what the crash log gained. Each test
// notes the log's size first and then looks only at what was added since, so text from earlier
// tests does not count. The exceptions pass through the event loop of the VirelApplication made in
// main, and initTestCase installs the hooks before the first test runs.
Q_LOGGING_CATEGORY(virelTest, "virel.test")
Q_LOGGING_CATEGORY(toolkitTest, "qt.test.internal")

namespace {

class Thrower : public QObject {
  Q_OBJECT

 public:
  int calls = 0;

 public slots:
  void explode() {
    ++calls;
    // The number sets the two calls' log lines apart, so each can be counted on its own, whichever
    // call came first.
    throw DecodeError(QStringLiteral("slot exploded %1").arg(calls));
  }

 protected:
  void timerEvent(QTimerEvent *) override { throw std::runtime_error("timer handler exploded"); }
};

// The program's own categories, by name.
struct NamedCategory {
  const char *name;
  const QLoggingCategory &(*category)();
};
constexpr NamedCategory kCategories[] = {{"virel.player", lcPlayer}, {"virel.engine", lcEngine},
                                         {"virel.store", lcStore},   {"virel.library", lcLibrary},
                                         {"virel.sync", lcSync},     {"virel.http", lcHttp},
                                         {"virel.account", lcAccount}, {"virel.ui", lcUi}};

using TestSupport::crashLogSince;
using TestSupport::crashLogSize;

}  // namespace

class VirelApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { Guarded::installHooks(); }

  void exceptionFromASlotIsLoggedAndTheLoopGoesOn() {
    const qint64 before = crashLogSize();
    Thrower thrower;
    QTimer::singleShot(0, &thrower, &Thrower::explode);
    // A second way into the slot: the timer above calls it through a member pointer, this one by
    // name through a queued call.
    QMetaObject::invokeMethod(&thrower, "explode", Qt::QueuedConnection);
    bool later = false;
    QTimer::singleShot(20, &thrower, [&] { later = true; });
    // later turns true only from inside the event loop, so it shows that the loop outlived the
    // throws.
    QTRY_VERIFY_WITH_TIMEOUT(later, 30000);
    QCOMPARE(thrower.calls, 2);
    const QByteArray log = crashLogSince(before);
    QCOMPARE(log.count(" slot exploded 1\n"), 1);
    QCOMPARE(log.count(" slot exploded 2\n"), 1);
    QVERIFY2(log.contains("event loop -> Thrower"), log.constData());
  }

  void exceptionFromAnEventHandlerIsLogged() {
    const qint64 before = crashLogSize();
    Thrower thrower;
    const int timer = thrower.startTimer(1);
    // The timer repeats and may throw several times before the log is read, so this looks for the
    // line and does not count it.
    QTRY_VERIFY_WITH_TIMEOUT(crashLogSince(before).contains(" timer handler exploded\n"), 30000);
    thrower.killTimer(timer);
  }

  void onlyErrorsOwnWarningsAndViewWarningsAreLogged() {
    const qint64 before = crashLogSize();
    qCWarning(toolkitTest) << "internal toolkit chatter";
    qCWarning(virelTest) << "own warning";
    qCritical() << "an error of any kind";
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The unknown name fails only when the handler runs, after the component has compiled, so the
    // object is still created and the error arrives as a view's warning.
    component.setData("import QtQml\nQtObject { Component.onCompleted: undefinedThing.x = 1 }",
                      QUrl(QStringLiteral("qrc:/virel-test/Broken.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY(object);
    const QByteArray log = crashLogSince(before);
    QVERIFY2(!log.contains("internal toolkit chatter"), log.constData());
    QCOMPARE(log.count("own warning"), 1);
    QCOMPARE(log.count("an error of any kind"), 1);
    QCOMPARE(log.count("undefinedThing"), 1);
  }

  // Each of the program's categories: its warnings reach the crash log's file once; its debug
  // lines are off unless turned on, and even then stay out of the crash log.
  void categoryWarningsReachTheCrashLog_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kCategories)); ++i) QTest::newRow(kCategories[i].name) << i;
  }
  void categoryWarningsReachTheCrashLog() {
    QFETCH(int, index);
    const QLoggingCategory &category = kCategories[index].category();
    // Guards the table itself: a name paired with the wrong function fails here.
    QCOMPARE(QLatin1String(category.categoryName()), QLatin1String(kCategories[index].name));
    QVERIFY(category.isWarningEnabled());
    QVERIFY(!category.isDebugEnabled());

    const qint64 before = crashLogSize();
    const QByteArray warning = QByteArray("a warning of ") + kCategories[index].name;
    const QByteArray debug = QByteArray("a debug line of ") + kCategories[index].name;
    // Filter rules hold for the whole process. No check stands between setting and clearing them,
    // since a failed one returns at once and would leave debug on for later rows.
    QLoggingCategory::setFilterRules(QStringLiteral("virel.*.debug=true"));
    qCWarning(category, "%s", warning.constData());
    qCDebug(category, "%s", debug.constData());
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(!category.isDebugEnabled());
    const QByteArray log = crashLogSince(before);
    QCOMPARE(log.count(warning), 1);
    QVERIFY2(!log.contains(debug), log.constData());
  }
};

// Written out because the stock QTEST macros would create one of Qt's own application classes;
// here the events of the tests must go through VirelApplication.
int main(int argc, char **argv) {
  VirelApplication app(argc, argv);
  VirelApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "virel_application_test.moc"
