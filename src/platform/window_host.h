#pragma once

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

// The native window host behind the channel "virel/window". It answers five methods, all
// without arguments: "isMaximized" (bool), "minimize", "maximize" (toggles maximise/restore),
// "close" and "startDrag" (hands the ongoing mouse press to the system's window move).
// A method it does not know, or a failure, is thrown as an exception.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual QCoro::Task<QVariant> handle(const QString &method) = 0;
};
