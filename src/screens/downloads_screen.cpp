/*
 * Fills the Downloads tab from the shared library and runs its scans, imports, likes and
 * deletions. Every read of the songs goes through show(), which waits for the library, orders the
 * songs and swaps them in; finished scans, imports and deletions end there, as does the library's
 * own songsChanged. Several shows can overlap, so each one checks after its waits that it is still
 * wanted. A like takes a shorter way: it is written to the library and returns as likeChanged,
 * which marks the row.
 */
#include "screens/downloads_screen.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "foundation/workers.h"

#include <QPointer>

DownloadsScreenController::DownloadsScreenController(QObject *parent) : ScreenController(parent) {}

void DownloadsScreenController::setLoading(bool value) {
  if (m_loading == value) return;
  m_loading = value;
  emit loadingChanged();
}

void DownloadsScreenController::setScanning(bool value) {
  if (m_scanning == value) return;
  m_scanning = value;
  emit scanningChanged();
}

void DownloadsScreenController::setImporting(bool value) {
  if (m_importing == value) return;
  m_importing = value;
  emit importingChanged();
}

void DownloadsScreenController::start() {
  // A second call would start another scan.
  if (m_started) return;
  m_started = true;
  qCDebug(lcUi, "downloads screen started");
  followLibrary();
  runTracked(show(false), QStringLiteral("DownloadsScreen::show"));
  // Not awaited by the show above, so songs already stored can appear before the folder has been
  // walked. The scan ends with a reload of its own.
  runTracked(scanAtStart(), QStringLiteral("DownloadsScreen::scanAtStart"));
}

void DownloadsScreenController::connectLibrary(Library &shared) {
  // What changes anywhere in the program shows here at once.
  // (The list stays shown meanwhile: a row's open menu or the focus it gives back stays.)
  connect(&shared, &Library::songsChanged, this,
          [this] { runTracked(show(false, true), QStringLiteral("DownloadsScreen::show")); });
  // One changed like touches one row, while the callback below hands over the whole set.
  connect(&shared, &Library::likeChanged, this, [this](const QString &id, bool liked) { m_rows.setMarkedFor(id, liked); });
  followLikes([this](const QSet<QString> &liked) { m_rows.setMarked(liked); });
}

void DownloadsScreenController::startReload() {
  // What an import or a deletion changed: the list stays shown while it is read.
  runTracked(show(true, true), QStringLiteral("DownloadsScreen::reload"));
}

void DownloadsScreenController::startScan() { runTracked(scan(), QStringLiteral("DownloadsScreen::scan")); }

void DownloadsScreenController::startImport() { Guarded::run(import(), QStringLiteral("DownloadsScreen::import")); }

// Raises the loading flag, unlike startReload(), which passes `quietly`.
QCoro::Task<> DownloadsScreenController::reload() { return show(true); }

QCoro::Task<> DownloadsScreenController::show(bool settled, bool quietly) {
  QPointer<DownloadsScreenController> self(this);
  QPointer<Library> shared = library();
  if (!shared) co_return;
  followLibrary();
  const QString profileId = activeProfileId();
  if (!quietly) setLoading(true);
  if (settled)
    co_await shared->settled();
  else
    co_await shared->ensureRead();
  // The new profile's songs bring the right list.
  if (!self || !shared || activeProfileId() != profileId) co_return;
  // Counted from here: a show that the library's own news started while this waited is older.
  const quint64 load = beginLoad();
  const QList<LocalSong> songs = shared->songs();  // shared with the library, not copied
  OrderedRows shown = co_await inChosenOrderFor(m_rows, songs);
  // If a second show begins while this one is still sorting, this one is no longer the latest and
  // leaves without touching the rows. Lowering the loading flag is then left to the newer one.
  if (!self || !isLatestLoad(load) || activeProfileId() != profileId) co_return;
  // The stored order is kept beside the rows because showInOrder() gets positions that count in
  // this list.
  Workers::replace(m_storedSongs, songs);
  m_rows.show(std::move(shown.rows), shown.change);
  // Read after the waits, so likes changed during the sorting are included.
  m_rows.setMarked(shared->likedIds());
  setLoading(false);
}

