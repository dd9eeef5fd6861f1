/*
 * Feeds a flat Qt list view from one complete song list plus an ascending list of positions into
 * it, so filtering changes only the positions and leaves the songs untouched. A view's row is
 * first turned into a position, and that position picks the song from whichever of the two lists
 * is in use. Changes of the list or of its positions raise a revision number, by which a caller
 * that worked out a change in the background can tell whether its result still fits. Marks are
 * looked up at the moment a view asks, so a changed mark needs only a notification.
 */
#include "screens/search_rows_model.h"

#include "foundation/workers.h"

#include <algorithm>
#include <numeric>

namespace {

QList<int> allPositions(int size) {
  QList<int> positions(size);
  std::iota(positions.begin(), positions.end(), 0);
  return positions;
}

// A set that was not given counts as empty, so a model made without marks reports false for each
// of them.
bool contains(const QSet<QString> *set, const QString &id) { return set && set->contains(id); }

}  // namespace

SearchRowsModel::SearchRowsModel(QObject *parent) : ChangingRowsModel(parent) {}

SearchRowsModel::SearchRowsModel(Marks marks, QObject *parent) : ChangingRowsModel(parent), m_marks(marks) {}

int SearchRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

// Takes a position in the whole list, not a row: callers that have a row go through m_rows first.
const QString &SearchRowsModel::idOfPosition(int position) const {
  return m_local ? m_locals.at(position).id() : m_songs.at(position).id();
}

QVariant SearchRowsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const int position = m_rows.at(index.row());
  switch (role) {
    case SongRole:
      return m_local ? QVariant::fromValue(m_locals.at(position)) : QVariant::fromValue(m_songs.at(position));
    case SongIdRole:
      return idOfPosition(position);
    case LikedRole:
      return contains(m_marks.liked, idOfPosition(position));
    case DownloadedRole:
      return contains(m_marks.downloaded, idOfPosition(position));
    case DownloadingRole:
      return contains(m_marks.downloading, idOfPosition(position));
    default:
      return {};
  }
}

QHash<int, QByteArray> SearchRowsModel::roleNames() const {
  return {{SongRole, "song"},
          {SongIdRole, "songId"},
          {LikedRole, "liked"},
          {DownloadedRole, "downloaded"},
          {DownloadingRole, "downloading"}};
}

QString SearchRowsModel::idAt(int row) const {
  return row >= 0 && row < count() ? idOfPosition(m_rows.at(row)) : QString();
}

// Index n of the result is row n of the model, which lets SearchScreenController::playRow pass its
// row along with this list.
QList<LocalSong> SearchRowsModel::shownLocalSongs() const {
  QList<LocalSong> shown;
  if (!m_local) return shown;
  shown.reserve(m_rows.size());
  for (const int position : m_rows) shown.append(m_locals.at(position));
  return shown;
}

QList<Song> SearchRowsModel::shownSongs() const {
  QList<Song> shown;
  if (m_local) return shown;
  shown.reserve(m_rows.size());
  for (const int position : m_rows) shown.append(m_songs.at(position));
  return shown;
}

void SearchRowsModel::rewriteInPlace(QList<int> positions) {
  // The rows on screen keep their views and only take the new songs: building a view anew
  // for every shown row costs far more than changing what one shows.
  ++m_revision;
  const int before = count();
  const int after = int(positions.size());
  // With 5 rows before and 3 after, rows 3 and 4 are removed first, then rows 0 to 2 get their new
  // positions and are announced below.
  if (after < before) {
    beginRemoveRows({}, after, before - 1);
    m_rows.resize(after);
    endRemoveRows();
    m_rows = std::move(positions);
  } else if (after > before) {
    beginInsertRows({}, before, after - 1);
    m_rows = std::move(positions);
    endInsertRows();
  } else {
    m_rows = std::move(positions);
  }
  // Rows past the shorter length were already announced as inserted or removed; only the common
  // ones need dataChanged.
  const int changed = std::min(before, after);
  if (changed > 0) emit dataChanged(index(0), index(changed - 1));
  if (before != after) emit countChanged();
}

// Sends no model signals itself, so it has to run between the begin and end calls of a reset or
// another announced change.
void SearchRowsModel::holdList(bool local, QList<LocalSong> locals, QList<Song> songs, QList<int> positions) {
  m_local = local;
  Workers::replace(m_locals, std::move(locals));
  Workers::replace(m_songs, std::move(songs));
  Workers::replace(m_rows, std::move(positions));
  ++m_revision;
}

