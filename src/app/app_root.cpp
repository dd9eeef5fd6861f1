/*
 * Builds the program's services, hands them to the interface through one object, and turns calls
 * from the interface into player, library and notice actions. Construction wires the services and
 * begins reading the library, but the player and its memory are made only in firstShown; the
 * playback calls therefore test for them and do nothing before that. Work that takes time is
 * started through Guarded::run with a label naming its origin. Notices and tab labels are put
 * together when read, so their signals only tell the interface to read them again.
 */
#include "app/app_root.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "platform/keychain_secret_store.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "services/playback_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The latest root constructed; create hands it to the QML engine, and null means there is none.
AppRoot *g_instance = nullptr;
}

// Many initialisers use members set up before them: m_library takes m_downloads and m_profiles,
// and m_groups takes m_library. C++ initialises in the order the class declares its members, not
// the order written here, so moving a declaration can hand out something not yet made. A null
// secrets argument selects KeychainSecretStore.
AppRoot::AppRoot(ThemeController *theme, SongAudioHandler *handler, std::unique_ptr<SecretStore> secrets,
                 QObject *parent)
    : QObject(parent),
      m_theme(theme),
      m_handler(handler),
      m_secrets(secrets ? std::move(secrets) : std::make_unique<KeychainSecretStore>()),
      m_downloads(std::make_unique<DownloadService>(m_downloadSettings, &m_filePicker)),
      m_profiles(new ProfileService(nullptr, this)),
      m_library(new Library(m_settings, *m_downloads, m_profiles, this)),
      m_account(new AccountService(&m_accountSettings, m_secrets.get(), nullptr, this)),
      m_locale(new LocaleController(nullptr, this)),
      m_desktop(new DesktopIntegration(*m_downloads, *m_locale, this)),
      m_groups(new LibraryGroups(*m_library, m_locale, this)),
      m_services({.settings = &m_settings,
                  .downloads = m_downloads.get(),
                  .library = m_library,
                  .profiles = m_profiles,
                  .account = m_account,
                  .locale = m_locale,
                  .theme = m_theme,
                  .desktop = m_desktop,
                  .groups = m_groups}) {
  g_instance = this;
  // These three texts are translated when they are read, so a change of language must announce
  // each of them or the old wording stays on screen.
  connect(m_locale, &LocaleController::changed, this, &AppRoot::navItemsChanged);
  connect(m_locale, &LocaleController::changed, this, &AppRoot::storeNoticeChanged);
  connect(m_locale, &LocaleController::changed, this, &AppRoot::songsFolderNoticeChanged);
  connect(&SongsFolderStatus::instance(), &SongsFolderStatus::changed, this, [this] {
    m_songsFolderNoticeDismissed = false;  // another problem is told again
    emit songsFolderNoticeChanged();
  });
  if (QCoreApplication *app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &AppRoot::releasePlayer);
  // A large library takes a while to read: begun now, it is read while the window is made.
  m_library->prepareFirstRead();
}

// Runs its body once. m_player stays set afterwards, so m_playerReleased, not the pointer, tells
// that the player is finished with. The position is saved before dispose starts, while the player
// still stands as the listener left it.
void AppRoot::releasePlayer() {
  if (!m_player || m_playerReleased) return;
  m_playerReleased = true;
  if (m_memory) m_memory->saveNow();  // where playing stood, for the next start
  Guarded::run(m_player->dispose(), QStringLiteral("AppRoot -> PlayerService.dispose"));
}

AppRoot::~AppRoot() {
  // A root constructed later has already taken the pointer over, and clearing it here would lose
  // that one.
  if (g_instance == this) g_instance = nullptr;
}

AppRoot *AppRoot::instance() { return g_instance; }

// Has the signature Qt looks for when it creates a QML singleton. Without CppOwnership the engine
// could delete an object that it did not make.
AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *) {
  // Owned by start-up, not by the engine.
  if (g_instance) QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
  return g_instance;
}

// An index out of range or equal to the current one changes nothing and emits nothing.
void AppRoot::setSelectedTab(int index) {
  if (index < 0 || index >= kTabCount || index == m_selectedTab) return;
  m_selectedTab = index;
  // The order must match navItems. If kTabCount grows without a name here, the array still
  // compiles but ends in null pointers, which the log line would then print.
  static constexpr const char *kTabNames[kTabCount] = {"home", "search", "downloads", "settings"};
  qCDebug(lcUi, "%s tab shown", kTabNames[index]);
  emit selectedTabChanged();
}

void AppRoot::setSearchText(const QString &text) {
  if (text == m_searchText) return;
  m_searchText = text;
  emit searchTextChanged();
}

