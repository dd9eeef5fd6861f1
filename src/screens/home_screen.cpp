/*
 * Fills the Home page's local songs, liked songs and playlists from the shared library, and turns
 * taps into player, download and library calls. After start(), the library's signals run the show
 * methods again, so an action such as a like is not drawn where it is made. Songs are put in order
 * in a coroutine that a later one can overtake; likes and playlists show directly. Coroutines that
 * use the screen after a wait hold a QPointer to it and check that first, since the page may close
 * meanwhile.
 */
#include "screens/home_screen.h"

#include "services/playlist_import.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "foundation/workers.h"

#include <QPointer>

HomeScreenController::HomeScreenController(QObject *parent) : ScreenController(parent) {}

namespace {
// likedIds() and likedSongs() return references, so without a library they need empty objects that
// outlive the call; a temporary would dangle.
const QSet<QString> kNoIds;
const QList<Song> kNoSongs;
}  // namespace

const QSet<QString> &HomeScreenController::likedIds() const { return library() ? library()->likedIds() : kNoIds; }

const QList<Song> &HomeScreenController::likedSongs() const {
  return library() ? library()->likedSongs() : kNoSongs;
}

bool HomeScreenController::isEmpty() const {
  return m_storedLocalSongs.isEmpty() && m_playlists.isEmpty() && likedIds().isEmpty();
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
  qCDebug(lcUi, "home screen started");
  followLibrary();
  runTracked(showFirst(), QStringLiteral("HomeScreen::showFirst"));
}

void HomeScreenController::connectLibrary(Library &shared) {
  // What changes anywhere in the program shows here at once.
  connect(&shared, &Library::songsChanged, this, [this] { runTracked(showSongs(), QStringLiteral("HomeScreen::showSongs")); });
  connect(&shared, &Library::likeChanged, this, [this](const QString &id, bool liked) { m_localRows.setMarkedFor(id, liked); });
  connect(&shared, &Library::likesChanged, this, &HomeScreenController::showLikes);
  connect(&shared, &Library::playlistsChanged, this, &HomeScreenController::showPlaylists);
}

void HomeScreenController::reload() { runTracked(load(), QStringLiteral("HomeScreen::load")); }

QCoro::Task<> HomeScreenController::showFirst() {
  QPointer<HomeScreenController> self(this);
  Library *shared = library();
  if (!shared) co_return;
  // What the library holds shows as soon as it has been read (another screen may have read it);
  // what its first walk of the songs folder adds follows.
  co_await shared->ensureRead();
  if (!self) co_return;
  co_await showAll();
  // Busy until the first walk's songs have been read too (they show as they come).
  if (self) co_await shared->settled();
}

QCoro::Task<> HomeScreenController::load(bool withSync) {
  QPointer<HomeScreenController> self(this);
  Library *shared = library();
  if (!shared) co_return;
  followLibrary();
  // Taken before the wait to be compared after it: if the user goes from one profile to another
  // during the refresh, the ids differ and this load ends without showing anything.
  const QString profileId = activeProfileId();
  // Cleared again by showSongs(), once the rows are in place.
  setLoading(true);
  if (withSync)
    co_await shared->refresh(true);
  else
    co_await shared->settled();
  // The new profile's library shows when it has been read.
  if (!self || activeProfileId() != profileId) co_return;
  co_await showAll();
}

// Playlists and likes come first because they need no wait; the songs may still be being ordered
// when those two are already on the page.
QCoro::Task<> HomeScreenController::showAll() {
  showPlaylists();
  showLikes();
  co_await showSongs();
}

QCoro::Task<> HomeScreenController::showSongs() {
  QPointer<HomeScreenController> self(this);
  if (!library()->hasSongs()) co_return;  // the first read shows them
  // Marks this showing as the latest. If the songs change again while the order is worked out, the
  // second showing takes over and the first one leaves at the check below, even if it finishes
  // last.
  const quint64 load = beginLoad();
  const QList<LocalSong> songs = library()->songs();  // shared with the library, not copied
  OrderedRows shown = co_await inChosenOrderFor(m_localRows, songs);
  if (!self || !isLatestLoad(load)) co_return;  // a later show brings newer rows
  // The stored songs and the rows change together with no wait between them: showInOrder() applies
  // its positions to m_storedLocalSongs, so both must come from the same list.
  Workers::replace(m_storedLocalSongs, songs);
  m_localRows.show(std::move(shown.rows), shown.change);
  // A like made during the wait was marked on the old rows, so the new ones are marked from the
  // ids as they are now.
  m_localRows.setMarked(likedIds());
  emit contentChanged();
  setLoading(false);
}

