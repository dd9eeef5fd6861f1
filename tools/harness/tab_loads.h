#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QQuickWindow;

// What the window's library tabs (Downloads, Home, Search, Settings) are still reading: the
// folder sync, the stored library, the songs list of the search, a re-read after a change.
namespace TabLoads {

struct State {
  QString screen;            // the tab's object name
  bool hasController = false;  // false until the tab has been built
  QStringList busy;          // its flags still set: "loading", "scanning", "libraryLoading", "busy"
};

QList<State> states(const QQuickWindow *window);

// Whether any tab is still reading.
bool anyBusy(const QQuickWindow *window);

}  // namespace TabLoads
