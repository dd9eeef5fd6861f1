/*
 * Finds four tab screens by object name and reads the busy flags of each one's controller; a null
 * window gives an empty list and so counts as not busy.
 */
#include "harness/tab_loads.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace TabLoads {

QList<State> states(const QQuickWindow *window) {
  QList<State> found;
  if (!window) return found;
  for (const char *screen : {"downloadsScreen", "homeScreen", "searchScreen", "settingsScreen"}) {
    State state{QLatin1String(screen), false, {}};
    const auto *item = window->findChild<QQuickItem *>(state.screen);
    if (const QObject *controller = item ? item->property("controller").value<QObject *>() : nullptr) {
      state.hasController = true;
      // A controller without one of these properties gives an invalid QVariant, which toBool()
      // reads as false.
      for (const char *flag : {"loading", "scanning", "libraryLoading", "busy"})
        if (controller->property(flag).toBool()) state.busy.append(QLatin1String(flag));
    }
    found.append(state);
  }
  return found;
}

bool anyBusy(const QQuickWindow *window) {
  for (const State &state : states(window))
    if (!state.busy.isEmpty()) return true;
  return false;
}

}  // namespace TabLoads
