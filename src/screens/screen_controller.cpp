/*
 * Gives the song screens their services, a busy state, the playing song's id and a chosen sort
 * order. setServices() hands the parts to the typed setters, then to the derived screen, and then
 * follows the player. Tasks started through runTracked() are counted for `busy`, together with the
 * library's own reading. Two counters, one for loads and one for sort choices, tell a coroutine
 * after a wait whether its result is still wanted.
 */
#include "screens/screen_controller.h"

#include <QScopeGuard>

#include "foundation/workers.h"
#include "services/song_order.h"

#include <qcoro/qcorofuture.h>

#include <utility>

void ScreenController::setServices(AppServices *services) {
  if (m_services == services) return;
  m_services = services;
  const AppServices::Parts parts = services ? services->parts() : AppServices::Parts{};
  setSettings(parts.settings);
  setDownloads(parts.downloads);
  setProfiles(parts.profiles);
  setLocale(parts.locale);
  setLibrary(parts.library);
  // Comes after the typed setters, so an override can already use settings(), library() and the
  // others. Those setters emit servicesChanged themselves, so it can fire several times in one
  // call.
  takeServices(parts);
  followPlayer(services, this, m_servicesPlayerConnection, [this](PlayerService *player) { setPlayer(player); });
  emit servicesChanged();
}

void ScreenController::setSettings(SettingsService *settings) {
  if (m_settings == settings) return;
  m_settings = settings;
  emit servicesChanged();
}

void ScreenController::setDownloads(DownloadService *downloads) {
  if (m_downloads == downloads) return;
  m_downloads = downloads;
  emit servicesChanged();
}

void ScreenController::setPlayer(PlayerService *player) {
  if (m_player == player) return;
  if (m_playerConnection) disconnect(m_playerConnection);
  m_player = player;
  if (player) m_playerConnection = connect(player, &PlayerService::changed, this, &ScreenController::updatePlayingId);
  // Called at once because the new player may already be playing; with a null player it clears the
  // id.
  updatePlayingId();
  emit servicesChanged();
}

void ScreenController::setProfiles(ProfileService *profiles) {
  if (m_profiles == profiles) return;
  m_profiles = profiles;
  emit servicesChanged();
}

void ScreenController::setLibrary(Library *library) {
  if (m_songLibrary == library) return;
  if (m_songLibrary) disconnect(m_songLibrary, &Library::busyChanged, this, &ScreenController::busyChanged);
  m_songLibrary = library;
  // busy() includes the library's state, so the library's signal is passed on as the screen's own.
  if (library) connect(library, &Library::busyChanged, this, &ScreenController::busyChanged);
  emit servicesChanged();
}

void ScreenController::setLocale(LocaleController *locale) {
  if (m_locale == locale) return;
  m_locale = locale;
  emit servicesChanged();
}

QString ScreenController::text(const QString &key, const QVariantMap &values) const {
  if (m_locale) return m_locale->t(key, values);
  return LocaleController::textIn(true, key, values);
}

QCoro::Task<QList<int>> ScreenController::inChosenOrder(QList<LocalSong> songs) {
  QPointer<ScreenController> self(this);
  for (;;) {
    // Taken before the order is read. If it is 4 here and a choice makes it 5 during the waits,
    // the positions are dropped and the loop reads the order again.
    const quint64 sort = m_sortGeneration;
    const QString order = co_await readOr(m_settings->getSongSortOrder(), QStringLiteral("added"),
                                          QStringLiteral("ScreenController::getSongSortOrder"));
    if (!self) co_return {};
    if (std::exchange(m_sortOrder, order) != order) emit sortOrderChanged();
    const bool english = m_locale ? m_locale->isEnglish() : true;
    QFuture<QList<int>> sorting = Workers::run(SongOrder::positions, songs, order, english);
    QList<int> positions = co_await sorting;
    // An order chosen while this sorted is the one to show.
    if (!self || sort == m_sortGeneration) co_return positions;
  }
}

QCoro::Task<ScreenController::OrderedRows> ScreenController::inChosenOrderFor(const SongRowsModel &model,
                                                                           QList<LocalSong> songs) {
  QPointer<ScreenController> self(this);
  QList<int> positions = co_await inChosenOrder(songs);
  // `model` is a reference and may be gone with the screen, so this check has to precede its use.
  if (!self) co_return OrderedRows{};
  SongRowsModel::Rows rows{std::move(songs), std::move(positions), {}};
  const SongRowsModel::Change change = co_await model.changeTo(rows);
  co_return OrderedRows{std::move(rows), change};
}

// The new order is announced before it is stored, so the page's choice changes at once. Unknown
// orders and the one already chosen are ignored.
void ScreenController::chooseSortOrder(const QString &order) {
  if (!SongOrder::isKnown(order) || order == m_sortOrder) return;
  m_sortOrder = order;
  emit sortOrderChanged();
  Guarded::run(applySortOrder(order), QStringLiteral("ScreenController::chooseSortOrder"));
}

QCoro::Task<> ScreenController::applySortOrder(QString order) {
  QPointer<ScreenController> self(this);
  // Both counters are taken before the first wait. If "title" is run 1 and "artist" run 2, run 1
  // finds the counter at 2 when it ends and shows nothing.
  const quint64 sort = ++m_sortGeneration;
  const quint64 load = m_loadGeneration;
  co_await m_settings->setSongSortOrder(order);
  if (!self) co_return;
  const bool english = m_locale ? m_locale->isEnglish() : true;
  QFuture<QList<int>> sorting = Workers::run(SongOrder::positions, storedOrderSongs(), order, english);
  const QList<int> positions = co_await sorting;
  if (self && sort == m_sortGeneration && load == m_loadGeneration) showInOrder(positions);
}

QString ScreenController::activeProfileId() const {
  if (!m_profiles) return {};
  const auto active = m_profiles->active();
  return active ? active->id() : QString();
}

// A paused player counts as no playing song, so pausing empties the id and resuming sets it again.
void ScreenController::updatePlayingId() {
  QString id;
  if (m_player && m_player->isPlaying() && m_player->hasCurrent()) id = m_player->current()->id();
  if (id == m_playingId) return;
  m_playingId = id;
  emit playingIdChanged();
}

void ScreenController::runTracked(QCoro::Task<> task, const QString &where) {
  // Signals only when the count leaves or reaches zero: two overlapping tasks take it through 1,
  // 2, 1, 0 and emit at the first and last step.
  if (m_running++ == 0) emit busyChanged();
  Guarded::run(tracked(std::move(task), QPointer<ScreenController>(this)), where);
}

// Static with a guarded pointer, since the task may outlive the screen. The scope guard also runs
// when the task throws, so a failure does not leave the screen busy.
QCoro::Task<> ScreenController::tracked(QCoro::Task<> task, QPointer<ScreenController> self) {
  const auto ended = qScopeGuard([&self] {
    if (self && --self->m_running == 0) emit self->busyChanged();
  });
  co_await std::move(task);
}

void ScreenController::followLibrary() {
  // The flag is set only once there is a library, so a call made too early leaves the connecting
  // to a later one.
  if (m_followingLibrary || !m_songLibrary) return;
  m_followingLibrary = true;
  connectLibrary(*m_songLibrary);
}

// `apply` runs at the next change, not at the time of connecting; the screen reads the first set
// of likes itself.
void ScreenController::followLikes(std::function<void(const QSet<QString> &)> apply) {
  if (!m_songLibrary) return;
  connect(m_songLibrary, &Library::likesChanged, this, [this, apply = std::move(apply)] { apply(m_songLibrary->likedIds()); });
}
