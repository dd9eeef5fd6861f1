#include "screens/home_screen.h"

#include "foundation/guarded.h"

#include <QPointer>

HomeScreenController::HomeScreenController(QObject *parent) : ScreenController(parent) {}

bool HomeScreenController::isEmpty() const {
  return m_storedLocalSongs.isEmpty() && m_playlists.isEmpty() && m_likedIds.isEmpty();
}

QVariantList HomeScreenController::playlistsForView() const {
  QVariantList list;
  list.reserve(m_playlists.size());
  for (const Playlist &playlist : m_playlists) list.append(QVariant::fromValue(playlist));
  return list;
}

void HomeScreenController::setLoading(bool loading) {
  if (m_loading == loading) return;
  m_loading = loading;
  emit loadingChanged();
}

void HomeScreenController::start() {
  if (m_started) return;
  m_started = true;
  if (profiles()) connect(profiles(), &ProfileService::changed, this, &HomeScreenController::reload);
  // What changes elsewhere in the program shows here at once.
  connect(&libraryWatch(), &LibraryWatch::songsChanged, this,
          [this] { runTracked(load(false), QStringLiteral("HomeScreen::load")); });
  connect(&libraryWatch(), &LibraryWatch::likesChanged, this,
          [this] { runTracked(readLikes(), QStringLiteral("HomeScreen::readLikes")); });
  connect(&libraryWatch(), &LibraryWatch::playlistsChanged, this, &HomeScreenController::refreshPlaylists);
  reload();
}

void HomeScreenController::reload() { runTracked(load(), QStringLiteral("HomeScreen::load")); }

QCoro::Task<> HomeScreenController::load(bool withSync) {
  QPointer<HomeScreenController> self(this);
  // The services outlive the screen; the screen itself may go at any await.
  SettingsService *settings = this->settings();
  DownloadService *downloads = this->downloads();
  const QString profileId = activeProfileId();
  const quint64 load = beginLoad();
  setLoading(true);
  // Each part is read on its own: one that cannot be read shows as empty (and is logged),
  // the others still show, and the loading state always ends.
  if (withSync)
    co_await readOr(downloads->scanFolder(), QList<LocalSong>{}, QStringLiteral("HomeScreen::load -> scanFolder"));
  if (!self) co_return;
  if (activeProfileId() != profileId) {  // the load of the new profile takes over
    co_return;
  }
  QList<LocalSong> locals = co_await readOr(settings->getLocalSongs(), QList<LocalSong>{},
                                            QStringLiteral("HomeScreen::load -> getLocalSongs"));
  locals = co_await readOr(downloads->inSongsFolder(locals), locals, QStringLiteral("HomeScreen::load -> inSongsFolder"));
  QList<Playlist> playlists =
      co_await readOr(settings->getPlaylists(), QList<Playlist>{}, QStringLiteral("HomeScreen::load -> getPlaylists"));
  const OrderedIdSet liked = co_await readOr(settings->getFavoriteIdsSet(), OrderedIdSet{},
                                             QStringLiteral("HomeScreen::load -> getFavoriteIdsSet"));
  QList<Song> likedSongs = co_await readOr(settings->getFavoriteSongs(), QList<Song>{},
                                           QStringLiteral("HomeScreen::load -> getFavoriteSongs"));
  if (!self || !isLatestLoad(load)) co_return;  // a later load shows newer rows
  const QList<int> shown = co_await inChosenOrder(locals);
  if (!self || !isLatestLoad(load)) co_return;
  m_storedLocalSongs = std::move(locals);
  m_playlists = std::move(playlists);
  m_likedIds = QSet<QString>(liked.begin(), liked.end());
  m_likedSongs = std::move(likedSongs);
  m_localRows.setLocalSongs(m_storedLocalSongs, shown);
  m_localRows.setMarked(m_likedIds);
  m_favoriteRows.setSongs(m_likedSongs);
  m_favoriteRows.setMarked(QSet<QString>(m_likedIds));
  emit playlistsChanged();
  emit contentChanged();
  setLoading(false);
}

void HomeScreenController::showInOrder(const QList<int> &positions) {
  m_localRows.setLocalSongs(m_storedLocalSongs, positions);
}

void HomeScreenController::toggleFavorite(const QString &id) {
  Guarded::run(setFavorite(id), QStringLiteral("HomeScreen::toggleFavorite"));
}

QCoro::Task<> HomeScreenController::setFavorite(QString id) {
  QPointer<HomeScreenController> self(this);
  const bool wasLiked = m_likedIds.contains(id);
  co_await settings()->setFavorite(id, !wasLiked);
  if (!self) co_return;
  if (wasLiked) {
    m_likedIds.remove(id);
    m_likedSongs.removeIf([&](const Song &song) { return song.id() == id; });
    m_favoriteRows.removeRowsOf(id);
  } else {
    m_likedIds.insert(id);  // the liked section shows it after the next load
  }
  m_localRows.setMarkedFor(id, !wasLiked);
  emit contentChanged();
}

QCoro::Task<> HomeScreenController::readLikes() {
  QPointer<HomeScreenController> self(this);
  SettingsService *settings = this->settings();
  const QString profileId = activeProfileId();
  const OrderedIdSet liked = co_await settings->getFavoriteIdsSet();
  QList<Song> likedSongs = co_await settings->getFavoriteSongs();
  if (!self || activeProfileId() != profileId) co_return;
  m_likedIds = QSet<QString>(liked.begin(), liked.end());
  m_likedSongs = std::move(likedSongs);
  m_localRows.setMarked(m_likedIds);
  m_favoriteRows.setSongs(m_likedSongs);
  m_favoriteRows.setMarked(m_likedIds);
  emit contentChanged();
}

void HomeScreenController::refreshPlaylists() {
  runTracked(readPlaylists(), QStringLiteral("HomeScreen::refreshPlaylists"));
}

QCoro::Task<> HomeScreenController::readPlaylists() {
  QPointer<HomeScreenController> self(this);
  QList<Playlist> playlists = co_await settings()->getPlaylists();
  if (!self) co_return;
  m_playlists = std::move(playlists);
  emit playlistsChanged();
  emit contentChanged();
}

void HomeScreenController::playLocal(int index) {
  if (!player() || index < 0 || index >= m_localRows.count()) return;
  Guarded::run(player()->playLocalSongs(m_localRows.shownLocalSongs(), index), QStringLiteral("HomeScreen::playLocal"));
}

void HomeScreenController::playFavorite(int index) {
  if (!player() || index < 0 || index >= m_likedSongs.size()) return;
  Guarded::run(player()->playSong(m_likedSongs.at(index), m_likedSongs), QStringLiteral("HomeScreen::playFavorite"));
}

void HomeScreenController::download(int favoriteIndex) {
  if (favoriteIndex < 0 || favoriteIndex >= m_likedSongs.size()) return;
  Guarded::run(downloadSong(m_likedSongs.at(favoriteIndex)), QStringLiteral("HomeScreen::download"));
}

QCoro::Task<> HomeScreenController::downloadSong(Song song) {
  QPointer<HomeScreenController> self(this);
  bool ok = true;
  try {
    co_await downloads()->download(song);
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  emit message(ok ? text(QStringLiteral("download_done"), {{QStringLiteral("name"), song.title()}})
                  : text(QStringLiteral("download_failed")));
}
