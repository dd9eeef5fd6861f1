#include "screens/settings_screen.h"

#include "foundation/guarded.h"
#include "foundation/log.h"
#include "platform/file_picker.h"
#include "services/folder_opener.h"
#include "services/server_api.h"
#include "services/theme_controller.h"

#include <QPointer>
#include <QScopeGuard>

#include <cmath>

#ifndef VIREL_VERSION
// Used when the build defines no version. The value has to be a string literal, because version()
// hands it to QStringLiteral.
#define VIREL_VERSION "0.0.0"
#endif
#ifndef VIREL_COMMUNITY_INVITE_URL
#define VIREL_COMMUNITY_INVITE_URL ""
#endif

SettingsScreenController::SettingsScreenController(QObject *parent)
    : ScreenController(parent), m_folderOpener(&FolderOpener::open), m_inviteLink(inviteLink()) {
  // The profiles card follows the profile service given, whenever it is given.
  connect(this, &ScreenController::servicesChanged, this, [this] {
    // Without this, an earlier profile service would go on refreshing the card, and each
    // servicesChanged would add one more connection. That signal is also sent by setAccount and
    // setTheme, so this runs when the profile service is unchanged, too.
    if (m_profilesConnection) disconnect(m_profilesConnection);
    if (profiles())
      m_profilesConnection =
          connect(profiles(), &ProfileService::changed, this, &SettingsScreenController::profilesChanged);
    // Sent even when there is no profile service, so that the card becomes empty.
    emit profilesChanged();
  });
}

void SettingsScreenController::setAccount(AccountService *account) {
  if (m_account == account) return;
  m_account = account;
  emit servicesChanged();
}

void SettingsScreenController::setTheme(ThemeController *theme) {
  if (m_theme == theme) return;
  m_theme = theme;
  emit servicesChanged();
}

void SettingsScreenController::setAccentColor(const QColor &color) {
  if (m_theme) Guarded::run(m_theme->setAccentColor(color), QStringLiteral("SettingsScreen::setAccentColor"));
}

void SettingsScreenController::setBackgroundStyle(int style) {
  // The range is checked before the cast, so just 0, 1 and 2 reach the theme as a style.
  if (!m_theme || style < 0 || style > 2) return;
  Guarded::run(m_theme->setBackgroundStyle(static_cast<BackgroundStyle>(style)),
               QStringLiteral("SettingsScreen::setBackgroundStyle"));
}

void SettingsScreenController::setTileRadius(double radius) {
  if (m_theme) Guarded::run(m_theme->setTileRadius(radius), QStringLiteral("SettingsScreen::setTileRadius"));
}

void SettingsScreenController::setScale(double scale) {
  if (m_theme) Guarded::run(m_theme->setScale(scale), QStringLiteral("SettingsScreen::setScale"));
}

void SettingsScreenController::setShowArtwork(bool show) {
  if (m_theme) Guarded::run(m_theme->setShowArtwork(show), QStringLiteral("SettingsScreen::setShowArtwork"));
}

// Changes the text of the field alone; storing it is left to saveServer.
void SettingsScreenController::setServerAddress(const QString &text) {
  if (m_serverAddress == text) return;
  m_serverAddress = text;
  emit serverAddressChanged();
}

// exchange stores the new value and returns the old one, so setting the same value again sends no
// signal.
void SettingsScreenController::setTesting(bool value) {
  if (std::exchange(m_testing, value) != value) emit testingChanged();
}

void SettingsScreenController::setOpeningFolder(bool value) {
  if (std::exchange(m_openingFolder, value) != value) emit openingFolderChanged();
}

QVariantList SettingsScreenController::profileRows() const {
  QVariantList rows;
  if (!profiles()) return rows;
  // Without an active profile this id is empty, and the test below then marks no row, not even one
  // whose own id is empty.
  const QString activeId = activeProfileId();
  const QList<Profile> list = profiles()->profiles();
  rows.reserve(list.size());
  for (const Profile &profile : list)
    rows.append(QVariantMap{{QStringLiteral("id"), profile.id()},
                            {QStringLiteral("name"), profile.name()},
                            {QStringLiteral("active"), !activeId.isEmpty() && profile.id() == activeId}});
  return rows;
}

// True from two profiles up, so the view does not offer to delete the last one.
bool SettingsScreenController::canDeleteProfiles() const { return profiles() && profiles()->profiles().size() > 1; }

