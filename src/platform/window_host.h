#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

// The native window host behind the channel "virel/window". It answers these methods:
// "isMaximized" (bool), "minimize", "maximize" (toggles maximise/restore), "close",
// "startDrag" (hands the ongoing mouse press to the system's window move) and "startResize"
// (the same for a resize; its argument is the Qt::Edges of the grip that was pressed, as an
// integer). A method it does not know, or a failure, is thrown as an exception.
// It says stateChanged() whenever the window's state (maximised, minimised, normal) changed,
// whoever changed it, so that callers listen instead of guessing when to re-read.
class WindowHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~WindowHost() override = default;
  virtual QCoro::Task<QVariant> handle(const QString &method, const QVariant &argument = {}) = 0;

 signals:
  void stateChanged();
};
