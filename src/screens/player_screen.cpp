/*
 * Stands between the player page and the player service: it turns the service's state into texts,
 * fractions and colours, and passes the page's commands back. setServices() brings in the theme,
 * the library and the player, and their setters drop the old object's connections before joining
 * the new one's. What those objects signal is passed on as stateChanged or positionChanged. Likes
 * are answered by the library when there is one, otherwise by m_likedIds, a set read from the
 * settings. Commands do nothing while there is no player.
 */
#include "screens/player_screen.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "services/player_service.h"
#include "services/theme_controller.h"
#include "widgets/row_logic.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

PlayerScreenController::PlayerScreenController(QObject *parent) : QObject(parent) {
  qCDebug(lcUi, "player screen opened");
  // Keeps m_likedIds in step with the stored likes, for use while no library is set.
  m_libraryWatch.watch(m_settings.preferenceStore());
  connect(&m_libraryWatch, &LibraryWatch::likesChanged, this,
          [this] { Guarded::run(reloadLikedIds(), QStringLiteral("PlayerScreen -> reloadLikedIds")); });
}

void PlayerScreenController::setServices(AppServices *services) {
  if (m_services == services) return;
  m_services = services;
  setTheme(services ? services->theme() : nullptr);
  setLibrary(services ? services->library() : nullptr);
  // The player comes through a callback, with its connection kept in a member, whereas the theme
  // and the library are taken once here.
  followPlayer(services, this, m_servicesPlayerConnection, [this](PlayerService *player) { setPlayer(player); });
  emit servicesChanged();
}

void PlayerScreenController::setPlayer(PlayerService *player) {
  if (m_player == player) return;
  if (m_player) disconnect(m_player, nullptr, this, nullptr);
  m_player = player;
  if (m_player) {
    connect(m_player, &PlayerService::changed, this, &PlayerScreenController::stateChanged);
    // A change of state can bring another song, and with it another position and length, so it
    // counts as a position change too. The reverse does not hold: the signal below moves only the
    // position and spares the page the rest.
    connect(m_player, &PlayerService::changed, this, &PlayerScreenController::positionChanged);
    connect(m_player, &PlayerService::shownPositionChanged, this, &PlayerScreenController::positionChanged);
  }
  // Done before the signals, so whoever reacts to playerChanged finds the queue already on the new
  // player.
  m_queue.setPlayer(m_player);
  emit playerChanged();
  emit stateChanged();
  emit positionChanged();
}

void PlayerScreenController::setTheme(ThemeController *theme) {
  if (m_theme == theme) return;
  if (m_theme) disconnect(m_theme, nullptr, this, nullptr);
  m_theme = theme;
  if (m_theme) connect(m_theme, &ThemeController::changed, this, &PlayerScreenController::stateChanged);
  emit themeChanged();
  emit stateChanged();
}

bool PlayerScreenController::hasSong() const { return m_player && m_player->hasCurrent(); }

double PlayerScreenController::progress() const {
  return m_player ? RowLogic::progress(m_player->positionMs(), m_player->durationMs()) : 0.0;
}

bool PlayerScreenController::liked() const {
  if (!hasSong()) return false;
  const QString id = m_player->current()->id();
  return m_library ? m_library->isLiked(id) : m_likedIds.contains(id);
}

void PlayerScreenController::setLibrary(Library *library) {
  if (m_library == library) return;
  if (m_library) disconnect(m_library, nullptr, this, nullptr);
  m_library = library;
  if (m_library) connect(m_library, &Library::likesChanged, this, &PlayerScreenController::stateChanged);
  emit libraryChanged();
  emit stateChanged();
}

QString PlayerScreenController::coverSourceOf(const Song &song) {
  return RowLogic::miniPlayerCoverSource(song.streamUrl(), song.coverUrlOrEmpty());
}

QString PlayerScreenController::coverSource() const {
  return hasSong() ? coverSourceOf(*m_player->current()) : QString();
}

bool PlayerScreenController::backdropShown() const {
  // Without a theme the artwork counts as switched on.
  const bool showArtwork = m_theme ? m_theme->showArtwork() : true;
  return showArtwork && !coverSource().isEmpty();
}

