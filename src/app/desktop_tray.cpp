/*
 * Keeps the tray icon's texts and menu, the song notices and hide-on-close in step with the media
 * session, the window and two stored preferences. After start(), each change of the session's
 * state runs follow(), which refreshes the icon and decides whether a notice is due. Language and
 * window visibility changes go straight to updateIcon(), which rebuilds the tool tip and menu from
 * the current state. Menu choices come back through choose() and either act on the player or
 * window or leave as signals, since raising the window and quitting are left to the listener.
 */
#include "app/desktop_tray.h"

#include "foundation/guarded.h"
#include "services/locale_controller.h"
#include "services/media_session.h"
#include "services/player_service.h"
#include "services/preference_keys.h"
#include "services/preference_store.h"

#include <QEvent>

namespace {

// What the tool tip and the notification say about a song: "a — b", or the one that is there.
QString joined(const QString &first, const QString &second) {
  // No dash is left hanging when one side is missing: a title without an artist gives the title
  // alone, and two empty strings give an empty one.
  if (first.isEmpty()) return second;
  if (second.isEmpty()) return first;
  return first + QStringLiteral(" \u2014 ") + second;
}

}  // namespace

DesktopTray::DesktopTray(LocaleController &locale, PreferenceStore *store, QObject *parent)
    : QObject(parent), m_locale(locale), m_store(store) {
  // The icon holds texts already translated, so a language change has to set them again.
  connect(&locale, &LocaleController::changed, this, &DesktopTray::updateIcon);
  if (PreferenceStore *preferences = this->store())
    connect(preferences, &PreferenceStore::changed, this, [this](const QString &key) {
      // Both settings share one notify signal, so a change to either makes QML read both again.
      if (key == PreferenceKeys::kKeepPlayingInTray.text() || key == PreferenceKeys::kSongNotifications.text())
        emit settingsChanged();
    });
}

DesktopTray::~DesktopTray() {
  // The window may be gone already; the pointer is null then and there is no filter to take off.
  if (m_window) m_window->removeEventFilter(this);
}

// The process-wide store is looked up on each call and not kept, and callers test the result for
// null.
PreferenceStore *DesktopTray::store() const { return m_store ? m_store : PreferenceStore::instance(); }

void DesktopTray::start(PlayerService *player, MediaSession *session, std::unique_ptr<TrayIcon> icon,
                        std::unique_ptr<DesktopNotifier> notifier) {
  // A live m_player marks the tray as started. A null player changes nothing, so a later call can
  // still start it.
  if (m_player || !player) return;
  m_player = player;
  m_session = session;
  m_notifier = std::move(notifier);
  // An icon that cannot start is dropped: m_icon stays null, available() is false and updateIcon()
  // returns early, while the notices go on without it.
  if (icon && icon->start()) {
    m_icon = std::move(icon);
    connect(m_icon.get(), &TrayIcon::activated, this, &DesktopTray::toggleWindow);
    connect(m_icon.get(), &TrayIcon::menuEntryChosen, this, &DesktopTray::choose);
    connect(m_icon.get(), &TrayIcon::hostPresentChanged, this, [this](bool present) {
      // A window hidden in a tray that went away (a panel that ended) could not be brought back.
      if (!present && m_window && !m_window->isVisible()) emit raiseRequested();
      emit availableChanged();
    });
  }
  if (m_session) connect(m_session, &MediaSession::stateChanged, this, &DesktopTray::follow);
  // Takes in the present state at once, because a song that is already playing may send no further
  // change.
  follow();
}

void DesktopTray::setWindow(QWindow *window) {
  if (m_window == window) return;
  if (m_window) {
    // Detach from the old window first, or its visibility changes would go on refreshing an icon
    // that now speaks for another window.
    m_window->removeEventFilter(this);
    disconnect(m_window, nullptr, this, nullptr);
  }
  m_window = window;
  if (m_window) {
    m_window->installEventFilter(this);
    // Minimising changes the visibility too, so the menu's show or hide text follows it.
    connect(m_window, &QWindow::visibilityChanged, this, &DesktopTray::updateIcon);
  }
  updateIcon();
}

bool DesktopTray::available() const { return m_icon && m_icon->hostPresent(); }

bool DesktopTray::keepPlayingInTray() const {
  PreferenceStore *preferences = store();
  return preferences && preferences->getBool(PreferenceKeys::kKeepPlayingInTray).value_or(false);
}

void DesktopTray::setKeepPlayingInTray(bool on) {
  PreferenceStore *preferences = store();
  if (!preferences || on == keepPlayingInTray()) return;
  preferences->setBool(PreferenceKeys::kKeepPlayingInTray, on);  // the store says it changed
}