// Returns a copy, which the caller can keep across a wait while the service's list changes. No
// service and an unknown id give the same empty result.
std::optional<Profile> SettingsScreenController::profileById(const QString &id) const {
  if (!profiles()) return std::nullopt;
  for (const Profile &profile : profiles()->profiles())
    if (profile.id() == id) return profile;
  return std::nullopt;
}

QString SettingsScreenController::version() { return QStringLiteral(VIREL_VERSION); }

QString SettingsScreenController::inviteLink() { return QStringLiteral(VIREL_COMMUNITY_INVITE_URL); }

const QList<QRgb> &SettingsScreenController::accentPresets() {
  // The values are 0xAARRGGBB, all fully opaque. The list is built on the first call and then
  // kept, so the returned reference stays valid.
  static const QList<QRgb> presets{0xFF1DB954, 0xFF00E676, 0xFF1DBBEA, 0xFF33B5FF, 0xFF7C4DFF, 0xFFB388FF,
                                   0xFFFF5252, 0xFFFF7043, 0xFFFF9D00, 0xFFFFE000, 0xFFE91E8C, 0xFFF50057,
                                   0xFF00E5FF, 0xFF536DFE, 0xFFFFFFFF, 0xFFCDDC39};
  return presets;
}

QVariantList SettingsScreenController::accentPresetsForView() {
  QVariantList colors;
  // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
  for (const QRgb rgba : accentPresets()) colors.append(QColor::fromRgba(rgba));
  return colors;
}

QString SettingsScreenController::radiusLabel(double radius) {
  // Halves round away from zero: 12.4 gives "12 px" and 12.5 gives "13 px".
  return QString::number(static_cast<long long>(std::round(radius))) + QStringLiteral(" px");
}

QString SettingsScreenController::scaleLabel(double scale) {
  // Rounding is needed because 1.15 * 100 comes out just below 115 in floating point, and a bare
  // cast would show 114%.
  return QString::number(static_cast<long long>(std::round(scale * 100.0))) + QStringLiteral("%");
}

double SettingsScreenController::scaleSliderValue(double scale) {
  // NaN compares false with everything, so clamp would return it unchanged. Infinite values also
  // take the default here and not the nearest limit.
  if (!std::isfinite(scale)) return ThemeController::kDefaultScale;
  return std::clamp(scale, ThemeController::kMinScale, ThemeController::kMaxScale);
}

// Compares 8-bit channels including alpha, so colors that differ only in finer precision or in
// their color model count as equal.
bool SettingsScreenController::sameColor(const QColor &a, const QColor &b) { return a.rgba() == b.rgba(); }

bool SettingsScreenController::isLight(const QColor &color) { return Theme::relativeLuminance(color) > 0.5; }

void SettingsScreenController::start() {
  if (m_started) return;
  m_started = true;
  qCDebug(lcUi, "settings screen started");
  // The count follows the library as it changes (a sync, an import, a download, a deletion).
  if (library()) connect(library(), &Library::songsChanged, this, &SettingsScreenController::startLoad);
  Guarded::run(startup(), QStringLiteral("SettingsScreen::start"));
}

void SettingsScreenController::startLoad() { runTracked(load(), QStringLiteral("SettingsScreen::load")); }

void SettingsScreenController::startSaveServer() {
  Guarded::run(saveServer(), QStringLiteral("SettingsScreen::saveServer"));
}

void SettingsScreenController::startTestServer() {
  // testServer sets this flag before its first wait, so a second press during a test ends here.
  if (m_testing) return;
  Guarded::run(testServer(), QStringLiteral("SettingsScreen::testServer"));
}

void SettingsScreenController::startOpenFolder() {
  if (m_openingFolder) return;
  Guarded::run(openFolder(), QStringLiteral("SettingsScreen::openFolder"));
}

void SettingsScreenController::startOpenDiscord() {
  Guarded::run(openDiscord(), QStringLiteral("SettingsScreen::openDiscord"));
}

void SettingsScreenController::setSongDetailsFromTags(bool on) {
  if (on == m_songDetailsFromTags) return;
  m_songDetailsFromTags = on;
  emit libraryChanged();
  Guarded::run(storeSongDetailsFromTags(on), QStringLiteral("SettingsScreen::setSongDetailsFromTags"));
}

