#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

class AppRoot;

// The screenshot scenes of the music views on Home (albums, artists, genres, folders) and of
// the album and artist pages, over a tagged library of their own (scripts/screenshots makes
// it) under a profile of its own with song details on. Used by the screenshot driver only.
class BrowseScenes : public QObject {
  Q_OBJECT

 public:
  BrowseScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);
  ~BrowseScenes() override;

  static QStringList names();
  // Whether the scene still waits for its page (the groups are being made).
  bool stepsWaiting() const { return m_waiting; }
  void prepare(const QString &scene);
  void finish();

 private:
  void useLibrary();
  // Opens the page of the first song of the album `title` once the groups hold it.
  void openPageOf(const QString &title, bool album);
  QQuickItem *item(const QString &name) const;

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  QString m_musicDir;
  QString m_profileId;
  QString m_previousProfileId;
  bool m_prepared = false;
  bool m_english = false;
  bool m_waiting = false;
};