// Whole seconds, cut and not rounded, with minutes that never turn into hours: 225999 ms is 225 s
// and gives "3:45", 3723000 ms gives "62:03". A negative time gives "0:00".
QString PlayerScreenController::fmt(qint64 milliseconds) {
  const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PlayerScreenController::positionText() const { return fmt(m_player ? m_player->positionMs() : 0); }
QString PlayerScreenController::durationText() const { return fmt(m_player ? m_player->durationMs() : 0); }

QString PlayerScreenController::volumeText() const {
  // Without a player this reads 100%; a volume of 0.456 is rounded to 46%.
  const double volume = m_player ? RowLogic::clampVolume(m_player->volume()) : 1.0;
  return QString::number(qRound(volume * 100)) + u'%';
}

QColor PlayerScreenController::fallbackTop() const {
  const QColor accent = m_theme ? m_theme->accentColor() : QColor::fromRgba(ThemeController::kDefaultAccent);
  // Three quarters of the way from the accent to a near-black: a channel of 218 goes to 218 - 0.75
  // * (218 - 18) = 68, so the accent stays only as a tint.
  return Theme::lerp(accent, QColor::fromRgba(0xFF121212), 0.75);
}

// Takes 70% of the height, kept between 120 and 300: a height of 400 gives 280, 100 gives 120 and
// 600 gives 300. The test for finite values is needed because a NaN would pass through std::clamp
// unchanged.
double PlayerScreenController::coverSize(double availableHeight) {
  if (!std::isfinite(availableHeight) || availableHeight <= 0) return 300.0;
  return std::clamp(availableHeight * 0.7, 120.0, 300.0);
}

QCoro::Task<> PlayerScreenController::reloadLikedIds() {
  QPointer<PlayerScreenController> self(this);
  // Received in a local first, because writing straight into the member after the wait could touch
  // a destroyed page.
  OrderedIdSet ids = co_await m_settings.getFavoriteIdsSet();
  if (!self) co_return;  // the page was closed meanwhile
  m_likedIds = std::move(ids);
  emit stateChanged();
}

QCoro::Task<> PlayerScreenController::openAsync() { co_await reloadLikedIds(); }

void PlayerScreenController::open() { Guarded::run(openAsync(), QStringLiteral("PlayerScreen -> open")); }

// Stores the details of a song that streams from somewhere other than the configured server. The
// callers go on to hand over just its id, which does not carry them. A song with no stream URL is
// left out.
QCoro::Task<> PlayerScreenController::saveMetaIfRemote(Song song) {
  const QString server = co_await m_settings.getServerAddress();
  if (!song.streamUrl().isEmpty() && !song.streamUrl().startsWith(server)) co_await m_settings.saveStreamedMeta(song);
}

// Takes the song by value, since the player may move on during the waits and the like belongs to
// the song that was current at the press.
QCoro::Task<> PlayerScreenController::toggleFavoriteAsync(Song song) {
  QPointer<PlayerScreenController> self(this);
  // Read before the first wait, so the result is the opposite of what held at the press, even if
  // the like changes meanwhile.
  const bool wasLiked = m_library ? m_library->isLiked(song.id()) : m_likedIds.contains(song.id());
  // Only a new like needs the details stored, and it needs them before the id is marked.
  if (!wasLiked) co_await saveMetaIfRemote(song);
  if (!self) co_return;
  // The library announces the change itself through likesChanged. Without one, the setting is
  // written here and the set read again, or liked() would keep giving the old answer.
  if (m_library) {
    co_await m_library->setLiked(song.id(), !wasLiked);
    co_return;
  }
  co_await m_settings.setFavorite(song.id(), !wasLiked);
  if (!self) co_return;
  co_await reloadLikedIds();
}

void PlayerScreenController::toggleFavorite() {
  if (!hasSong()) return;
  Guarded::run(toggleFavoriteAsync(*m_player->current()), QStringLiteral("PlayerScreen -> toggleFavorite"));
}

QCoro::Task<> PlayerScreenController::addToPlaylistAsync(Song song) {
  QPointer<PlayerScreenController> self(this);
  co_await saveMetaIfRemote(song);
  // Sent after the details are stored, so they are there by the time the id is put into a
  // playlist.
  if (self) emit addToPlaylistRequested(song.id());
}

void PlayerScreenController::addToPlaylist() {
  if (!hasSong()) return;
  Guarded::run(addToPlaylistAsync(*m_player->current()), QStringLiteral("PlayerScreen -> addToPlaylist"));
}

void PlayerScreenController::seekTo(double fraction) {
  if (!m_player) return;
  // A fraction of the length, held to 0 to 1: 0.25 of 240000 ms seeks to 60000 ms, and 1.2 seeks
  // to the end.
  const qint64 target = qRound64(std::clamp(fraction, 0.0, 1.0) * double(m_player->durationMs()));
  Guarded::run(m_player->seek(std::chrono::milliseconds(target)), QStringLiteral("PlayerScreen -> seek"));
}

void PlayerScreenController::setVolume(double volume) {
  if (m_player) Guarded::run(m_player->setVolume(volume), QStringLiteral("PlayerScreen -> setVolume"));
}

void PlayerScreenController::previous() {
  if (m_player) Guarded::run(m_player->previous(), QStringLiteral("PlayerScreen -> previous"));
}

void PlayerScreenController::togglePlay() {
  if (m_player) Guarded::run(m_player->togglePlay(), QStringLiteral("PlayerScreen -> togglePlay"));
}

void PlayerScreenController::next() {
  if (m_player) Guarded::run(m_player->next(), QStringLiteral("PlayerScreen -> next"));
}

QString PlayerScreenController::repeatMode() const { return m_player ? m_player->repeatMode() : QStringLiteral("all"); }

bool PlayerScreenController::shuffle() const { return m_player && m_player->shuffle(); }

// Goes round from all to one to off and back to all; an unknown mode also leads to all, the mode
// shown without a player.
QString PlayerScreenController::nextRepeatMode(const QString &mode) {
  if (mode == u"all") return QStringLiteral("one");
  if (mode == u"one") return QStringLiteral("off");
  return QStringLiteral("all");
}

// The step starts from the player's own mode and no copy is kept here, so a change made elsewhere
// is counted. toggleShuffle() works the same way.
void PlayerScreenController::cycleRepeat() {
  if (m_player)
    Guarded::run(m_player->setRepeatMode(nextRepeatMode(m_player->repeatMode())), QStringLiteral("PlayerScreen -> repeat"));
}

void PlayerScreenController::toggleShuffle() {
  if (m_player) Guarded::run(m_player->setShuffle(!m_player->shuffle()), QStringLiteral("PlayerScreen -> shuffle"));
}

void PlayerScreenController::playQueued(int row) {
  if (m_player) Guarded::run(m_player->playQueued(row), QStringLiteral("PlayerScreen -> play queued"));
}

void PlayerScreenController::removeQueued(int row) {
  if (m_player) Guarded::run(m_player->removeQueued(row), QStringLiteral("PlayerScreen -> remove queued"));
}

// Does not reorder anything itself; the player owns the queue and is given both rows.
void PlayerScreenController::moveQueued(int from, int to) {
  if (m_player) Guarded::run(m_player->moveQueued(from, to), QStringLiteral("PlayerScreen -> move queued"));
}