void DownloadsScreenController::showInOrder(const QList<int> &positions) {
  // Positions index m_storedSongs, not the rows now shown, so a new order needs no fresh read of
  // the library.
  m_rows.setLocalSongs(m_storedSongs, positions);
}

QCoro::Task<> DownloadsScreenController::scan() {
  QPointer<DownloadsScreenController> self(this);
  setScanning(true);
  QList<LocalSong> added;
  bool failed = false;
  try {
    added = co_await downloads()->scanFolder();
  } catch (...) {
    // Only noted here: co_await is not allowed inside a catch block, and the reload below has to
    // run after a failure as well.
    failed = true;
  }
  if (!self) co_return;
  tellWalk(added, failed);
  setScanning(false);
  co_await reload();
}

QCoro::Task<> DownloadsScreenController::scanAtStart() {
  QPointer<DownloadsScreenController> self(this);
  Library *shared = library();
  // Without a library, or when the shared walk is already done, the tab scans by itself. Otherwise
  // it waits for the shared walk, which reports a failure in its result.
  if (!shared || shared->hasWalked()) {
    co_await scan();
    co_return;
  }
  setScanning(true);
  const Library::Walk walk = co_await shared->firstWalk();
  if (!self) co_return;
  tellWalk(walk.added, walk.failed);
  setScanning(false);
  co_await reload();
}

void DownloadsScreenController::tellWalk(const QList<LocalSong> &added, bool failed) {
  // A walk that found nothing new says nothing; three new songs send the n_added text with a count
  // of 3.
  if (failed)
    emit message(text(QStringLiteral("scan_error")));
  else if (!added.isEmpty())
    emit message(text(QStringLiteral("n_added"), {{QStringLiteral("count"), added.size()}}));
}

QCoro::Task<> DownloadsScreenController::import() {
  QPointer<DownloadsScreenController> self(this);
  setImporting(true);
  try {
    const QList<LocalSong> added = co_await downloads()->importFromPicker();
    if (self && !added.isEmpty())
      emit message(text(QStringLiteral("n_added"), {{QStringLiteral("count"), added.size()}}));
  } catch (...) {
    if (self) emit message(text(QStringLiteral("import_error")));
  }
  if (!self) co_return;
  setImporting(false);
  // Also reached after a failed import, so whatever did get stored is shown.
  startReload();
}

void DownloadsScreenController::play(int index) {
  // The index counts rows as shown, and one that no longer fits the list is ignored. The whole
  // shown list is handed over with the index as its starting point.
  if (!player() || index < 0 || index >= m_rows.count()) return;
  Guarded::run(player()->playLocalSongs(m_rows.shownLocalSongs(), index), QStringLiteral("DownloadsScreen::play"));
}

void DownloadsScreenController::toggleLike(const QString &id) {
  Guarded::run(like(id), QStringLiteral("DownloadsScreen::like"));
}

QCoro::Task<> DownloadsScreenController::like(QString id) {
  Library *shared = library();
  if (!shared) co_return;
  followLibrary();
  // The new state is the opposite of what the library holds, not of what the row shows. The row
  // changes when likeChanged comes back.
  co_await shared->setLiked(id, !shared->isLiked(id));
}

void DownloadsScreenController::deleteSong(const QString &id) {
  Guarded::run(remove(id), QStringLiteral("DownloadsScreen::delete"));
}

QCoro::Task<> DownloadsScreenController::remove(QString id) {
  QPointer<DownloadsScreenController> self(this);
  co_await downloads()->deleteLocalSong(id);
  // Skipped when the deletion throws, since the exception leaves the coroutine above.
  if (self) startReload();
}