void HomeScreenController::showLikes() {
  m_localRows.setMarked(likedIds());
  m_favoriteRows.setSongs(likedSongs());
  m_favoriteRows.setMarked(likedIds());
  // isEmpty() looks at the likes as well as the songs and playlists, so the first like or the last
  // unlike can switch the empty view.
  emit contentChanged();
}

void HomeScreenController::showPlaylists() {
  m_playlists = library()->playlists();
  emit playlistsChanged();
  emit contentChanged();
}

void HomeScreenController::showInOrder(const QList<int> &positions) {
  m_localRows.setLocalSongs(m_storedLocalSongs, positions);
}

void HomeScreenController::toggleFavorite(const QString &id) {
  Guarded::run(setFavorite(id), QStringLiteral("HomeScreen::toggleFavorite"));
}

QCoro::Task<> HomeScreenController::setFavorite(QString id) {
  Library *shared = library();
  if (!shared) co_return;
  followLibrary();
  // The new state is the opposite of what the library holds now, not of what a row shows.
  co_await shared->setLiked(id, !shared->isLiked(id));
}

void HomeScreenController::refreshPlaylists() {
  runTracked(readPlaylists(), QStringLiteral("HomeScreen::refreshPlaylists"));
}

QCoro::Task<> HomeScreenController::readPlaylists() {
  QPointer<HomeScreenController> self(this);
  Library *shared = library();
  if (!shared) co_return;
  followLibrary();
  co_await shared->settled();  // what was stored before this asked
  // The library's own signal may already have brought the same playlists; comparing saves the page
  // from building its list again.
  if (self && m_playlists != shared->playlists()) showPlaylists();
}

void HomeScreenController::playLocal(int index) {
  if (!player() || index < 0 || index >= m_localRows.count()) return;
  // The index counts rows as shown, so the queue must be the shown order too; with the stored
  // order another song would start.
  Guarded::run(player()->playLocalSongs(m_localRows.shownLocalSongs(), index), QStringLiteral("HomeScreen::playLocal"));
}

void HomeScreenController::playFavorite(int index) {
  const QList<Song> liked = likedSongs();
  if (!player() || index < 0 || index >= liked.size()) return;
  Guarded::run(player()->playSong(liked.at(index), liked), QStringLiteral("HomeScreen::playFavorite"));
}

void HomeScreenController::download(int favoriteIndex) {
  const QList<Song> &liked = likedSongs();
  if (favoriteIndex < 0 || favoriteIndex >= liked.size()) return;
  Guarded::run(downloadSong(liked.at(favoriteIndex)), QStringLiteral("HomeScreen::download"));
}

// Takes the song by value: download() passes a reference into the liked list, which can change
// while the download runs.
QCoro::Task<> HomeScreenController::downloadSong(Song song) {
  QPointer<HomeScreenController> self(this);
  // Keeps the outcome so that success and failure both pass the check for a closed page before a
  // message is sent.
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

void HomeScreenController::importPlaylist() {
  runTracked(importPlaylistFile(), QStringLiteral("HomeScreen::importPlaylist"));
}

QCoro::Task<> HomeScreenController::importPlaylistFile() {
  if (!downloads() || !locale()) co_return;
  QPointer<HomeScreenController> self(this);
  PlaylistImport import(*downloads());
  const std::optional<PlaylistImport::Result> result = co_await import.importFromPicker(text(QStringLiteral("import_playlist")));
  // No result means no message. The locale is asked for again because it is dereferenced below and
  // may have gone while the picker was open.
  if (!self || !result || !locale()) co_return;
  emit message(PlaylistImport::message(*result, *locale()));
}
