/*
 * Presents one flat list whose rows mean different things depending on what was last shown. The
 * public show methods and clear all pass through show, which swaps the kind, groups, songs,
 * indexes and folder listing together inside one model reset, so a view never reads a mix of old
 * and new state. After that, rowCount and data branch on the kind and build values on demand.
 * Album, artist and genre rows go through m_items to the snapshot, whose song positions point into
 * m_songs, so the groups and songs handed in must belong together.
 */
#include "widgets/browse_rows_model.h"

#include "foundation/workers.h"

int BrowseRowsModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  switch (m_kind) {
    case Kind::Albums:
      // Rounds up so that a partly filled last row counts: 7 albums in 3 columns give (7 + 2) / 3
      // = 3 rows, and no albums give 0. setColumns keeps the divisor at 1 or more.
      return int((m_items.size() + m_columns - 1) / m_columns);
    case Kind::Artists:
    case Kind::Genres:
      return int(m_items.size());
    case Kind::Folder:
      return int(m_listing.folders.size() + m_listing.songs.size());
    case Kind::None:
      break;
  }
  return 0;
}

QHash<int, QByteArray> BrowseRowsModel::roleNames() const {
  return {{KindRole, "kind"},         {AlbumsRole, "albums"},     {NameRole, "name"},
          {CoverRole, "cover"},       {IndexRole, "groupIndex"}, {SongCountRole, "songCount"},
          {AlbumCountRole, "albumCount"}, {PathRole, "path"},     {SongRole, "song"},
          {SongIdRole, "songId"}};
}

QString BrowseRowsModel::coverOf(const QList<LocalSong> &songs, const QList<int> &positions) {
  // The value() call tolerates a position outside the list by falling back to a default-made song.
  return positions.isEmpty() ? QString() : songs.value(positions.first()).path();
}

QVariantMap BrowseRowsModel::albumValue(const MusicGroups::Album &album, int index, const QList<LocalSong> &songs) {
  return {{QStringLiteral("index"), index},
          {QStringLiteral("title"), album.title},
          {QStringLiteral("artist"), album.artist},
          {QStringLiteral("variousArtists"), album.variousArtists},
          {QStringLiteral("year"), album.year},
          {QStringLiteral("songCount"), int(album.songs.size())},
          {QStringLiteral("cover"), coverOf(songs, album.songs)}};
}

QVariant BrowseRowsModel::data(const QModelIndex &index, int role) const {
  const int row = index.row();
  // This check guards the unchecked lookups below. With Kind::None there are no rows, so a null
  // m_groups is never reached.
  if (!index.isValid() || row < 0 || row >= rowCount()) return {};
  switch (m_kind) {
    case Kind::Albums: {
      if (role == KindRole) return QStringLiteral("albums");
      if (role != AlbumsRole) return {};
      QVariantList albums;
      // The last row may be short: with 7 albums in 3 columns, row 2 runs from 6 up to min(7, 9) =
      // 7 and holds one album.
      for (qsizetype i = qsizetype(row) * m_columns; i < std::min<qsizetype>(m_items.size(), qsizetype(row + 1) * m_columns); ++i)
        albums.append(albumValue(m_groups->albums.at(m_items[i]), m_items[i], m_songs));
      return albums;
    }
    case Kind::Artists:
      if (role == KindRole) return QStringLiteral("artist");
      // The index passed on is the artist's place in the snapshot, not the row, so it still
      // identifies the artist when the list shown is filtered or sorted.
      return groupData(m_groups->artists.at(m_items[row]), m_items[row], role);
    case Kind::Genres:
      if (role == KindRole) return QStringLiteral("genre");
      return groupData(m_groups->genres.at(m_items[row]), m_items[row], role);
    case Kind::Folder:
      return folderData(row, role);
    case Kind::None:
      break;
  }
  return {};
}

QVariant BrowseRowsModel::groupData(const MusicGroups::Group &group, int index, int role) const {
  switch (role) {
    case NameRole:
      return group.name;
    case CoverRole:
      // The cover is borrowed from the first song of the group's first album.
      return group.albums.isEmpty() ? QString() : coverOf(m_songs, m_groups->albums.at(group.albums.first()).songs);
    case IndexRole:
      return index;
    case SongCountRole:
      return int(group.songs.size());
    case AlbumCountRole:
      return int(group.albums.size());
    default:
      return {};
  }
}

QVariant BrowseRowsModel::folderData(int row, int role) const {
  if (row < m_listing.folders.size()) {
    const MusicFolders::Folder &folder = m_listing.folders.at(row);
    switch (role) {
      case KindRole: return QStringLiteral("folder");
      case NameRole: return folder.name;
      case PathRole: return folder.path;
      case SongCountRole: return folder.songCount;
      default: return {};
    }
  }
  // Songs follow the folders: with 2 folders, row 3 is entry 1 of the listing's songs, which is
  // itself a position in m_songs.
  const LocalSong &song = m_songs.at(m_listing.songs.at(row - m_listing.folders.size()));
  switch (role) {
    case KindRole: return QStringLiteral("song");
    case SongRole: return QVariant::fromValue(song);
    case SongIdRole: return song.id();
    // Counted among the folder's songs alone, so the first song is 0 however many folders precede
    // it.
    case IndexRole: return int(row - m_listing.folders.size());
    default: return {};
  }
}

void BrowseRowsModel::setColumns(int columns) {
  columns = std::max(1, columns);
  if (columns == m_columns) return;
  // A new width moves albums between rows, so every row's content changes and a full reset is
  // needed.
  beginResetModel();
  m_columns = columns;
  endResetModel();
  emit columnsChanged();
  emit countChanged();
}

void BrowseRowsModel::show(Kind kind, Snapshot groups, QList<LocalSong> songs, QList<int> items,
                           MusicFolders::Listing listing) {
  beginResetModel();
  m_kind = kind;
  Workers::replace(m_groups, std::move(groups));
  Workers::replace(m_songs, std::move(songs));
  m_items = std::move(items);
  m_listing = std::move(listing);
  endResetModel();
  emit countChanged();
}

void BrowseRowsModel::showAlbums(Snapshot groups, QList<LocalSong> songs, QList<int> albums) {
  show(Kind::Albums, std::move(groups), std::move(songs), std::move(albums));
}

void BrowseRowsModel::showArtists(Snapshot groups, QList<LocalSong> songs, QList<int> artists) {
  show(Kind::Artists, std::move(groups), std::move(songs), std::move(artists));
}

void BrowseRowsModel::showGenres(Snapshot groups, QList<LocalSong> songs, QList<int> genres) {
  show(Kind::Genres, std::move(groups), std::move(songs), std::move(genres));
}

void BrowseRowsModel::showFolder(QList<LocalSong> songs, MusicFolders::Listing listing) {
  // Folder rows never read the groups, so a null snapshot is fine here.
  show(Kind::Folder, nullptr, std::move(songs), {}, std::move(listing));
}

void BrowseRowsModel::clear() { show(Kind::None, nullptr, {}, {}); }
