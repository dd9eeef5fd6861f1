/*
 * Makes the rows for the music view chosen on Home and plays songs from the folder tree. load()
 * reads the stored view and the details setting and then runs showView(); a newly chosen view, an
 * opened folder and new groups run showView() directly. Album, artist and genre rows come from a
 * snapshot of the library's groups, while folder rows are listed through Workers. Each showing is
 * numbered by beginLoad(), so a slow folder listing cannot replace the rows of a later choice.
 */
#include "screens/music_browser.h"

#include "foundation/workers.h"
#include "services/music_folders.h"

#include <qcoro/qcorofuture.h>

#include <numeric>

namespace {

const QString kSongs = QStringLiteral("songs");
const QString kAlbums = QStringLiteral("albums");
const QString kArtists = QStringLiteral("artists");
const QString kGenres = QStringLiteral("genres");
const QString kFolders = QStringLiteral("folders");

// The positions of a whole list in its own order: a count of 3 gives 0, 1, 2, and 0 gives an empty
// list.
QList<int> allOf(qsizetype count) {
  QList<int> all(count);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

}  // namespace

// Makes no connection itself: start() joins the change signal of the groups set by then, so they
// have to be set before it.
void MusicBrowserController::setGroups(LibraryGroups *groups) {
  if (m_groups == groups) return;
  m_groups = groups;
  emit groupsChanged();
}

void MusicBrowserController::setReady(bool ready) {
  // std::exchange stores the new value and returns the old one, so setting true twice signals
  // once.
  if (std::exchange(m_ready, ready) != ready) emit readyChanged();
}

void MusicBrowserController::start() {
  if (m_started) return;
  m_started = true;
  followLibrary();
  if (m_groups) {
    connect(m_groups, &LibraryGroups::changed, this, [this] {
      // The folder tree is made from the songs and their paths, not from the groups, so new groups
      // leave it as it is.
      if (m_view != kFolders) runTracked(showView(), QStringLiteral("MusicBrowser::showView"));
    });
  }
  runTracked(load(), QStringLiteral("MusicBrowser::load"));
}

void MusicBrowserController::connectLibrary(Library &shared) {
  // The details setting and the folder's songs change with the library's songs.
  connect(&shared, &Library::songsChanged, this, [this] { runTracked(load(), QStringLiteral("MusicBrowser::load")); });
}

QCoro::Task<> MusicBrowserController::load() {
  QPointer<MusicBrowserController> self(this);
  const QString view = co_await readOr(settings()->getMusicView(), kSongs, QStringLiteral("MusicBrowser::getMusicView"));
  const bool details = co_await readOr(settings()->getSongDetailsFromTags(), false, QStringLiteral("MusicBrowser::details"));
  if (!self) co_return;
  if (std::exchange(m_detailsShown, details) != details) emit detailsShownChanged();
  if (std::exchange(m_view, view) != view) emit viewChanged();
  co_await showView();
}

void MusicBrowserController::chooseView(const QString &view) {
  static const QStringList known{kSongs, kAlbums, kArtists, kGenres, kFolders};
  // Only the five known names get through, so no other text is stored from here.
  if (!known.contains(view) || view == m_view) return;
  m_view = view;
  emit viewChanged();
  // The view is shown without waiting for the setting to be written.
  Guarded::run(settings()->setMusicView(view), QStringLiteral("MusicBrowser::setMusicView"));
  runTracked(showView(), QStringLiteral("MusicBrowser::showView"));
}

QCoro::Task<> MusicBrowserController::showView() {
  QPointer<MusicBrowserController> self(this);
  // Comes before the branch for the songs view, so that going back to it also makes a running
  // folder listing outdated; otherwise that listing would fill the rows just cleared.
  const quint64 load = beginLoad();
  if (m_view == kSongs) {
    m_rows.clear();
    co_return;
  }
  if (m_view == kFolders) {
    if (!library()) co_return;
    co_await library()->ensureRead();
    if (!self || !isLatestLoad(load)) co_return;
    // The listing refers to songs by their position in this list, so showFolder() must get the
    // very same one, not a fresh library()->songs() that may have changed during the waits.
    const QList<LocalSong> songs = library()->songs();
    const QString root = co_await songsFolder();
    const bool english = locale() ? locale()->isEnglish() : true;
    // A named future: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<MusicFolders::Listing> listing = Workers::run(MusicFolders::list, songs, root, m_folder, english);
    MusicFolders::Listing shown = co_await listing;
    if (!self || !isLatestLoad(load)) co_return;
    m_rows.showFolder(songs, std::move(shown));
    setReady(true);
    co_return;
  }
  if (!m_groups) co_return;
  m_groups->follow();
  if (!m_groups->isReady()) co_return;  // shown when they are made
  // One snapshot gives both the rows and their count, so the positions from allOf() fit the groups
  // they index.
  const auto groups = m_groups->snapshot();
  if (m_view == kAlbums)
    m_rows.showAlbums(groups, m_groups->songs(), allOf(groups->albums.size()));
  else if (m_view == kArtists)
    m_rows.showArtists(groups, m_groups->songs(), allOf(groups->artists.size()));
  else
    m_rows.showGenres(groups, m_groups->songs(), allOf(groups->genres.size()));
  setReady(true);
}

QCoro::Task<QString> MusicBrowserController::songsFolder() {
  const DownloadService::SongsFolder located = co_await downloads()->locateSongsFolder();
  co_return located.path;
}

void MusicBrowserController::openFolder(const QString &path) {
  if (path == m_folder) return;
  m_folder = path;
  emit folderChanged();
  runTracked(showView(), QStringLiteral("MusicBrowser::openFolder"));
}

void MusicBrowserController::folderUp() {
  if (m_folder.isEmpty()) return;
  // Cuts the last part of the relative path: "rock/live" becomes "rock", and "rock", which has no
  // slash, becomes the empty path of the songs folder itself.
  const qsizetype slash = m_folder.lastIndexOf(u'/');
  openFolder(slash < 0 ? QString() : m_folder.left(slash));
}

void MusicBrowserController::playFolder(const QString &path) {
  Guarded::run(play(path, 0, true), QStringLiteral("MusicBrowser::playFolder"));
}

void MusicBrowserController::playFolderSong(int index) {
  Guarded::run(play(m_folder, index, false), QStringLiteral("MusicBrowser::playFolderSong"));
}

// The songs of the folder `path` (`below`: and of the folders below it) from `index`.
QCoro::Task<> MusicBrowserController::play(QString path, int index, bool below) {
  QPointer<MusicBrowserController> self(this);
  if (!library() || !player()) co_return;
  const QList<LocalSong> songs = library()->songs();
  const QString root = co_await songsFolder();
  const bool english = locale() ? locale()->isEnglish() : true;
  // A named future: GCC 12 destroys temporaries of a co_await expression twice.
  QFuture<QList<int>> finding = below ? Workers::run(MusicFolders::songsUnder, songs, root, path, english)
                                      : Workers::run([songs, root, path, english] {
                                          // The same listing showView() uses, so the index of a
                                          // row in the tree finds the same song here.
                                          return MusicFolders::list(songs, root, path, english).songs;
                                        });
  const QList<int> positions = co_await finding;
  // The index can be checked only now that the songs are found; an empty folder or an index
  // outside the list plays nothing.
  if (!self || positions.isEmpty() || index < 0 || index >= positions.size()) co_return;
  QList<LocalSong> queue;
  queue.reserve(positions.size());
  // Positions point into the library's songs, while `index` counts within the queue: positions 4,
  // 9 and 2 with index 1 start the song at 9.
  for (const int position : std::as_const(positions)) queue.append(songs[position]);
  co_await player()->playLocalSongs(queue, index);
}

void MusicBrowserController::turnOnDetails() {
  Guarded::run(storeDetailsOn(), QStringLiteral("MusicBrowser::turnOnDetails"));
}

QCoro::Task<> MusicBrowserController::storeDetailsOn() {
  QPointer<MusicBrowserController> self(this);
  // Stored before the refresh, so that the library is read with the setting already on.
  co_await settings()->setSongDetailsFromTags(true);
  if (!self) co_return;
  // Set here so the page changes before the refresh ends; when load() later reads the same value,
  // it finds no difference and does not signal again.
  m_detailsShown = true;
  emit detailsShownChanged();
  if (library()) co_await library()->refresh(true);
}
