/*
 * Serves list rows from one of two lists: local songs, read through optional positions, or plain
 * songs; a non-empty local list decides which. New rows go through show(), which takes or works
 * out the change and passes hold() to showChange() as the step that swaps the lists. changeTo()
 * can find that change on a worker first, and the revision tells show() whether it still fits.
 * Marks are kept apart from the rows, by id.
 */
#include "widgets/song_rows_model.h"

#include "services/music_groups.h"

#include "foundation/workers.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

int SongRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

const QString &SongRowsModel::idOf(int row) const {
  return m_localSongs.isEmpty() ? m_songs.at(row).id() : m_localSongs.at(localAt(row)).id();
}

QVariant SongRowsModel::valueOf(int row) const {
  return m_localSongs.isEmpty() ? QVariant::fromValue(m_songs.at(row)) : QVariant::fromValue(m_localSongs.at(localAt(row)));
}

QVariant SongRowsModel::data(const QModelIndex &index, int role) const {
  // idOf() and valueOf() read the lists with at(), which needs a row in range, so the row is
  // checked before either is called.
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  switch (role) {
    case SongRole:
      return valueOf(index.row());
    case SongIdRole:
      return idOf(index.row());
    case MarkedRole:
      return m_marked.contains(idOf(index.row()));
    case DiscRole:
      return m_localSongs.isEmpty() ? 1 : MusicGroups::discOf(m_localSongs.at(localAt(index.row())));
    default:
      return {};
  }
}

QHash<int, QByteArray> SongRowsModel::roleNames() const {
  return {{SongRole, "song"}, {SongIdRole, "songId"}, {MarkedRole, "marked"}, {DiscRole, "disc"}};
}

QStringList SongRowsModel::ids() const {
  QStringList ids;
  ids.reserve(count());
  for (int row = 0; row < count(); ++row) ids.append(idOf(row));
  return ids;
}

QVariant SongRowsModel::songAt(int row) const { return row >= 0 && row < count() ? valueOf(row) : QVariant(); }

QString SongRowsModel::idAt(int row) const { return row >= 0 && row < count() ? idOf(row) : QString(); }

qsizetype SongRowsModel::Rows::count() const {
  if (localSongs.isEmpty()) return songs.size();
  return positions.isEmpty() ? localSongs.size() : positions.size();
}

// With positions {4, 0} over five local songs there are two rows, and row 0 gives the id of song
// 4.
const QString &SongRowsModel::Rows::idAt(qsizetype row) const {
  if (localSongs.isEmpty()) return songs.at(row).id();
  return localSongs.at(positions.isEmpty() ? row : positions.at(row)).id();
}

SongRowsModel::Change SongRowsModel::changeBetween(const Rows &before, const Rows &after) {
  Change change;
  // An empty local list counts as the plain kind: going from three local songs to nothing changes
  // the kind and gives {0, 0, 3, 0}.
  change.sameKind = before.localSongs.isEmpty() == after.localSongs.isEmpty();
  if (!change.sameKind) {  // every row shows another song
    change.rows = {0, 0, before.count(), after.count()};
    return change;
  }
  change.rows = RowsChange::between(before.count(), after.count(), [&](qsizetype row) -> const QString & { return before.idAt(row); },
                                    [&](qsizetype row) -> const QString & { return after.idAt(row); });
  return change;
}

QCoro::Task<SongRowsModel::Change> SongRowsModel::changeTo(Rows after) const {
  // Taken before the wait, since the rows may change while the worker compares; show() then sees
  // an old number and compares again.
  const quint64 revision = m_revision;
  // Comparing 100,000 ids takes a while; the lists are let go of there too.
  QFuture<Change> finding = Workers::run(changeBetween, rows(), std::move(after));
  Change change = co_await finding;
  change.revision = revision;
  co_return change;
}

void SongRowsModel::show(Rows after, std::optional<Change> found) {
  // A matching revision only proves that the shown rows are the same; `found` must also have been
  // made for this `after`.
  const Change change = found && found->revision == m_revision ? *found : changeBetween(rows(), after);
  const int before = count();
  // Must be worked out before hold() runs, which moves `after` away and changes count().
  const bool asNewList = !change.sameKind && before > 0 && after.count() > 0;
  // The kept rows' songs may show other details, unless they are the same songs.
  const bool sameSongs = after.localSongs.isSharedWith(m_localSongs) && after.songs.isSharedWith(m_songs);
  showChange(change.rows, asNewList, sameSongs ? QList<int>() : QList<int>{SongRole}, [&] { hold(std::move(after)); });
  if (before != count()) emit countChanged();
}

void SongRowsModel::hold(Rows rows) {
  // Read before the move below empties the list.
  const bool local = !rows.localSongs.isEmpty();
  Workers::replace(m_localSongs, std::move(rows.localSongs));
  // count() goes by the positions when there are some and otherwise adds both list sizes, so
  // positions without local songs, or plain songs beside them, would give a wrong count.
  Workers::replace(m_positions, local ? std::move(rows.positions) : QList<int>());
  Workers::replace(m_songs, local ? QList<Song>() : std::move(rows.songs));
  ++m_revision;
}

void SongRowsModel::setLocalSongs(const QList<LocalSong> &songs, const QList<int> &positions) {
  show({songs, positions, {}});
}

void SongRowsModel::setSongs(const QList<Song> &songs) { show({{}, {}, songs}); }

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

// A mark is kept even when no row has the id, and shows once such a row comes.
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
  // Goes from the bottom up so that a removal doesn't shift the rows still to be checked: for ids
  // a, b, a it removes row 2, then row 0.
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
      hold({});  // the last row (no positions would show the whole list)
    // hold() has already counted once in the last-row case; the extra step does no harm, as
    // revisions are only compared for equality.
    ++m_revision;
    endRemoveRows();
    emit countChanged();
  }
}

void SongRowsModel::clear() { setSongs({}); }
