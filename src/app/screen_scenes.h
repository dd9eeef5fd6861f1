#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

class AppRoot;

// The screenshot scenes of the Home, Downloads and playlist pages: each scene shows one page
// over the tab area of the window, with a demo library (the songs folder's files, two
// playlists, liked songs) or an empty one, over the root's services. Used by the screenshot
// driver only.
class ScreenScenes : public QObject {
  Q_OBJECT

 public:
  ScreenScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);
  ~ScreenScenes() override;

  static QStringList names();
  // Shows the scene's page; the driver captures the window after the page has settled.
  void prepare(const QString &scene);
  // Removes the page shown by prepare().
  void finish();

 private:
  void makeDemoLibrary();
  void useLibrary(bool empty);
  QQuickItem *showPage(const QString &file, const QVariantMap &properties);

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  QPointer<QQuickItem> m_page;
  QString m_musicDir;
  QString m_emptyMusicDir;
  QString m_demoProfileId;
  QString m_emptyProfileId;
  QString m_roadTripId;
  QString m_emptyPlaylistId;
};
