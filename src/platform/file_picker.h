#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

// The system's native file-open dialog.
//
// The real adapter (a native multi-file dialog, shown over the main window) comes with the
// window; services receive this interface and tests give them a fake.
class FilePicker {
 public:
  struct Request {
    QString title;               // the dialog's title
    QString filterLabel;         // the one filter's label as shown to the user
    QStringList filterPatterns;  // its patterns, e.g. {"*.mp3", "*.m4a"}
    bool multiple = true;        // several files may be chosen at once
  };

  virtual ~FilePicker() = default;

  // Shows the dialog for existing files only and answers the chosen locations in the
  // dialog's order; an empty list when the user cancelled.
  virtual QCoro::Task<QList<QUrl>> openFiles(Request request) = 0;

  // Shows the system's save dialog with the request's title and filter, proposing `name` in
  // `start`, and answers the chosen file's path; empty when the user cancelled (or no save
  // dialog can be shown here).
  virtual QCoro::Task<QString> saveFile(Request request, QString start, QString name) {
    Q_UNUSED(request);
    Q_UNUSED(start);
    Q_UNUSED(name);
    co_return QString();
  }

  // Whether a folder dialog can be shown here at all.
  virtual bool canChooseFolder() const { return false; }
  // Shows the system's folder dialog with `title`, starting in `start`, and answers the chosen
  // folder's path; empty when the user cancelled. Only called when canChooseFolder().
  virtual QCoro::Task<QString> chooseFolder(QString title, QString start) {
    Q_UNUSED(title);
    Q_UNUSED(start);
    co_return QString();
  }
};