bool DesktopTray::songNotifications() const {
  PreferenceStore *preferences = store();
  // Unset counts as on, and so does having no store; keepPlayingInTray() is off in both cases.
  return !preferences || preferences->getBool(PreferenceKeys::kSongNotifications).value_or(true);
}

void DesktopTray::setSongNotifications(bool on) {
  PreferenceStore *preferences = store();
  if (!preferences || on == songNotifications()) return;
  preferences->setBool(PreferenceKeys::kSongNotifications, on);
}

bool DesktopTray::windowShown() const {
  // A minimised window still reports itself visible, so its state is tested as well; a click then
  // raises it instead of hiding it.
  return m_window && m_window->isVisible() && !(m_window->windowStates() & Qt::WindowMinimized);
}

bool DesktopTray::windowInFront() const { return windowShown() && m_window->isActive(); }

void DesktopTray::toggleWindow() {
  if (!m_window) return;
  if (windowShown())
    m_window->hide();
  else
    emit raiseRequested();
}

bool DesktopTray::eventFilter(QObject *watched, QEvent *event) {
  // The window's close (its caption button, the window manager, Alt+F4) only hides it while the
  // music is to keep playing in a tray that is there to bring it back.
  if (watched == m_window && event->type() == QEvent::Close && keepPlayingInTray() && available()) {
    // Ignoring the event refuses the close, and returning true keeps the event from reaching the
    // window itself.
    event->ignore();
    m_window->hide();
    return true;
  }
  return false;
}

void DesktopTray::choose(int entry) {
  // The player's calls return tasks. Each is handed to Guarded with a label naming the menu
  // action, and is not awaited here.
  const auto run = [](QCoro::Task<> task, const char *what) { Guarded::run(std::move(task), QLatin1String(what)); };
  switch (entry) {
    case PlayPause:
      if (m_player) run(m_player->togglePlay(), "tray -> play/pause");
      break;
    case Previous:
      if (m_player) run(m_player->previous(), "tray -> previous");
      break;
    case Next:
      if (m_player) run(m_player->next(), "tray -> next");
      break;
    case ShowHide:
      toggleWindow();
      break;
    case Quit:
      emit quitRequested();
      break;
    default:
      break;
  }
}

void DesktopTray::follow() {
  updateIcon();
  if (!m_session) return;
  const NowPlayingState &state = m_session->published();
  const bool playing = state.status == NowPlayingState::Status::Playing;
  // Only a playing song is recorded, so pausing and resuming the same one gives no second notice,
  // and a song chosen while paused is told when it starts.
  if (playing && state.trackId != m_playingTrack) {
    // A new song plays: told when the window is not in front (and notices are wanted).
    m_playingTrack = state.trackId;
    // The song counts as seen even if no notice follows, so hiding the window halfway through does
    // not bring a late one. Clearing also ends the wait for the earlier song's cover.
    m_noticeTrack.clear();
    if (m_notifier && songNotifications() && !windowInFront()) {
      m_noticeTrack = state.trackId;
      m_noticeCover = state.artFile;
      m_notifier->show({state.title, joined(state.artist, state.album), state.artFile});
    }
  } else if (!m_noticeTrack.isEmpty() && state.trackId == m_noticeTrack && state.artFile != m_noticeCover) {
    // The cover came after the notice: the same notice again, with it.
    m_noticeCover = state.artFile;
    m_notifier->show({state.title, joined(state.artist, state.album), state.artFile});
  }
}

void DesktopTray::updateIcon() {
  if (!m_icon) return;
  const NowPlayingState state = m_session ? m_session->published() : NowPlayingState();
  const bool playing = state.status == NowPlayingState::Status::Playing;
  m_icon->setToolTip(QStringLiteral("Virel Music"), state.trackId.isEmpty()
                                                        ? m_locale.t(QStringLiteral("nothing_playing"))
                                                        : joined(state.title, state.artist));
  // The menu is replaced as a whole, since its labels and enabled flags depend on the state. The
  // entry numbers are the ones choose() switches on.
  m_icon->setMenu({
      {PlayPause, m_locale.t(playing ? QStringLiteral("a11y_pause") : QStringLiteral("a11y_play")),
       state.canPlay || state.canPause},
      {Previous, m_locale.t(QStringLiteral("a11y_previous_song")), state.canGoPrevious},
      {Next, m_locale.t(QStringLiteral("a11y_next_song")), state.canGoNext},
      {ShowHide, m_locale.t(windowShown() ? QStringLiteral("tray_hide_window") : QStringLiteral("tray_show_window"))},
      {Quit, m_locale.t(QStringLiteral("tray_quit"))},
  });
}
