/*
 * Connects the player and the library import to the desktop: media controls, tray, window raising,
 * and files from the command line, another launch or a drop. Both file routes end in open(), which
 * imports the paths, reports the outcome through message and announces libraryChanged; only files
 * opened from outside are then played. start() has to come before startTray(), which needs the
 * player and hands the session on to the tray.
 */
#include "app/desktop_integration.h"

#include "foundation/guarded.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "services/locale_controller.h"
#include "services/media_session.h"
#include "services/player_service.h"

#include <QDir>
#include <QPointer>

DesktopIntegration::DesktopIntegration(DownloadService &downloads, LocaleController &locale, QObject *parent)
    : QObject(parent), m_downloads(downloads), m_locale(locale), m_openFiles(downloads),
      m_tray(new DesktopTray(locale, nullptr, this)) {
  connect(&locale, &LocaleController::changed, this, &DesktopIntegration::textsChanged);
  connect(m_tray, &DesktopTray::raiseRequested, this, &DesktopIntegration::raise);
  connect(m_tray, &DesktopTray::quitRequested, this, &DesktopIntegration::quitRequested);
}

DesktopIntegration::~DesktopIntegration() {
  // The tray follows the session, and the session the controls: they go first.
  delete m_tray;
  // The tray is also a child of this object, so left to QObject it would be deleted only after the
  // members are gone.
  m_tray = nullptr;
  delete m_session;
  m_session = nullptr;
}

// Only the first call with a player counts. The player is kept even when the controls fail to
// start, so the tray can still run, with a null session.
void DesktopIntegration::start(PlayerService *player, std::unique_ptr<MediaControls> controls) {
  if (m_player || !player) return;
  m_player = player;
  if (!controls || !controls->start()) return;
  m_controls = std::move(controls);
  m_session = new MediaSession(*player, *m_controls, Paths::join(Paths::cacheDir(), QStringLiteral("covers")));
  connect(m_session, &MediaSession::raiseRequested, this, &DesktopIntegration::raise);
  connect(m_session, &MediaSession::quitRequested, this, &DesktopIntegration::quitRequested);
}

void DesktopIntegration::startTray(std::unique_ptr<TrayIcon> icon, std::unique_ptr<DesktopNotifier> notifier) {
  if (m_player) m_tray->start(m_player, m_session, std::move(icon), std::move(notifier));
}

void DesktopIntegration::setWindow(QWindow *window) {
  m_window = window;
  m_tray->setWindow(window);
}

QString DesktopIntegration::dropHint() const { return OpenFiles::dropHint(m_locale); }

void DesktopIntegration::openFiles(const QStringList &paths) {
  if (paths.isEmpty()) return;
  // The lambda captures nothing: its parameters are copied into the coroutine, whereas captures
  // would die with the closure at the first suspension.
  auto run = [](DesktopIntegration *self, QStringList paths) -> QCoro::Task<> {
    co_await self->open(std::move(paths), true);
  };
  Guarded::run(run(this, paths), QStringLiteral("DesktopIntegration -> open files"));
}

void DesktopIntegration::follow(SingleInstance &instance) {
  connect(&instance, &SingleInstance::activated, this, &DesktopIntegration::activate);
  // Delivery starts after the connection, so that what it delivers finds a receiver.
  instance.startDelivering();
}

void DesktopIntegration::activate(const QStringList &paths) {
  raise();
  openFiles(paths);
}

bool DesktopIntegration::drop(const QList<QUrl> &urls) {
  const QStringList paths = OpenFiles::localPaths(urls);
  if (paths.isEmpty()) {
    emit message(OpenFiles::refusedDropMessage(m_locale));
    return false;
  }
  auto run = [](DesktopIntegration *self, QStringList paths) -> QCoro::Task<> {
    co_await self->open(std::move(paths), false);
  };
  Guarded::run(run(this, paths), QStringLiteral("DesktopIntegration -> drop"));
  // True means only that local paths were found; the import's own outcome arrives later through
  // message.
  return true;
}

QCoro::Task<OpenFiles::Result> DesktopIntegration::open(QStringList paths, bool play) {
  QPointer<DesktopIntegration> self(this);
  // A count rather than a flag, since imports can overlap: two drops take it to 2, and the first
  // to finish leaves 1.
  ++m_importing;
  emit importingChanged();
  auto opening = m_openFiles.open(std::move(paths));
  OpenFiles::Result result = co_await opening;
  // This object may have been destroyed during the import, so no member is touched before this
  // check.
  if (!self) co_return result;
  --m_importing;
  emit importingChanged();
  const bool onlyNotAudio = result.sorted.audio.isEmpty() && result.sorted.missing.isEmpty() &&
                            result.sorted.emptyFolders.isEmpty() && result.sorted.playlists.isEmpty();
  if (onlyNotAudio && !play)
    emit message(OpenFiles::refusedDropMessage(m_locale));  // a drop of nothing that could be added
  else if (const QString text = OpenFiles::message(result, m_locale); !text.isEmpty())
    emit message(text);
  if (result.added.isEmpty()) co_return result;
  emit libraryChanged();
  if (play && m_player) co_await m_player->playLocalSongs(result.added, 0);
  co_return result;
}

void DesktopIntegration::raise() {
  QWindow *window = m_window;
  if (!window) return;
  // Clears just the minimised bit, so a window that was also maximised comes back maximised.
  if (window->windowStates() & Qt::WindowMinimized)
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->requestActivate();
}

QStringList DesktopIntegration::commandLineFiles(const QStringList &arguments, const QString &workingDir) {
  QStringList files;
  bool optionsEnded = false;
  const QDir base(workingDir);
  // Index 0 is the program's name. From /music, "app -v a.mp3 -- -b.mp3" gives /music/a.mp3 and
  // /music/-b.mp3: -v is dropped as an option, while -b.mp3 follows "--" and counts as a file.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &argument = arguments[i];
    if (argument.isEmpty()) continue;
    if (!optionsEnded && argument == u"--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argument.startsWith(u'-')) continue;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      const QUrl url(argument);
      if (url.isLocalFile()) files.append(QDir::cleanPath(url.toLocalFile()));
      continue;
    }
    // The running program has a folder of its own: relative paths are made whole here.
    files.append(QDir::cleanPath(base.absoluteFilePath(argument)));
  }
  return files;
}
