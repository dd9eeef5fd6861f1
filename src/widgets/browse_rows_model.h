#pragma once

#include "models/local_song.h"
#include "services/music_folders.h"
#include "services/music_groups.h"

#include <QAbstractListModel>
#include <QList>
#include <memory>

#include <QtQml/qqmlregistration.h>

// The rows of a browsing view for a ListView: a grid of albums cut into rows of `columns`
// albums, a list of artists or genres, or one folder's folders then songs. It holds the groups
// it shows (shared, not copied) and makes a row's values only when the view asks for them, so
// thousands of albums cost the interface thread next to nothing.
class BrowseRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The albums a grid row holds (at least one).
  Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)

 public:
  enum Role {
    KindRole = Qt::UserRole + 1,  // "albums", "artist", "genre", "folder" or "song"
    AlbumsRole,                   // a grid row: its albums, each a map (albumValue)
    NameRole,                     // an artist, genre or folder (empty: the unknown artist)
    CoverRole,                    // the path of a song whose picture stands for the row
    IndexRole,                    // the group's index
    SongCountRole,
    AlbumCountRole,
    PathRole,                     // a folder's path
    SongRole,                     // a song row's LocalSong
    SongIdRole,
  };
  enum class Kind { None, Albums, Artists, Genres, Folder };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  int columns() const { return m_columns; }
  void setColumns(int columns);

  using Snapshot = std::shared_ptr<const MusicGroups::Groups>;
  // `albums`: indexes into the snapshot's albums, in the order shown.
  void showAlbums(Snapshot groups, QList<LocalSong> songs, QList<int> albums);
  void showArtists(Snapshot groups, QList<LocalSong> songs, QList<int> artists);
  void showGenres(Snapshot groups, QList<LocalSong> songs, QList<int> genres);
  void showFolder(QList<LocalSong> songs, MusicFolders::Listing listing);
  void clear();

  // An album as QML sees it: index, title, artist, variousArtists, year, songCount, cover.
  static QVariantMap albumValue(const MusicGroups::Album &album, int index, const QList<LocalSong> &songs);
  // The path of the first song of `positions`; empty when none.
  static QString coverOf(const QList<LocalSong> &songs, const QList<int> &positions);

 signals:
  void countChanged();
  void columnsChanged();

 private:
  void show(Kind kind, Snapshot groups, QList<LocalSong> songs, QList<int> items, MusicFolders::Listing listing = {});
  QVariant groupData(const MusicGroups::Group &group, int index, int role) const;
  QVariant folderData(int row, int role) const;

  Kind m_kind = Kind::None;
  Snapshot m_groups;
  QList<LocalSong> m_songs;
  QList<int> m_items;
  MusicFolders::Listing m_listing;
  int m_columns = 1;
};