QVariantList AppRoot::navItems() const {
  auto item = [this](const char *icon, const char *labelKey) {
    return QVariantMap{{QStringLiteral("icon"), QLatin1String(icon)},
                       {QStringLiteral("activeIcon"), QLatin1String(icon)},
                       {QStringLiteral("label"), m_locale->t(QLatin1String(labelKey))}};
  };
  return {item("home", "tab_home"), item("search", "tab_search"), item("library_music", "tab_downloads"),
          item("settings", "tab_settings")};
}

// An empty string means there is nothing to show. Each kind of problem other than NotReadable gets
// the moved-aside text.
QString AppRoot::storeNotice() const {
  using Kind = PreferenceStore::OpenProblem::Kind;
  const PreferenceStore::OpenProblem problem = PreferenceStore::instance()->openProblem();
  if (m_storeNoticeDismissed || problem.kind == Kind::None) return QString();
  return m_locale->t(problem.kind == Kind::NotReadable ? QStringLiteral("store_not_readable")
                                                       : QStringLiteral("store_moved_aside"),
                     {{QStringLiteral("path"), QDir::toNativeSeparators(problem.file)},
                      {QStringLiteral("moved"), QDir::toNativeSeparators(problem.movedTo)},
                      {QStringLiteral("reason"), problem.reason}});
}

// Joins one to three sentences with spaces: the reason, then that the songs were kept, then the
// folder used instead. A missing folder with songsKept set and an empty fallback gives the first
// two.
QString AppRoot::songsFolderNotice() const {
  using Reason = SongsFolderStatus::Reason;
  const std::optional<SongsFolderStatus::Problem> &problem = SongsFolderStatus::instance().problem();
  if (m_songsFolderNoticeDismissed || !problem) return QString();
  const char *key = "songs_folder_missing";
  switch (problem->reason) {
    case Reason::Missing: key = "songs_folder_missing"; break;
    case Reason::NotAFolder: key = "songs_folder_not_folder"; break;
    case Reason::DanglingLink: key = "songs_folder_dangling"; break;
    case Reason::Unreadable: key = "songs_folder_unreadable"; break;
    case Reason::Emptied: key = "songs_folder_emptied"; break;
  }
  QString notice = m_locale->t(QLatin1String(key), {{QStringLiteral("path"), QDir::toNativeSeparators(problem->folder)}});
  if (problem->songsKept) notice += u' ' + m_locale->t(QStringLiteral("songs_folder_kept"));
  if (!problem->fallback.isEmpty())
    notice += u' ' + m_locale->t(QStringLiteral("songs_folder_fallback"),
                                 {{QStringLiteral("path"), QDir::toNativeSeparators(problem->fallback)}});
  return notice;
}

// std::exchange sets the flag and returns its old value, so only the first dismissal emits. The
// constructor's handler clears the flag when the folder's status changes.
void AppRoot::dismissSongsFolderNotice() {
  if (std::exchange(m_songsFolderNoticeDismissed, true)) return;
  emit songsFolderNoticeChanged();
}

// Unlike the songs folder's flag, this one is not cleared by any signal connected in the
// constructor.
void AppRoot::dismissStoreNotice() {
  if (std::exchange(m_storeNoticeDismissed, true)) return;
  emit storeNoticeChanged();
}

// Does nothing once the player exists. Without a handler no player is made, and just the three
// loads at the end are started.
void AppRoot::firstShown() {
  if (m_player) return;
  if (m_handler) {
    m_player = new PlayerService(*m_handler, this);
    m_memory = new PlaybackMemory(*m_player, nullptr, this);
    m_services.setPlayer(m_player);
    connect(m_handler, &SongAudioHandler::playerErrorChanged, this, &AppRoot::checkPlayerError);
    connect(m_handler, &SongAudioHandler::outputFailed, this, &AppRoot::showOutputFailure);
    // An error raised before the connection above sent its signal to nobody here, so it is looked
    // for once by hand. m_player must be set by now, as the check returns early without it.
    checkPlayerError();
    // The desktop's media controls follow the player from now on (none without a session bus).
    m_desktop->start(m_player, MediaControls::createForPlatform());
    m_desktop->startTray();
  }
  Guarded::run(m_profiles->load(), QStringLiteral("AppRoot -> ProfileService.load"));
  Guarded::run(m_account->load(), QStringLiteral("AppRoot -> AccountService.load"));
  Guarded::run(m_locale->load(), QStringLiteral("AppRoot -> LocaleController.load"));
}

// Needs firstShown to have made m_memory, and must not start playback again on a player already
// disposed of.
void AppRoot::restorePlayback() {
  if (m_memory && !m_playerReleased) Guarded::run(m_memory->restore(), QStringLiteral("AppRoot -> PlaybackMemory.restore"));
}

