#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>

class AppRoot;

// The screenshot scenes of the Home, Downloads and playlist pages: each scene shows the window
// itself on one tab or with one pushed page (a dialog or sheet opened where the scene asks),
// with a demo library (the songs folder's files, playlists, liked songs) or an empty one.
// Used by the screenshot driver only.
class ScreenScenes : public QObject {
  Q_OBJECT

 public:
  // Whether a step of the scene still waits for its page (a dialog not opened yet).
  bool stepsWaiting() const { return m_stepsWaiting > 0; }
  ScreenScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);
  ~ScreenScenes() override;

  static QStringList names();
  // Shows the scene's page; the driver captures the window after the page has settled.
  void prepare(const QString &scene);
  // Closes what prepare() opened.
  void finish();

 private:
  void makeDemoLibrary();
  void useLibrary(bool empty);
  void useTaggedLibrary();
  QQuickItem *item(const QString &name) const;
  void later(const std::function<void()> &step);
  void openPlaylist(const QString &playlistId);
  QObject *shownPage() const;

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  QPointer<QObject> m_popup;
  QString m_musicDir;
  QString m_emptyMusicDir;
  QString m_demoProfileId;
  QString m_emptyProfileId;
  QString m_roadTripId;
  QString m_emptyPlaylistId;
  QString m_taggedProfileId;
  bool m_tagsShown = false;
  int m_stepsWaiting = 0;
};
