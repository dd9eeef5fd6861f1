#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

class AppRoot;

// The screenshot scenes of the desktop around the window: "settings-desktop", the Settings tab
// scrolled to its Desktop section (the tray and notification settings). Used by the screenshot
// driver only.
class DesktopScenes : public QObject {
  Q_OBJECT

 public:
  DesktopScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);

  static QStringList names();
  void prepare(const QString &scene);
  void finish() {}

 private:
  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
};
