#pragma once

#include "platform/file_picker.h"

#include <QPointer>
#include <QQmlEngine>

#include <memory>

// The file-open dialog of the toolkit (the system's native dialog where the platform has one:
// Windows, macOS, desktops with a dialog service; the toolkit's own otherwise), opened for
// existing files with the request's title and filter.
class QmlFilePicker : public FilePicker {
 public:
  void setEngine(QQmlEngine *engine) { m_engine = engine; }

  QCoro::Task<QList<QUrl>> openFiles(Request request) override;
  QCoro::Task<QString> saveFile(Request request, QString start, QString name) override;
  bool canChooseFolder() const override { return !m_engine.isNull(); }
  QCoro::Task<QString> chooseFolder(QString title, QString start) override;

  // The dialog's filter text for a request: the label, then its patterns.
  static QString nameFilter(const Request &request);

  // The dialog while it is open (tests answer it).
  QObject *openDialog() const { return m_open; }

 private:
  std::unique_ptr<QObject> makeDialog(const QByteArray &source);
  // Opens the dialog and waits for its answer: true when accepted.
  QCoro::Task<bool> runDialog(QObject *dialog);

  QPointer<QQmlEngine> m_engine;
  QPointer<QObject> m_open;
};
