/*
 * Builds a file or folder dialog from a line of inline QML, sets its properties by name, opens it
 * and suspends the calling coroutine until the user answers. Each of the three choosing coroutines
 * owns its dialog for the whole wait, so the dialog goes away when that coroutine ends. A
 * cancelled dialog gives an empty result; only a dialog that cannot be built throws.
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
  // Stays false when the dialog is rejected, since both answers end in the same signal.
  bool accepted = false;
 public slots:
  void onAccepted() {
    // Set before the signal, because the emit may resume runDialog at once and it reads this flag.
    accepted = true;
    emit finished();
  }
  void onRejected() { emit finished(); }
 signals:
  void finished();
};

}  // namespace

// A label "Audio" with the patterns *.mp3 and *.flac gives "Audio (*.mp3 *.flac)".
QString QmlFilePicker::nameFilter(const Request &request) {
  return request.filterLabel + QStringLiteral(" (") + request.filterPatterns.join(u' ') + u')';
}

std::unique_ptr<QObject> QmlFilePicker::makeDialog(const QByteArray &source) {
  // The engine is held by a QPointer, so this also catches one that has been destroyed since
  // setEngine.
  if (!m_engine) throw VirelError(QStringLiteral("no window to show the file dialog over"));
  QQmlComponent component(m_engine);
  // The QML text comes from memory; the address only serves as its base URL and its name in error
  // messages.
  component.setData(source, QUrl(QStringLiteral("qrc:/qt/qml/Virel/FilePicker.qml")));
  std::unique_ptr<QObject> dialog(component.create());
  if (!dialog) throw VirelError(QStringLiteral("the file dialog could not be created: ") + component.errorString());
  // Over the program's window (the toolkit's own dialog is drawn inside it).
  for (QWindow *window : QGuiApplication::topLevelWindows()) {
    // The first visible Quick window becomes the parent; with none visible the dialog is opened
    // without one.
    if (qobject_cast<QQuickWindow *>(window) && window->isVisible()) {
      dialog->setProperty("parentWindow", QVariant::fromValue(window));
      break;
    }
  }
  return dialog;
}

QCoro::Task<bool> QmlFilePicker::runDialog(QObject *dialog) {
  DialogWaiter waiter;
  // The dialog's type is known only to QML, so its signals are connected by name. Both connections
  // are made before it opens.
  QObject::connect(dialog, SIGNAL(accepted()), &waiter, SLOT(onAccepted()));
  QObject::connect(dialog, SIGNAL(rejected()), &waiter, SLOT(onRejected()));
  QMetaObject::invokeMethod(dialog, "open");
  m_open = dialog;
  co_await qCoro(&waiter, &DialogWaiter::finished);
  co_return waiter.accepted;
}

QCoro::Task<QString> QmlFilePicker::chooseFolder(QString title, QString start) {
  std::unique_ptr<QObject> dialog = makeDialog(QByteArrayLiteral("import QtQuick.Dialogs\nFolderDialog {}\n"));
  dialog->setProperty("title", title);
  if (!start.isEmpty()) dialog->setProperty("currentFolder", QUrl::fromLocalFile(start));
  // The dialog must outlive this wait, and its properties are read only after it was accepted.
  if (!co_await runDialog(dialog.get())) co_return QString();
  const QUrl chosen = dialog->property("selectedFolder").toUrl();
  // A folder without a local path gives the same empty string as a cancelled dialog.
  co_return chosen.isLocalFile() ? chosen.toLocalFile() : QString();
}

QCoro::Task<QList<QUrl>> QmlFilePicker::openFiles(Request request) {
  std::unique_ptr<QObject> dialog =
      makeDialog(QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFiles }\n"));
  dialog->setProperty("title", request.title);
  dialog->setProperty("nameFilters", QStringList{nameFilter(request)});
  // Set before the dialog opens, replacing the OpenFiles mode of the QML text.
  if (!request.multiple) dialog->setProperty("fileMode", 1);  // FileDialog.OpenFile
  if (!co_await runDialog(dialog.get())) co_return QList<QUrl>{};
  QList<QUrl> files = dialog->property("selectedFiles").value<QList<QUrl>>();
  // The toolkit's own dialog (where no native one exists) chooses one file and may leave the
  // list empty.
  if (files.isEmpty()) {
    const QUrl one = dialog->property("selectedFile").toUrl();
    if (!one.isEmpty()) files.append(one);
  }
  co_return files;
}

QCoro::Task<QString> QmlFilePicker::saveFile(Request request, QString start, QString name) {
  std::unique_ptr<QObject> dialog =
      makeDialog(QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.SaveFile }\n"));
  dialog->setProperty("title", request.title);
  dialog->setProperty("nameFilters", QStringList{nameFilter(request)});
  if (!start.isEmpty()) dialog->setProperty("currentFolder", QUrl::fromLocalFile(start));
  // The proposed name is passed as a full path, so it is set only together with a start folder.
  if (!start.isEmpty()) dialog->setProperty("selectedFile", QUrl::fromLocalFile(start + u'/' + name));
  if (!co_await runDialog(dialog.get())) co_return QString();
  const QUrl chosen = dialog->property("selectedFile").toUrl();
  co_return chosen.isLocalFile() ? chosen.toLocalFile() : QString();
}

#include "qml_file_picker.moc"
