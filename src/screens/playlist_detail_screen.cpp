#include "screens/playlist_detail_screen.h"

#include "foundation/guarded.h"

#include <QPointer>

namespace {
const QString kServerPrefix = QStringLiteral("server_");
}

PlaylistDetailController::PlaylistDetailController(QObject *parent) : ScreenController(parent) {}

void PlaylistDetailController::setPlaylistId(const QString &id) {
  if (m_playlistId == id) return;
  m_playlistId = id;
  emit playlistIdChanged();
}

void PlaylistDetailController::setLoading(bool value) {
  if (m_loading == value) return;
  m_loading = value;
  emit loadingChanged();
}

void PlaylistDetailController::start() {
  // What changes elsewhere in the program (a like, a song added or gone) shows here at once.
  for (auto changed : {&LibraryWatch::songsChanged, &LibraryWatch::likesChanged, &LibraryWatch::playlistsChanged})
    connect(&libraryWatch(), changed, this, &PlaylistDetailController::reload);
  reload();
}

void PlaylistDetailController::reload() { runTracked(load(), QStringLiteral("PlaylistDetailScreen::load")); }

QCoro::Task<> PlaylistDetailController::load() {
  QPointer<PlaylistDetailController> self(this);
  SettingsService *settings = this->settings();
  const QString id = m_playlistId;
  setLoading(true);
  // A part that cannot be read shows as empty (and is logged); the loading state always ends.
  std::optional<Playlist> playlist = co_await readOr(settings->getPlaylist(id), std::optional<Playlist>{},
                                                     QStringLiteral("PlaylistDetailScreen::load -> getPlaylist"));
  QList<Song> songs;
  if (playlist)
    songs = co_await readOr(settings->resolvePlaylistToSongs(id), QList<Song>{},
                            QStringLiteral("PlaylistDetailScreen::load -> resolvePlaylistToSongs"));
  const OrderedIdSet favorites = co_await readOr(settings->getFavoriteIdsSet(), OrderedIdSet{},
                                                 QStringLiteral("PlaylistDetailScreen::load -> getFavoriteIdsSet"));
  if (!self) co_return;
  m_playlist = std::move(playlist);
  m_songs = std::move(songs);
  m_favoriteIds = QSet<QString>(favorites.begin(), favorites.end());
  m_rows.setSongs(m_songs);
  m_rows.setMarked(m_favoriteIds);
  emit playlistChanged();
  setLoading(false);
}

void PlaylistDetailController::play(int index) {
  if (!player() || index < 0 || index >= m_songs.size()) return;
  Guarded::run(player()->playSong(m_songs.at(index), m_songs), QStringLiteral("PlaylistDetailScreen::play"));
}

void PlaylistDetailController::toggleLike(int index) {
  if (index < 0 || index >= m_songs.size()) return;
  Guarded::run(like(m_songs.at(index)), QStringLiteral("PlaylistDetailScreen::like"));
}

QCoro::Task<> PlaylistDetailController::like(Song song) {
  QPointer<PlaylistDetailController> self(this);
  SettingsService *settings = this->settings();
  const bool wasLiked = m_favoriteIds.contains(song.id());
  if (!wasLiked) {
    // A song streamed from elsewhere keeps its metadata, so the liked list can show it later.
    const QString server = co_await settings->getServerAddress();
    if (!song.streamUrl().isEmpty() && !song.streamUrl().startsWith(server)) co_await settings->saveStreamedMeta(song);
  }
  co_await settings->setFavorite(song.id(), !wasLiked);
  if (!self) co_return;
  if (wasLiked)
    m_favoriteIds.remove(song.id());
  else
    m_favoriteIds.insert(song.id());
  m_rows.setMarkedFor(song.id(), !wasLiked);
}

QString PlaylistDetailController::storedIdFor(const QStringList &storedIds, const QString &songId) {
  for (const QString &stored : storedIds)
    if (stored == songId || stored == kServerPrefix + songId || kServerPrefix + stored == songId) return stored;
  return songId;
}

void PlaylistDetailController::removeAt(int index) {
  if (index < 0 || index >= m_songs.size()) return;
  Guarded::run(remove(m_songs.at(index)), QStringLiteral("PlaylistDetailScreen::remove"));
}

QCoro::Task<> PlaylistDetailController::remove(Song song) {
  if (!m_playlist) co_return;
  QPointer<PlaylistDetailController> self(this);
  const QString stored = storedIdFor(m_playlist->songIds(), song.id());
  co_await settings()->removeSongFromPlaylist(m_playlistId, stored);
  if (self) co_await load();
}

void PlaylistDetailController::rename(const QString &name) {
  Guarded::run(renameTo(name), QStringLiteral("PlaylistDetailScreen::rename"));
}

QCoro::Task<> PlaylistDetailController::renameTo(QString name) {
  if (!m_playlist) co_return;
  QPointer<PlaylistDetailController> self(this);
  co_await settings()->renamePlaylist(m_playlistId, name);
  if (self) co_await load();
}

void PlaylistDetailController::deletePlaylist() {
  Guarded::run(deleteIt(), QStringLiteral("PlaylistDetailScreen::delete"));
}

QCoro::Task<> PlaylistDetailController::deleteIt() {
  if (!m_playlist) co_return;
  QPointer<PlaylistDetailController> self(this);
  co_await settings()->deletePlaylist(m_playlistId);
  if (self) emit closeRequested();
}
