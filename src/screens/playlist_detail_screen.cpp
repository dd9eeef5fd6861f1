/*
 * Loads one playlist from the library into rows and carries out the page's actions on it. load()
 * waits until the library has settled and then runs show(), which the library's change signals
 * also start directly; show() numbers its runs so that an overtaken one writes nothing. Remove,
 * reorder and rename change the settings store and then load again, while a like comes back
 * through the library's likes signal and a delete ends in closeRequested. The page can close
 * during any wait, so its members are used afterwards only behind a QPointer check.
 */
#include "screens/playlist_detail_screen.h"

#include "foundation/guarded.h"
#include "foundation/errors.h"
#include "foundation/log.h"
#include "foundation/workers.h"
#include "platform/file_picker.h"
#include "platform/paths.h"
#include "services/download_service.h"
#include "services/m3u_playlist.h"

#include <QFileInfo>
#include <qcoro/qcorofuture.h>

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

// The library is followed before the first load, so a change that arrives while the load waits
// already starts a show().
void PlaylistDetailController::start() {
  qCDebug(lcUi, "playlist screen opened for playlist %s", qUtf8Printable(m_playlistId));
  followLibrary();
  reload();
}

void PlaylistDetailController::connectLibrary(Library &shared) {
  // What changes anywhere in the program (a song added or gone, the playlist changed) shows
  // here at once; a like only changes the hearts.
  const auto showNow = [this] { runTracked(show(), QStringLiteral("PlaylistDetailScreen::show")); };
  // Both signals start show() and not load(): the library is read as it stands, without waiting
  // for it to settle and without raising `loading`.
  connect(&shared, &Library::songsChanged, this, showNow);
  connect(&shared, &Library::playlistsChanged, this, showNow);
  followLikes([this](const QSet<QString> &liked) {
    m_favoriteIds = liked;
    m_rows.setMarked(m_favoriteIds);
  });
}

void PlaylistDetailController::reload() { runTracked(load(), QStringLiteral("PlaylistDetailScreen::load")); }

// `loading` goes up here and comes down at the end of a show() that was not overtaken. The library
// is followed here too, for a page whose start() ran before it had one.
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
  // A playlist the library does not know gives an empty optional: the song list then stays empty,
  // and hasPlaylist turns false once both are stored below.
  std::optional<Playlist> playlist = shared->playlist(id);
  QList<Song> songs;
  if (playlist) songs = co_await shared->playlistSongs(id);
  if (!self || !shared || !isLatestLoad(load)) co_return;  // a later load shows newer rows
  // Results stay in locals until the check above has passed, so playlist, songs and hearts change
  // together with no suspension between them.
  m_playlist = std::move(playlist);
  m_songs = std::move(songs);
  m_favoriteIds = shared->likedIds();
  m_rows.setSongs(m_songs);
  m_rows.setMarked(m_favoriteIds);
  emit playlistChanged();
  setLoading(false);
}

// The whole list goes to the player along with the chosen song. The index comes from the page, so
// one outside the list is ignored.
void PlaylistDetailController::play(int index) {
  if (!player() || index < 0 || index >= m_songs.size()) return;
  Guarded::run(player()->playSong(m_songs.at(index), m_songs), QStringLiteral("PlaylistDetailScreen::play"));
}

void PlaylistDetailController::toggleLike(int index) {
  if (index < 0 || index >= m_songs.size()) return;
  Guarded::run(like(m_songs.at(index)), QStringLiteral("PlaylistDetailScreen::like"));
}

// The song is taken by value because a load may replace m_songs during the waits. m_favoriteIds is
// not changed here; the heart follows when the library reports the new likes.
QCoro::Task<> PlaylistDetailController::like(Song song) {
  QPointer<PlaylistDetailController> self(this);
  SettingsService *settings = this->settings();
  // Read before the first wait, so the toggle reverses what the row showed when it was pressed,
  // even if the likes change meanwhile.
  const bool wasLiked = m_favoriteIds.contains(song.id());
  if (!wasLiked) {
    // A song streamed from elsewhere keeps its metadata, so the liked list can show it later.
    const QString server = co_await settings->getServerAddress();
    if (!song.streamUrl().isEmpty() && !song.streamUrl().startsWith(server)) co_await settings->saveStreamedMeta(song);
  }
  if (!self || !library()) co_return;
  // Has to come before setLiked: without the connection to the likes signal, this page's heart
  // would not follow the change.
  followLibrary();
  co_await library()->setLiked(song.id(), !wasLiked);
}

// Bridges the two forms an id can have. With "server_a1" stored, the shown id "a1" gives
// "server_a1"; with "a1" stored, the shown id "server_a1" gives "a1". The first match in stored
// order wins.
QString PlaylistDetailController::storedIdFor(const QStringList &storedIds, const QString &songId) {
  for (const QString &stored : storedIds)
    if (stored == songId || stored == kServerPrefix + songId || kServerPrefix + stored == songId) return stored;
  return songId;
}

// Runs through Guarded directly and not runTracked, so `busy` does not count it; the load at its
// end still raises `loading`.
void PlaylistDetailController::removeAt(int index) {
  if (index < 0 || index >= m_songs.size()) return;
  Guarded::run(remove(m_songs.at(index)), QStringLiteral("PlaylistDetailScreen::remove"));
}

