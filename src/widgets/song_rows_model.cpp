#include "widgets/song_rows_model.h"

int SongRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

const QString &SongRowsModel::idOf(int row) const {
  return m_localSongs.isEmpty() ? m_songs.at(row).id() : m_localSongs.at(localAt(row)).id();
}

QVariant SongRowsModel::valueOf(int row) const {
  return m_localSongs.isEmpty() ? QVariant::fromValue(m_songs.at(row)) : QVariant::fromValue(m_localSongs.at(localAt(row)));
}

QVariant SongRowsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  switch (role) {
    case SongRole:
      return valueOf(index.row());
    case SongIdRole:
      return idOf(index.row());
    case MarkedRole:
      return m_marked.contains(idOf(index.row()));
    default:
      return {};
  }
}

QHash<int, QByteArray> SongRowsModel::roleNames() const {
  return {{SongRole, "song"}, {SongIdRole, "songId"}, {MarkedRole, "marked"}};
}

QStringList SongRowsModel::ids() const {
  QStringList ids;
  ids.reserve(count());
  for (int row = 0; row < count(); ++row) ids.append(idOf(row));
  return ids;
}

QVariant SongRowsModel::songAt(int row) const { return row >= 0 && row < count() ? valueOf(row) : QVariant(); }

QString SongRowsModel::idAt(int row) const { return row >= 0 && row < count() ? idOf(row) : QString(); }

void SongRowsModel::reset(const QList<LocalSong> &locals, const QList<int> &positions, const QList<Song> &songs) {
  const int before = count();
  if (sameRows(locals, positions, songs)) {
    // The same songs in the same rows (their details may have changed): the rows stay, so a
    // row being pressed or a row's open menu is not taken away.
    m_localSongs = locals;
    m_positions = locals.isEmpty() ? QList<int>() : positions;
    m_songs = locals.isEmpty() ? songs : QList<Song>();
    if (before > 0) emit dataChanged(index(0), index(before - 1), {SongRole});
    return;
  }
  beginResetModel();
  m_localSongs = locals;
  m_positions = locals.isEmpty() ? QList<int>() : positions;
  m_songs = locals.isEmpty() ? songs : QList<Song>();
  endResetModel();
  if (before != count()) emit countChanged();
}

bool SongRowsModel::sameRows(const QList<LocalSong> &locals, const QList<int> &positions,
                             const QList<Song> &songs) const {
  const bool local = !locals.isEmpty();
  const qsizetype rows = local ? (positions.isEmpty() ? locals.size() : positions.size()) : songs.size();
  if (rows == 0 || rows != count() || local != !m_localSongs.isEmpty()) return false;
  for (qsizetype row = 0; row < rows; ++row) {
    const QString &id = local ? locals.at(positions.isEmpty() ? row : positions.at(row)).id() : songs.at(row).id();
    if (id != idOf(int(row))) return false;
  }
  return true;
}

void SongRowsModel::setLocalSongs(const QList<LocalSong> &songs, const QList<int> &positions) {
  reset(songs, positions, {});
}

void SongRowsModel::setSongs(const QList<Song> &songs) { reset({}, {}, songs); }

QList<LocalSong> SongRowsModel::shownLocalSongs() const {
  if (m_positions.isEmpty()) return m_localSongs;
  QList<LocalSong> shown;
  shown.reserve(m_positions.size());
  for (const int position : m_positions) shown.append(m_localSongs.at(position));
  return shown;
}

void SongRowsModel::setMarked(const QSet<QString> &ids) {
  if (ids == m_marked) return;  // (sets that share their data compare at once)
  m_marked = ids;
  if (count() > 0) emit dataChanged(index(0), index(count() - 1), {MarkedRole});
}

void SongRowsModel::setMarkedFor(const QString &id, bool marked) {
  if (marked == m_marked.contains(id)) return;
  if (marked)
    m_marked.insert(id);
  else
    m_marked.remove(id);
  notifyRowsOf(id);
}

void SongRowsModel::notifyRowsOf(const QString &id) {
  for (int row = 0; row < count(); ++row)
    if (idOf(row) == id) emit dataChanged(index(row), index(row), {MarkedRole});
}

void SongRowsModel::removeRowsOf(const QString &id) {
  for (int row = count() - 1; row >= 0; --row) {
    if (idOf(row) != id) continue;
    beginRemoveRows({}, row, row);
    if (m_localSongs.isEmpty())
      m_songs.removeAt(row);
    else if (m_positions.isEmpty())
      m_localSongs.removeAt(row);
    else if (m_positions.size() > 1)
      m_positions.removeAt(row);  // the song stays in the list, unshown
    else
      reset({}, {}, {});  // the last row (no positions would show the whole list)
    endRemoveRows();
    emit countChanged();
  }
}

void SongRowsModel::clear() { reset({}, {}, {}); }
