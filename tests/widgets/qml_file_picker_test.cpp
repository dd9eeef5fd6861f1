#include "foundation/errors.h"
#include "services/task_wait.h"
#include "widgets/qml_file_picker.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

class QmlFilePickerTest : public QObject {
  Q_OBJECT

  static FilePicker::Request request() {
    return {QStringLiteral("Select File"), QStringLiteral("Files"), {QStringLiteral("*.mp3"), QStringLiteral("*.flac")}, true};
  }

  // Parameters, not captures: a coroutine lambda's captures die with the temporary closure.
  static QCoro::Task<> answer(QmlFilePicker &picker, QList<QUrl> &chosen, bool &done) {
    chosen = co_await picker.openFiles(request());
    done = true;
  }

 private slots:
  // The dialog shows the request over the window; cancelling answers no files.
  void showsTheRequestAndCancelAnswersNothing() {
    QQmlEngine engine;
    QQuickWindow window;  // the toolkit's own dialog is drawn inside the program's window
    window.resize(800, 600);
    window.show();
    QmlFilePicker picker;
    picker.setEngine(&engine);
    bool done = false;
    QList<QUrl> chosen{QUrl(QStringLiteral("file:///x"))};
    auto task = answer(picker, chosen, done);
    QTRY_VERIFY(picker.openDialog());
    QObject *dialog = picker.openDialog();
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Select File"));
    QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("Files (*.mp3 *.flac)")});
    QCOMPARE(dialog->property("parentWindow").value<QWindow *>(), &window);
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(done);
    QVERIFY(chosen.isEmpty());
  }

  void noWindowIsAnError() {
    QmlFilePicker picker;
    QVERIFY_THROWS_EXCEPTION(VirelError, waitForTask(picker.openFiles(request())));
  }
};

QTEST_MAIN(QmlFilePickerTest)
#include "qml_file_picker_test.moc"
