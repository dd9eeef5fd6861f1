#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

// Shows a folder in the system's file browser.
class FolderOpener {
 public:
  // Starts the platform's file browser (Paths::fileBrowserProgram) with `path` as its one and
  // only argument, without a command shell and with this program's environment. Answers true
  // when the browser exits with code 0, false when it cannot be started, crashes or exits with
  // another code. A browser that is still running after `grace` (one that stays in the
  // foreground while its window is open) has started fine: the answer is true and the process
  // is left running. Never throws.
  static QCoro::Task<bool> open(QString path);

  // The same with a given program; for tests and for platforms that need another browser.
  static QCoro::Task<bool> openWith(QString program, QString path,
                                    std::chrono::milliseconds grace = std::chrono::seconds(10));
};