QCoro::Task<> PlaylistDetailController::remove(Song song) {
  if (!m_playlist) co_return;
  QPointer<PlaylistDetailController> self(this);
  // The store is asked with the id in the form the playlist holds, which can differ from the shown
  // song's id by the prefix.
  const QString stored = storedIdFor(m_playlist->songIds(), song.id());
  co_await settings()->removeSongFromPlaylist(m_playlistId, stored);
  if (self) co_await load();
}

void PlaylistDetailController::moveRow(int from, int to) {
  if (from < 0 || to < 0 || from >= m_songs.size() || to >= m_songs.size() || from == to) return;
  Guarded::run(move(from, to), QStringLiteral("PlaylistDetailScreen::move"));
}

QCoro::Task<> PlaylistDetailController::move(int from, int to) {
  // The same checks as in moveRow, since this coroutine is public and can be called without it.
  if (!m_playlist || from < 0 || to < 0 || from >= m_songs.size() || to >= m_songs.size() || from == to) co_return;
  QPointer<PlaylistDetailController> self(this);
  // Both ids are read before the rows move, as the indexes mean other songs afterwards. With rows
  // A, B, C, from 0 and to 2, `moved` is A and `target` is C, and the page then shows B, C, A.
  const QString moved = storedIdFor(m_playlist->songIds(), m_songs.at(from).id());
  const QString target = storedIdFor(m_playlist->songIds(), m_songs.at(to).id());
  // Shown at once; the stored order follows and the library's news shows it again.
  m_songs.move(from, to);
  m_rows.setSongs(m_songs);
  co_await settings()->movePlaylistSong(m_playlistId, moved, target);
  if (self) co_await load();
}

void PlaylistDetailController::exportPlaylist() {
  runTracked(exportWithPicker(), QStringLiteral("PlaylistDetailScreen::export"));
}

// Counted in `busy` from the dialog until the file is written. A cancelled dialog gives an empty
// path and ends it without a message.
QCoro::Task<> PlaylistDetailController::exportWithPicker() {
  if (!m_playlist || !downloads() || !downloads()->picker()) co_return;
  QPointer<PlaylistDetailController> self(this);
  FilePicker::Request request;
  request.title = text(QStringLiteral("export_playlist"));
  request.filterLabel = QStringLiteral("M3U8");
  request.filterPatterns = {QStringLiteral("*.m3u8")};
  request.multiple = false;
  QString name = m_playlist->name();
  // These characters separate folders or drives in a path, so the suggested name must not hold
  // them: "Rock/Pop: Mix" becomes "Rock_Pop_ Mix".
  for (QChar &c : name)
    if (c == u'/' || c == u'\\' || c == u':') c = u'_';
  QString path = co_await downloads()->picker()->saveFile(request, Paths::userMusicDir(), name + QStringLiteral(".m3u8"));
  if (!self || path.isEmpty()) co_return;
  // The name typed in the dialog may lack a playlist ending; it is added only then, so a name that
  // already has one is not doubled.
  if (!M3uPlaylist::isPlaylistName(path)) path += QStringLiteral(".m3u8");
  co_await exportTo(path);
}

QCoro::Task<> PlaylistDetailController::exportTo(QString path) {
  QPointer<PlaylistDetailController> self(this);
  // The worker holds its own copies of the path and the songs, so a load or a move during the
  // writing does not reach the file. A VirelError is turned into its text there, and the page
  // reports it after the wait.
  auto writing = Workers::run([path, songs = m_songs]() -> QString {
    try {
      M3uPlaylist::writeFile(path, songs);
      return QString();
    } catch (const VirelError &error) {
      return error.message();
    }
  });
  const QString failure = co_await writing;
  if (!self) co_return;
  const QVariantMap name{{QStringLiteral("name"), QFileInfo(path).fileName()}};
  if (failure.isEmpty()) {
    emit message(text(QStringLiteral("playlist_exported"), name));
  } else {
    qCWarning(lcUi, "playlist not exported: %s", qUtf8Printable(failure));
    emit message(text(QStringLiteral("playlist_export_failed"), name));
  }
}

void PlaylistDetailController::rename(const QString &name) {
  Guarded::run(renameTo(name), QStringLiteral("PlaylistDetailScreen::rename"));
}

// The new name is not set here; it shows when the load has read the playlist again.
QCoro::Task<> PlaylistDetailController::renameTo(QString name) {
  if (!m_playlist) co_return;
  QPointer<PlaylistDetailController> self(this);
  co_await settings()->renamePlaylist(m_playlistId, name);
  if (self) co_await load();
}

void PlaylistDetailController::deletePlaylist() {
  Guarded::run(deleteIt(), QStringLiteral("PlaylistDetailScreen::delete"));
}

// The page asks to be closed only after the store has finished; if the deletion throws, the signal
// is not sent and the page stays open.
QCoro::Task<> PlaylistDetailController::deleteIt() {
  if (!m_playlist) co_return;
  QPointer<PlaylistDetailController> self(this);
  co_await settings()->deletePlaylist(m_playlistId);
  if (self) emit closeRequested();
}
