/*
 * Shows a QML file dialog from C++ and lets a coroutine wait for the answer. openFiles builds the
 * dialog from inline QML, sets it up through properties, opens it and suspends until DialogWaiter
 * reports either outcome.
 */
#include "widgets/qml_file_picker.h"

#include "foundation/errors.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QVariant>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// Turns the dialog's accepted()/rejected() into one signal a coroutine can await.
class DialogWaiter : public QObject {
  Q_OBJECT
 public:
  bool accepted = false;
 public slots:
  void onAccepted() {
    // Set before the signal, since the resumed coroutine reads it to tell acceptance from
    // rejection.
    accepted = true;
    emit finished();
  }
  void onRejected() { emit finished(); }
 signals:
  void finished();
};

}  // namespace

QString QmlFilePicker::nameFilter(const Request &request) {
  // Label "Audio" with patterns *.mp3 and *.flac gives "Audio (*.mp3 *.flac)".
  return request.filterLabel + QStringLiteral(" (") + request.filterPatterns.join(u' ') + u')';
}

QCoro::Task<QList<QUrl>> QmlFilePicker::openFiles(Request request) {
  if (!m_engine) throw VirelError(QStringLiteral("no window to show the file dialog over"));
  QQmlComponent component(m_engine);
  component.setData(QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFiles }\n"),
                    QUrl(QStringLiteral("qrc:/qt/qml/Virel/FilePicker.qml")));
  std::unique_ptr<QObject> dialog(component.create());
  if (!dialog) throw VirelError(QStringLiteral("the file dialog could not be created: ") + component.errorString());
  dialog->setProperty("title", request.title);
  dialog->setProperty("nameFilters", QStringList{nameFilter(request)});
  // Overrides the OpenFiles mode written in the QML above, so it has to come after creation.
  if (!request.multiple) dialog->setProperty("fileMode", 1);  // FileDialog.OpenFile
  // Over the program's window (the toolkit's own dialog is drawn inside it).
  for (QWindow *window : QGuiApplication::topLevelWindows()) {
    if (qobject_cast<QQuickWindow *>(window) && window->isVisible()) {
      dialog->setProperty("parentWindow", QVariant::fromValue(window));
      break;
    }
  }

  // Lives in the coroutine's frame like the dialog, so both last through the wait. The connections
  // are made before the dialog opens, so that no answer is missed.
  DialogWaiter waiter;
  QObject::connect(dialog.get(), SIGNAL(accepted()), &waiter, SLOT(onAccepted()));
  QObject::connect(dialog.get(), SIGNAL(rejected()), &waiter, SLOT(onRejected()));
  QMetaObject::invokeMethod(dialog.get(), "open");
  m_open = dialog.get();
  co_await qCoro(&waiter, &DialogWaiter::finished);
  // Cancelling gives an empty list, not an error.
  if (!waiter.accepted) co_return QList<QUrl>{};
  QList<QUrl> files = dialog->property("selectedFiles").value<QList<QUrl>>();
  // The toolkit's own dialog (where no native one exists) chooses one file and may leave the
  // list empty.
  if (files.isEmpty()) {
    const QUrl one = dialog->property("selectedFile").toUrl();
    if (!one.isEmpty()) files.append(one);
  }
  co_return files;
}

#include "qml_file_picker.moc"
