#pragma once

#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>
#include <QStringList>

#include <functional>

class AppRoot;

// Renders named scenes of the running program into PNG files and then quits. Started by the
// harness program (main.cpp here) when VIREL_SCREENSHOT_DIR is set; VIREL_SCREENSHOT_SCENES
// lists the scenes (comma-separated; all known scenes when unset). Used by scripts/screenshots.
class ScreenshotDriver : public QObject {
  Q_OBJECT

 public:
  ScreenshotDriver(AppRoot *root, QQuickWindow *window, QString outDir, QStringList scenes,
                   QObject *parent = nullptr);

  static QStringList knownScenes();
  // Starts the driver when the environment asks for it; returns null otherwise.
  static ScreenshotDriver *startFromEnvironment(AppRoot *root, QQuickWindow *window, QObject *parent);

 private:
  void nextScene();
  void startScene(const QString &scene);
  // Runs `then` once `ready` holds (asked every poll, not before `minimumMs` have passed). A
  // state that never comes ends the program with an error naming `what`: a picture of the
  // wrong state is never saved.
  void waitUntil(const QString &what, std::function<bool()> ready, std::function<void()> then, int minimumMs = 0);
  // Popups of the window (dialogs, sheets, menus).
  QList<QObject *> popups() const;
  // Nothing open or moving: no popup shown, Home's page alone on the stack, no tab loading.
  bool atRest() const;
  // The scene's state is on screen and has stopped changing: its page is in place, no popup
  // is opening or closing, no tab is loading, and two pictures in a row are the same.
  bool shown(const QString &scene);
  void prepare(const QString &scene);
  void capture(const QString &scene);
  void play(const QString &nameContains);
  // The window at `size` on Home and on the full-screen player, side by side in one picture.
  void captureAtSize(const QString &scene, QSize size);

  AppRoot *m_root;
  QPointer<QQuickWindow> m_window;
  QString m_outDir;
  QStringList m_scenes;
  QImage m_lastPicture;         // the picture of the previous poll, while waiting for a scene to settle
  QElapsedTimer m_stateSince;   // since when the scene's state has held
  // The Home, Downloads and playlist page scenes (made on first use).
  class ScreenScenes *m_screenScenes = nullptr;
  // The account page scenes (made on first use).
  class AccountScenes *m_accountScenes = nullptr;
  // The Settings tab's scenes (made on first use).
  class SettingsScenes *m_settingsScenes = nullptr;
  class DesktopScenes *m_desktopScenes = nullptr;
  // The Search tab's scenes (made on first use).
  class SearchScenes *m_searchScenes = nullptr;
  // The full-screen player's mode and up-next scenes (made on first use).
  class PlayerScenes *m_playerScenes = nullptr;
  class BrowseScenes *m_browseScenes = nullptr;
};