void AppRoot::queueLocalSong(const QVariant &song, bool next) {
  if (!m_player || !song.canConvert<LocalSong>()) return;
  const LocalSong local = song.value<LocalSong>();
  const QList<Song> songs{PlayerService::localToSong(local)};
  Guarded::run(next ? m_player->playNext(songs) : m_player->addToQueue(songs), QStringLiteral("song row -> queue"));
  emit messageShown(m_locale->t(next ? QStringLiteral("queued_next") : QStringLiteral("queued_last"),
                                {{QStringLiteral("name"), local.title()}}));
}

void AppRoot::goToAlbum(const QString &songId) { goToGroup(songId, true); }

void AppRoot::goToArtist(const QString &songId) { goToGroup(songId, false); }

void AppRoot::goToGroup(const QString &songId, bool album) {
  // Connected before follow(), so a change emitted during that call is not missed. The captures
  // are copies because songId's reference may be gone by then. If the groups are still not ready
  // at the signal, the repeated call simply waits again.
  if (!m_groups->isReady()) {
    // Once the groups are made (the first time a view asks for them).
    connect(m_groups, &LibraryGroups::changed, this, [this, songId, album] { goToGroup(songId, album); },
            Qt::SingleShotConnection);
    m_groups->follow();
    return;
  }
  const MusicGroups::Groups &groups = m_groups->groups();
  QVariantMap page;
  if (album) {
    const int index = m_groups->albumOf(songId);
    // A negative index means the song is in no album, and no page is requested.
    if (index < 0) return;
    const MusicGroups::Album &found = groups.albums[index];
    page = {{QStringLiteral("kind"), QStringLiteral("album")}, {QStringLiteral("name"), found.title},
            {QStringLiteral("artist"), found.artist}, {QStringLiteral("variousArtists"), found.variousArtists}};
  } else {
    const int index = m_groups->artistOf(songId);
    if (index < 0) return;
    page = {{QStringLiteral("kind"), QStringLiteral("artist")}, {QStringLiteral("name"), groups.artists[index].name}};
  }
  emit groupPageRequested(page);
}

void AppRoot::checkPlayerError() {
  if (!m_handler || !m_player) return;
  const std::optional<QString> error = m_handler->playerError();
  // Consuming the error below may bring this method back through playerErrorChanged; with no error
  // left, that call ends here.
  if (!error) return;
  const QString text = *error;
  m_player->consumePlayerError();  // clears it, so the same error is shown once
  // After the current frame: never while a frame is being built.
  QTimer::singleShot(0, this, [this, text] {
    // Translated when shown, not when queued. With this object as the timer's context, the message
    // is dropped if the object is destroyed first.
    emit playbackErrorShown(m_locale->t(QStringLiteral("playback_error"), {{QStringLiteral("error"), text}}));
  });
}

void AppRoot::setVolume(double volume) {
  if (m_player) Guarded::run(m_player->setVolume(volume), QStringLiteral("NowPlayingBar -> setVolume"));
}

void AppRoot::togglePlay() {
  if (m_player) Guarded::run(m_player->togglePlay(), QStringLiteral("NowPlayingBar -> togglePlay"));
}

void AppRoot::next() {
  if (m_player) Guarded::run(m_player->next(), QStringLiteral("NowPlayingBar -> next"));
}

void AppRoot::showOutputFailure() {
  // One message per failed attempt to open the sound device, after the current frame.
  QTimer::singleShot(0, this, [this] { emit playbackErrorShown(m_locale->t(QStringLiteral("sound_device_error"))); });
}

void AppRoot::previous() {
  if (m_player) Guarded::run(m_player->previous(), QStringLiteral("keyboard -> previous"));
}

// The target stays within the song: 3,000 ms moved by -5,000 gives 0, and 178,000 ms moved by
// 5,000 in a song of 180,000 gives 180,000. A duration of zero sets no upper limit here.
void AppRoot::seekBy(qint64 milliseconds) {
  if (!m_player || !m_player->hasCurrent()) return;
  qint64 target = std::max<qint64>(0, m_player->positionMs() + milliseconds);
  if (m_player->durationMs() > 0) target = std::min(target, m_player->durationMs());
  Guarded::run(m_player->seek(std::chrono::milliseconds(target)), QStringLiteral("keyboard -> seek"));
}

void AppRoot::changeVolumeBy(double delta) {
  if (!m_player) return;
  // Steps land on whole percents, so that 5 % up and 5 % down come back to the same value.
  const double volume = std::clamp(std::round((m_player->volume() + delta) * 100.0) / 100.0, 0.0, 1.0);
  Guarded::run(m_player->setVolume(volume), QStringLiteral("keyboard -> setVolume"));
}
