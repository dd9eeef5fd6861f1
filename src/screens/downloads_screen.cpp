#include "screens/downloads_screen.h"

#include "foundation/guarded.h"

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
  if (m_started) return;
  m_started = true;
  startReload();
  startScan();
  if (profiles()) connect(profiles(), &ProfileService::changed, this, &DownloadsScreenController::startReload);
  // What changes elsewhere in the program shows here at once.
  connect(&libraryWatch(), &LibraryWatch::songsChanged, this, &DownloadsScreenController::startReload);
  followLikes([this](QSet<QString> liked) {
    m_likedIds = std::move(liked);
    m_rows.setMarked(m_likedIds);
  });
}

void DownloadsScreenController::startReload() { runTracked(reload(), QStringLiteral("DownloadsScreen::reload")); }

void DownloadsScreenController::startScan() { runTracked(scan(), QStringLiteral("DownloadsScreen::scan")); }

void DownloadsScreenController::startImport() { Guarded::run(import(), QStringLiteral("DownloadsScreen::import")); }

QCoro::Task<> DownloadsScreenController::reload() {
  QPointer<DownloadsScreenController> self(this);
  // The services outlive the screen; the screen itself may go at any await.
  SettingsService *settings = this->settings();
  DownloadService *downloads = this->downloads();
  const QString profileId = activeProfileId();
  const quint64 load = beginLoad();
  setLoading(true);
  // A part that cannot be read shows as empty (and is logged); the loading state always ends.
  QList<LocalSong> songs = co_await readOr(settings->getLocalSongs(), QList<LocalSong>{},
                                           QStringLiteral("DownloadsScreen::reload -> getLocalSongs"));
  songs = co_await readOr(downloads->inSongsFolder(songs), songs,
                          QStringLiteral("DownloadsScreen::reload -> inSongsFolder"));
  const OrderedIdSet liked = co_await readOr(settings->getFavoriteIdsSet(), OrderedIdSet{},
                                             QStringLiteral("DownloadsScreen::reload -> getFavoriteIdsSet"));
  // The reload of the new profile, or a later reload, brings the right list.
  if (!self || !isLatestLoad(load) || activeProfileId() != profileId) co_return;
  const QList<int> shown = co_await inChosenOrder(songs);
  if (!self || !isLatestLoad(load) || activeProfileId() != profileId) co_return;
  m_storedSongs = std::move(songs);
  m_likedIds = QSet<QString>(liked.begin(), liked.end());
  m_rows.setLocalSongs(m_storedSongs, shown);
  m_rows.setMarked(m_likedIds);
  setLoading(false);
}

void DownloadsScreenController::showInOrder(const QList<int> &positions) {
  m_rows.setLocalSongs(m_storedSongs, positions);
}

QCoro::Task<> DownloadsScreenController::scan() {
  QPointer<DownloadsScreenController> self(this);
  setScanning(true);
  try {
    const QList<LocalSong> added = co_await downloads()->scanFolder();
    if (self && !added.isEmpty())
      emit message(text(QStringLiteral("n_added"), {{QStringLiteral("count"), added.size()}}));
  } catch (...) {
    if (self) emit message(text(QStringLiteral("scan_error")));
  }
  if (!self) co_return;
  setScanning(false);
  co_await reload();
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
  startReload();
}

void DownloadsScreenController::play(int index) {
  if (!player() || index < 0 || index >= m_rows.count()) return;
  Guarded::run(player()->playLocalSongs(m_rows.shownLocalSongs(), index), QStringLiteral("DownloadsScreen::play"));
}

void DownloadsScreenController::toggleLike(const QString &id) {
  Guarded::run(like(id), QStringLiteral("DownloadsScreen::like"));
}

QCoro::Task<> DownloadsScreenController::like(QString id) {
  QPointer<DownloadsScreenController> self(this);
  const bool wasLiked = m_likedIds.contains(id);
  co_await settings()->setFavorite(id, !wasLiked);
  if (!self) co_return;
  if (wasLiked)
    m_likedIds.remove(id);
  else
    m_likedIds.insert(id);
  m_rows.setMarkedFor(id, !wasLiked);
}

void DownloadsScreenController::deleteSong(const QString &id) {
  Guarded::run(remove(id), QStringLiteral("DownloadsScreen::delete"));
}

QCoro::Task<> DownloadsScreenController::remove(QString id) {
  QPointer<DownloadsScreenController> self(this);
  co_await downloads()->deleteLocalSong(id);
  if (self) startReload();
}
