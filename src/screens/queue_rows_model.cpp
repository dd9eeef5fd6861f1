/*
 * Presents the player's up-next list to a view without copying the songs. Only the row count and
 * the current row are kept here, while data() reads titles and ids from the player on request. A
 * queue change resets the model, and a change of the current song refreshes single rows.
 */
#include "screens/queue_rows_model.h"

#include "services/player_service.h"

void QueueRowsModel::setPlayer(PlayerService *player) {
  if (m_player == player) return;
  if (m_player) disconnect(m_player, nullptr, this, nullptr);
  m_player = player;
  // With a null player the rebuild below leaves no rows and a current row of -1.
  if (m_player) {
    connect(m_player, &PlayerService::queueChanged, this, &QueueRowsModel::rebuild);
    connect(m_player, &PlayerService::changed, this, &QueueRowsModel::followCurrent);
  }
  rebuild();
}

void QueueRowsModel::rebuild() {
  beginResetModel();
  m_count = m_player ? int(m_player->upNext().size()) : 0;
  m_current = m_player ? m_player->upNextIndex() : -1;
  endResetModel();
  emit countChanged();
  emit currentRowChanged();
}

void QueueRowsModel::followCurrent() {
  if (!m_player) return;
  // The player's `changed` may arrive with a list of another length; single-row updates would then
  // leave the view with a wrong count, so everything is rebuilt.
  if (int(m_player->upNext().size()) != m_count) return rebuild();
  const int current = m_player->upNextIndex();
  if (current == m_current) return;
  // m_current is replaced before dataChanged, because views answer that signal by asking data(),
  // which compares with it. Going from -1 to 0 refreshes row 0 alone.
  const int old = std::exchange(m_current, current);
  for (int row : {old, current}) {
    if (row >= 0 && row < m_count) emit dataChanged(index(row), index(row), {CurrentRole});
  }
  emit currentRowChanged();
}

int QueueRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

QVariant QueueRowsModel::data(const QModelIndex &index, int role) const {
  if (!m_player || !index.isValid() || index.row() >= m_count) return {};
  const QList<Song> &songs = m_player->upNext();
  // The player's list can be shorter than m_count until the model has been rebuilt.
  if (index.row() >= songs.size()) return {};
  const Song &song = songs[index.row()];
  switch (role) {
    case TitleRole: return song.title();
    case ArtistRole: return song.artist();
    case CurrentRole: return index.row() == m_current;
    case SongIdRole: return song.id();
    default: return {};
  }
}

QHash<int, QByteArray> QueueRowsModel::roleNames() const {
  return {{TitleRole, "title"}, {ArtistRole, "artist"}, {CurrentRole, "current"}, {SongIdRole, "songId"}};
}
