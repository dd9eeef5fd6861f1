/*
 * Keeps songs and ids in two parallel lists, where one index is the same row in both, and the
 * marks in a separate set of ids. New songs reset the whole view, while a mark only announces
 * MarkedRole for its rows. The marks outlive a reset, so a new row whose id is in the set shows as
 * marked at once.
 */
#include "widgets/song_rows_model.h"

int SongRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_ids.size()); }

QVariant SongRowsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_ids.size()) return {};
  switch (role) {
    case SongRole:
      return m_items.at(index.row());
    case SongIdRole:
      return m_ids.at(index.row());
    case MarkedRole:
      return m_marked.contains(m_ids.at(index.row()));
    default:
      return {};
  }
}

QHash<int, QByteArray> SongRowsModel::roleNames() const {
  return {{SongRole, "song"}, {SongIdRole, "songId"}, {MarkedRole, "marked"}};
}

QVariant SongRowsModel::songAt(int row) const { return row >= 0 && row < m_items.size() ? m_items.at(row) : QVariant(); }

QString SongRowsModel::idAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids.at(row) : QString(); }

template <typename T>
void SongRowsModel::reset(const QList<T> &songs) {
  // Taken before the lists change: replacing three songs with three others resets the view but
  // emits no countChanged.
  const int before = count();
  beginResetModel();
  m_items.clear();
  m_ids.clear();
  m_items.reserve(songs.size());
  m_ids.reserve(songs.size());
  for (const T &song : songs) {
    m_items.append(QVariant::fromValue(song));
    m_ids.append(song.id());
  }
  endResetModel();
  if (before != count()) emit countChanged();
}

void SongRowsModel::setLocalSongs(const QList<LocalSong> &songs) { reset(songs); }

void SongRowsModel::setSongs(const QList<Song> &songs) { reset(songs); }

void SongRowsModel::setMarked(const QSet<QString> &ids) {
  m_marked = ids;
  // Without rows there is no first or last index to announce.
  if (!m_ids.isEmpty()) emit dataChanged(index(0), index(count() - 1), {MarkedRole});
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
  // Goes through all rows without stopping at a match, since one id may be on several.
  for (int row = 0; row < m_ids.size(); ++row)
    if (m_ids.at(row) == id) emit dataChanged(index(row), index(row), {MarkedRole});
}

void SongRowsModel::removeRowsOf(const QString &id) {
  // From the end upwards, so a removal does not shift the rows still to be checked.
  for (int row = int(m_ids.size()) - 1; row >= 0; --row) {
    if (m_ids.at(row) != id) continue;
    beginRemoveRows({}, row, row);
    // Both lists must lose the row between begin and end, or songs and ids no longer line up.
    m_ids.removeAt(row);
    m_items.removeAt(row);
    endRemoveRows();
    emit countChanged();
  }
}

void SongRowsModel::clear() { reset(QList<Song>()); }
