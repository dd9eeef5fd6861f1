#pragma once

#include "screens/screen_controller.h"
#include "widgets/song_rows_model.h"

#include <QList>
#include <QSet>
#include <qcoro/qcorotask.h>

// The Downloads tab: the active profile's local library with scan, import, play, like, add to
// playlist and delete. A reload that finishes after the active profile changed is dropped, so
// a quick profile switch never shows the previous profile's songs.
class DownloadsScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
  Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
  Q_PROPERTY(SongRowsModel *songs READ songsModel CONSTANT)

 public:
  explicit DownloadsScreenController(QObject *parent = nullptr);

  bool loading() const { return m_loading; }
  bool scanning() const { return m_scanning; }
  bool importing() const { return m_importing; }
  SongRowsModel *songsModel() { return &m_rows; }
  // The songs in the order shown.
  QList<LocalSong> songs() const { return m_rows.shownLocalSongs(); }
  const QSet<QString> &likedIds() const { static const QSet<QString> none; return library() ? library()->likedIds() : none; }

  // First showing: a reload and a scan, both running on; then follows the library.
  Q_INVOKABLE void start();
  // Shows the library once every change stored so far has been read (the list stays shown).
  Q_INVOKABLE void startReload();
  Q_INVOKABLE void startScan();
  Q_INVOKABLE void startImport();
  Q_INVOKABLE void play(int index);
  Q_INVOKABLE void toggleLike(const QString &id);
  // After the delete dialog answered yes.
  Q_INVOKABLE void deleteSong(const QString &id);

  // Shows the library once every change stored so far has been read.
  QCoro::Task<> reload();
  QCoro::Task<> scan();
  // At the start: the library's first walk of the songs folder told (made once for every
  // screen), or a walk of its own when that one was made long before.
  QCoro::Task<> scanAtStart();
  void tellWalk(const QList<LocalSong> &added, bool failed);
  QCoro::Task<> import();
  QCoro::Task<> like(QString id);
  QCoro::Task<> remove(QString id);

 signals:
  void loadingChanged();
  void scanningChanged();
  void importingChanged();

 private:
  void setLoading(bool value);
  void showInOrder(const QList<int> &positions) override;
  QList<LocalSong> storedOrderSongs() const override { return m_storedSongs; }
  void connectLibrary(Library &library) override;
  // Shows the library's songs in the chosen order (`settled`: once every change stored so far
  // has been read; else as soon as it has been read once), `quietly` without hiding the list
  // meanwhile (what the library's changes show).
  QCoro::Task<> show(bool settled, bool quietly = false);
  void setScanning(bool value);
  void setImporting(bool value);

  QList<LocalSong> m_storedSongs;  // in stored order (m_rows shows them in the order chosen)
  SongRowsModel m_rows;
  bool m_loading = true;
  bool m_scanning = false;
  bool m_importing = false;
  bool m_started = false;
};