QCoro::Task<> SettingsScreenController::storeSongDetailsFromTags(bool on) {
  QPointer<SettingsScreenController> self(this);
  co_await settings()->setSongDetailsFromTags(on);
  if (self) emit songListsOutdated();
}

bool SettingsScreenController::canChooseMusicFolder() const {
  return downloads() && downloads()->picker() && downloads()->picker()->canChooseFolder();
}

void SettingsScreenController::startChooseMusicFolder() {
  if (m_choosingFolder || !canChooseMusicFolder()) return;
  Guarded::run(chooseMusicFolder(), QStringLiteral("SettingsScreen::chooseMusicFolder"));
}

void SettingsScreenController::startUseDefaultMusicFolder() {
  Guarded::run(useDefaultMusicFolder(), QStringLiteral("SettingsScreen::useDefaultMusicFolder"));
}

QCoro::Task<> SettingsScreenController::chooseMusicFolder() {
  QPointer<SettingsScreenController> self(this);
  m_choosingFolder = true;
  auto done = qScopeGuard([self] {
    if (self) self->m_choosingFolder = false;
  });
  const QString folder =
      co_await downloads()->picker()->chooseFolder(text(QStringLiteral("music_folder_pick")), m_songsFolderPath.value_or(QString()));
  if (!self || folder.trimmed().isEmpty()) co_return;
  co_await settings()->setMusicDirectory(folder);
  if (!self) co_return;
  emit message(text(QStringLiteral("music_folder_set"), {{QStringLiteral("path"), folder}}));
  emit songListsOutdated();
  co_await load();
}

QCoro::Task<> SettingsScreenController::useDefaultMusicFolder() {
  QPointer<SettingsScreenController> self(this);
  co_await settings()->clearMusicDirectory();
  if (!self) co_return;
  emit songListsOutdated();
  co_await load();
}

void SettingsScreenController::chooseLanguage(bool english) {
  // Choosing the language already in use stores nothing.
  if (!locale() || locale()->isEnglish() == english) return;
  Guarded::run(locale()->setLanguage(english), QStringLiteral("SettingsScreen::setLanguage"));
}

void SettingsScreenController::switchProfile(const QString &id) {
  Guarded::run(switchTo(id), QStringLiteral("SettingsScreen::switchProfile"));
}

void SettingsScreenController::createProfile(const QString &name) {
  Guarded::run(create(name), QStringLiteral("SettingsScreen::createProfile"));
}

void SettingsScreenController::deleteProfile(const QString &id) {
  Guarded::run(remove(id), QStringLiteral("SettingsScreen::deleteProfile"));
}

QCoro::Task<> SettingsScreenController::startup() {
  QPointer<SettingsScreenController> self(this);
  // The root has started the profile service's one load; the tiles read again whenever the
  // profiles change (that load ending, a switch elsewhere). A second, overlapping load of the
  // profile list here would race the first one's repairs of a damaged store.
  if (profiles())
    connect(profiles(), &ProfileService::changed, this, &SettingsScreenController::startLoad, Qt::UniqueConnection);
  // The address is read here and not in load, so a reload after a profile change does not
  // overwrite text being edited.
  QCoro::Task<QString> address = settings()->getServerAddress();
  const QString stored = co_await address;
  if (!self) co_return;
  setServerAddress(stored);
  QCoro::Task<> loaded = load();
  co_await loaded;
}

QCoro::Task<> SettingsScreenController::load() {
  QPointer<SettingsScreenController> self(this);
  QCoro::Task<QString> folder = downloads()->songsDir();
  const QString path = co_await folder;
  if (!self) co_return;
  // Counted as the song lists show them: the songs of the songs folder.
  QPointer<Library> shared = library();
  if (shared) {
    // The count as the library holds it now: it follows the library's changes after.
    QCoro::Task<> read = shared->ensureRead();
    co_await read;
  }
  if (!self) co_return;
  const int count = shared ? shared->songCount() : 0;
  QCoro::Task<bool> detailsRead = settings()->getSongDetailsFromTags();
  const bool details = co_await detailsRead;
  if (!self) co_return;
  QCoro::Task<std::optional<QString>> chosenRead = settings()->getMusicDirectory();
  const bool chosen = (co_await chosenRead).has_value();
  if (!self) co_return;
  m_songDetailsFromTags = details;
  m_musicFolderChosen = chosen;
  m_songsFolderPath = path;
  m_localSongCount = count;
  emit libraryChanged();
}

