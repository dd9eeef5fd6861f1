#pragma once

// The window benchmarks' floor: the smallest Qt Quick window the size of the player's, with
// the program's benchmark hooks (first frame, frames drawn, quitting), started as a child.

#include "harness/bench_hooks.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace {

inline int runBareWindow(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
    import QtQuick
    Window { width: 1100; height: 760; visible: true; color: "#121212"
      Rectangle { anchors.fill: parent; anchors.margins: 40; radius: 8; color: "#181818" } }
  )");
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
  if (!window) return 1;
  BenchHooks::install(nullptr, window);
  return app.exec();
}

}  // namespace
