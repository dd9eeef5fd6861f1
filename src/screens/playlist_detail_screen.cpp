#include "screens/playlist_detail_screen.h"

#include "foundation/guarded.h"
#include "foundation/log.h"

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
  qCDebug(lcUi, "playlist screen opened for playlist %s", qUtf8Printable(m_playlistId));
  followLibrary();
  reload();
}

void PlaylistDetailController::connectLibrary(Library &shared) {
  // What changes anywhere in the program (a song added or gone, the playlist changed) shows
  // here at once; a like only changes the hearts.
  const auto showNow = [this] { runTracked(show(), QStringLiteral("PlaylistDetailScreen::show")); };
  connect(&shared, &Library::songsChanged, this, showNow);
  connect(&shared, &Library::playlistsChanged, this, showNow);
  followLikes([this](const QSet<QString> &liked) {
    m_favoriteIds = liked;
    m_rows.setMarked(m_favoriteIds);
  });
}

void PlaylistDetailController::reload() { runTracked(load(), QStringLiteral("PlaylistDetailScreen::load")); }

QCoro::Task<> PlaylistDetailController::load() {
  QPointer<PlaylistDetailController> self(this);
  QPointer<Library> shared = library();
  if (!shared) co_return;
  followLibrary();
  const QString id = m_playlistId;
  setLoading(true);
  co_await shared->settled();
  if (self && shared) co_await show();
}

QCoro::Task<> PlaylistDetailController::show() {
  QPointer<PlaylistDetailController> self(this);
  QPointer<Library> shared = library();
  if (!shared) co_return;
  if (!shared->hasSongs()) co_return;  // the load that waits for them shows the page
  const QString id = m_playlistId;
  // A show that the library's own news started while a load waited is older than the load's.
  const quint64 load = beginLoad();
  std::optional<Playlist> playlist = shared->playlist(id);
  QList<Song> songs;
  if (playlist) songs = co_await shared->playlistSongs(id);
  if (!self || !shared || !isLatestLoad(load)) co_return;  // a later load shows newer rows
  m_playlist = std::move(playlist);
  m_songs = std::move(songs);
  m_favoriteIds = shared->likedIds();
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
  if (!self || !library()) co_return;
  followLibrary();
  co_await library()->setLiked(song.id(), !wasLiked);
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