QCoro::Task<> SettingsScreenController::saveServer() {
  QPointer<SettingsScreenController> self(this);
  // Taken before the wait, so typing during the save does not alter what is stored. The field
  // itself keeps its spaces.
  const QString trimmed = m_serverAddress.trimmed();
  // A blank field leaves the stored address as it is and shows no message.
  if (trimmed.isEmpty()) co_return;
  QCoro::Task<> stored = settings()->setServerAddress(trimmed);
  co_await stored;
  if (self) emit message(text(QStringLiteral("server_saved")));
}

QCoro::Task<> SettingsScreenController::testServer() {
  QPointer<SettingsScreenController> self(this);
  setTesting(true);
  const ServerApi api;
  // Tests the text in the field, whether or not it has been saved. The api object lives in the
  // coroutine for the whole wait.
  QCoro::Task<bool> test = api.testConnection(m_serverAddress.trimmed());
  const bool ok = co_await test;
  if (!self) co_return;
  setTesting(false);
  emit message(text(ok ? QStringLiteral("server_test_ok") : QStringLiteral("server_test_fail")));
}

QCoro::Task<> SettingsScreenController::openFolder() {
  QPointer<SettingsScreenController> self(this);
  // There is no path until a load has finished. The flag is tested here as well, for calls that do
  // not come through startOpenFolder.
  if (!m_songsFolderPath || m_openingFolder) co_return;
  // A copy, since a load may replace the member during the wait and the failure message has to
  // name the folder that was tried.
  const QString path = *m_songsFolderPath;
  setOpeningFolder(true);
  QCoro::Task<bool> opening = m_folderOpener(path);
  const bool ok = co_await opening;
  if (!self) co_return;
  setOpeningFolder(false);
  emit message(ok ? text(QStringLiteral("folder_opened"))
                  : text(QStringLiteral("folder_open_failed"), {{QStringLiteral("path"), path}}));
}

QCoro::Task<> SettingsScreenController::openDiscord() {
  // Nothing here waits: the link is handed over at once.
  UrlOpener &opener = m_urlOpener ? *m_urlOpener : DesktopUrlOpener::instance();
  bool opened = false;
  try {
    // Strict parsing makes a malformed link an invalid QUrl instead of repairing it. If canOpen
    // says no, open is not called.
    const QUrl url(m_inviteLink, QUrl::StrictMode);
    opened = opener.canOpen(url) && opener.open(url);
  } catch (...) {
    opened = false;
  }
  // A refusal and an exception end in the same message; success shows none.
  if (!opened) emit message(text(QStringLiteral("link_open_failed")));
  // With no wait in the body, this statement is what makes the function a coroutine that can
  // return a Task.
  co_return;
}

QCoro::Task<> SettingsScreenController::switchTo(QString id) {
  QPointer<SettingsScreenController> self(this);
  const std::optional<Profile> profile = profileById(id);
  // profileById also finds nothing when there is no profile service, so past this line profiles()
  // can be used.
  if (!profile) co_return;
  QCoro::Task<> switching = profiles()->setActive(*profile);
  co_await switching;
  if (!self) co_return;
  // Reads the count after the switch has finished, so it is not taken while the earlier profile is
  // still active.
  QCoro::Task<> reloaded = load();
  co_await reloaded;
}

QCoro::Task<> SettingsScreenController::create(QString name) {
  QPointer<SettingsScreenController> self(this);
  if (!profiles()) co_return;
  QCoro::Task<Profile> creating = profiles()->create(name);
  // The created profile is not used: the view reads the rows from the service, and nothing here
  // makes the new one active.
  co_await creating;
  if (!self) co_return;
  QCoro::Task<> reloaded = load();
  co_await reloaded;
}

QCoro::Task<> SettingsScreenController::remove(QString id) {
  QPointer<SettingsScreenController> self(this);
  // Looked up again by id, because the view's rows are snapshots and the profile may be gone by
  // now.
  const std::optional<Profile> profile = profileById(id);
  if (!profile) co_return;
  QCoro::Task<> deleting = profiles()->deleteProfile(*profile);
  co_await deleting;
  if (!self) co_return;
  QCoro::Task<> reloaded = load();
  co_await reloaded;
}
