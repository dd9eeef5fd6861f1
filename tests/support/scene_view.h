#pragma once

#include "support/test_support.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace TestSupport {

// Loads `scene` (QML text, written to a file in `dir`) into `view` with the program's own QML
// module and shows it; waits until it is exposed, or active when `active`. Empty when it shows,
// else why not.
inline QString showScene(QQuickView &view, const QTemporaryDir &dir, const char *scene, bool active = false) {
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  const QString qml = dir.filePath(QStringLiteral("Scene.qml"));
  if (!writeFile(qml, scene)) return QStringLiteral("the scene could not be written");
  view.setSource(QUrl::fromLocalFile(qml));
  if (!view.rootObject())
    return view.errors().isEmpty() ? QStringLiteral("the scene did not load") : view.errors().first().toString();
  view.show();
  if (active) {
    view.requestActivate();
    if (!QTest::qWaitForWindowActive(&view)) return QStringLiteral("the window did not become active");
  } else if (!QTest::qWaitForWindowExposed(&view)) {
    return QStringLiteral("the window was not exposed");
  }
  return {};
}

// The names a reader meets in the window now: every shown accessible under `face`, depth first.
inline QStringList namesRead(QAccessibleInterface *face) {
  QStringList names;
  if (!face || face->state().invisible) return names;
  if (!face->text(QAccessible::Name).isEmpty()) names.append(face->text(QAccessible::Name));
  for (int i = 0; i < face->childCount(); ++i) names += namesRead(face->child(i));
  return names;
}

}  // namespace TestSupport