void SearchRowsModel::setLocalSongs(QList<LocalSong> songs) {
  const int before = count();
  beginResetModel();
  // Counted before the songs are moved away in the next call.
  QList<int> positions = allPositions(int(songs.size()));
  holdList(true, std::move(songs), {}, std::move(positions));
  endResetModel();
  if (before != count()) emit countChanged();
}

void SearchRowsModel::setSongs(QList<Song> songs) {
  const int before = count();
  beginResetModel();
  QList<int> positions = allPositions(int(songs.size()));
  holdList(false, {}, std::move(songs), std::move(positions));
  endResetModel();
  if (before != count()) emit countChanged();
}

void SearchRowsModel::showLocalSongs(QList<LocalSong> songs, QList<int> positions, const RowsChange &change) {
  const int before = count();
  // The kept rows' songs may show other details, unless they are the same songs.
  const bool sameSongs = m_local && songs.isSharedWith(m_locals);
  const bool otherKind = !m_local && before > 0 && !positions.isEmpty();
  showChange(change, otherKind, sameSongs ? QList<int>() : QList<int>{SongRole},
             [&] { holdList(true, std::move(songs), {}, std::move(positions)); });
  if (before != count()) emit countChanged();
}

// For old rows {0,1,2,3} and new {0,2,5} the runs are: remove row 1, remove row 2 (position 3),
// insert position 5 at row 2.
void SearchRowsModel::setRows(QList<int> positions) {
  // Both lists ascend, so one walk over them finds the runs of rows to remove and to insert,
  // each at its place in the model as the earlier runs leave it.
  struct Run {
    bool insert;
    int at;     // row in the model at the time of the change
    int from;   // first index in the old (removal) or the new (insertion) list
    int count;
  };
  const QList<int> &old = m_rows;
  QList<Run> runs;
  qsizetype i = 0, j = 0;
  int at = 0;
  while (i < old.size() || j < positions.size()) {
    if (i < old.size() && j < positions.size() && old.at(i) == positions.at(j)) {
      ++i, ++j, ++at;
      continue;
    }
    // The model is still untouched here, since runs are only collected during the walk, so the
    // rewrite starts from the old rows.
    if (runs.size() >= kMaxChangeRuns) {
      rewriteInPlace(std::move(positions));
      return;
    }
    if (j >= positions.size() || (i < old.size() && old.at(i) < positions.at(j))) {
      const qsizetype start = i;
      while (i < old.size() && (j >= positions.size() || old.at(i) < positions.at(j))) ++i;
      // `at` stays put after a removal, because the next surviving row moves up into that place.
      runs.append({false, at, int(start), int(i - start)});
    } else {
      const qsizetype start = j;
      while (j < positions.size() && (i >= old.size() || positions.at(j) < old.at(i))) ++j;
      runs.append({true, at, int(start), int(j - start)});
      at += int(j - start);
    }
  }
  // Equal lists leave the revision as it was, so a change being worked out for these rows stays
  // usable.
  if (runs.isEmpty()) return;
  ++m_revision;
  const int before = count();
  for (const Run &run : runs) {
    if (run.insert) {
      beginInsertRows({}, run.at, run.at + run.count - 1);
      // Opens a gap of zeros that the copy fills before endInsertRows lets views read the new
      // rows.
      m_rows.insert(run.at, run.count, 0);
      std::copy_n(positions.cbegin() + run.from, run.count, m_rows.begin() + run.at);
      endInsertRows();
    } else {
      beginRemoveRows({}, run.at, run.at + run.count - 1);
      m_rows.remove(run.at, run.count);
      endRemoveRows();
    }
  }
  if (before != count()) emit countChanged();
}

// Walks on after a match, since a list may hold the same id twice. Rows filtered out need no
// signal: their marks are read when they are shown.
void SearchRowsModel::markChanged(const QString &id, Role role) {
  for (int row = 0; row < count(); ++row)
    if (idOfPosition(m_rows.at(row)) == id) emit dataChanged(index(row), index(row), {role});
}

void SearchRowsModel::allMarksChanged() {
  // An empty model has no first or last row to name in the signal.
  if (count() > 0) emit dataChanged(index(0), index(count() - 1), {LikedRole, DownloadedRole, DownloadingRole});
}
