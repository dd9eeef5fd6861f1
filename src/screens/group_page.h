#pragma once

#include "screens/screen_controller.h"
#include "services/music_groups.h"
#include "widgets/browse_rows_model.h"
#include "widgets/song_rows_model.h"

#include <QString>

// The page of one album, artist or genre: what it is, its albums (an artist's or a genre's)
// and its songs (an album's in disc then track order), with Play, Shuffle and Add to queue.
// It is opened with the names it shows and finds its group again whenever the groups are made
// anew; a group that is gone shows an empty page.
class GroupPageController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LibraryGroups *groups READ groups WRITE setGroups NOTIFY groupsChanged)
  // "album", "artist" or "genre".
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY keyChanged)
  // An album's title, an artist's or a genre's name (empty: the unknown album or artist).
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY keyChanged)
  // An album's artist, and whether it is an album of various artists.
  Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY keyChanged)
  Q_PROPERTY(bool variousArtists READ variousArtists WRITE setVariousArtists NOTIFY keyChanged)
  Q_PROPERTY(bool found READ found NOTIFY shownChanged)
  Q_PROPERTY(int year READ year NOTIFY shownChanged)
  Q_PROPERTY(int songCount READ songCount NOTIFY shownChanged)
  Q_PROPERTY(int albumCount READ albumCount NOTIFY shownChanged)
  Q_PROPERTY(qint64 lengthMs READ lengthMs NOTIFY shownChanged)
  Q_PROPERTY(int discCount READ discCount NOTIFY shownChanged)
  Q_PROPERTY(QString cover READ cover NOTIFY shownChanged)
  // The album's artists an album page can go to (names; empty for various artists).
  Q_PROPERTY(QStringList artistNames READ artistNames NOTIFY shownChanged)
  Q_PROPERTY(SongRowsModel *songs READ songsModel CONSTANT)
  Q_PROPERTY(BrowseRowsModel *albums READ albumsModel CONSTANT)

 public:
  using ScreenController::ScreenController;

  LibraryGroups *groups() const { return m_groups; }
  void setGroups(LibraryGroups *groups);
  QString kind() const { return m_kind; }
  void setKind(const QString &kind);
  QString name() const { return m_name; }
  void setName(const QString &name);
  QString artist() const { return m_artist; }
  void setArtist(const QString &artist);
  bool variousArtists() const { return m_various; }
  void setVariousArtists(bool various);
  bool found() const { return m_found; }
  int year() const { return m_year; }
  int songCount() const { return m_rows.count(); }
  int albumCount() const { return m_albumCount; }
  qint64 lengthMs() const { return m_lengthMs; }
  int discCount() const { return m_discCount; }
  QString cover() const { return m_cover; }
  QStringList artistNames() const { return m_artistNames; }
  SongRowsModel *songsModel() { return &m_rows; }
  BrowseRowsModel *albumsModel() { return &m_albums; }

  Q_INVOKABLE void start();
  Q_INVOKABLE void play(int index);
  Q_INVOKABLE void playAll();
  Q_INVOKABLE void shuffleAll();
  Q_INVOKABLE void queueAll();
  Q_INVOKABLE void toggleFavorite(const QString &id);
  // The page's songs' ids, first to last (for adding them to a playlist).
  Q_INVOKABLE QStringList songIds() const { return m_rows.ids(); }
  // A length as the player shows it: "3:45", "62:03".
  Q_INVOKABLE static QString fmt(qint64 milliseconds);

  // Shows the group as the groups hold it now.
  void show();
  QCoro::Task<> playFrom(int index, bool shuffled);

 signals:
  void groupsChanged();
  void keyChanged();
  void shownChanged();

 protected:
  void takeServices(const AppServices::Parts &parts) override { setGroups(parts.groups); }

 private:
  void connectLibrary(Library &library) override;
  void showAlbum(const MusicGroups::Groups &groups, int index);
  void showGroup(const MusicGroups::Groups &groups, const MusicGroups::Group &group);
  void clearShown();

  QPointer<LibraryGroups> m_groups;
  QString m_kind = QStringLiteral("album");
  QString m_name;
  QString m_artist;
  bool m_various = false;
  bool m_found = false;
  int m_year = 0;
  int m_albumCount = 0;
  qint64 m_lengthMs = 0;
  int m_discCount = 1;
  QString m_cover;
  QStringList m_artistNames;
  SongRowsModel m_rows;
  BrowseRowsModel m_albums;
  bool m_started = false;
};
