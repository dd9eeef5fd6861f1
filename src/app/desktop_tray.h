#pragma once

#include "platform/desktop_notifier.h"
#include "platform/tray_icon.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LocaleController;
class MediaSession;
class PlayerService;
class PreferenceStore;

// The program's icon in the desktop's tray and its song notifications. The icon's tool tip
// names the song; its menu plays or pauses, goes to the next or previous song, shows or hides
// the window and quits; a click on it shows or hides the window. With "keep playing in the
// tray" on (and a tray there to show the icon), closing the window only hides it and the music
// plays on. When the song changes while the window is not in front, a notification names it
// (unless turned off). Made by the desktop integration; started with the player.
class DesktopTray : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the desktop integration")
  // A tray shows the icon: keeping the music playing in it can be chosen.
  Q_PROPERTY(bool available READ available NOTIFY availableChanged)
  Q_PROPERTY(bool keepPlayingInTray READ keepPlayingInTray WRITE setKeepPlayingInTray NOTIFY settingsChanged)
  Q_PROPERTY(bool songNotifications READ songNotifications WRITE setSongNotifications NOTIFY settingsChanged)

 public:
  // The menu's entries.
  enum Entry { PlayPause = 1, Previous, Next, ShowHide, Quit };

  // `store` nullptr = the process-wide store.
  explicit DesktopTray(LocaleController &locale, PreferenceStore *store = nullptr, QObject *parent = nullptr);
  ~DesktopTray() override;

  // Follows `player` and the media session (the song, its cover) and starts `icon` and
  // `notifier` (either may be nullptr: none on this platform). Once.
  void start(PlayerService *player, MediaSession *session, std::unique_ptr<TrayIcon> icon,
             std::unique_ptr<DesktopNotifier> notifier);
  // The window the icon shows and hides, and whose closing it watches.
  void setWindow(QWindow *window);

  bool available() const;
  bool keepPlayingInTray() const;
  void setKeepPlayingInTray(bool on);
  bool songNotifications() const;
  void setSongNotifications(bool on);

  // The icon's click: a shown window hides, a hidden or minimised one comes to the front.
  Q_INVOKABLE void toggleWindow();

  TrayIcon *icon() const { return m_icon.get(); }

 signals:
  void availableChanged();
  void settingsChanged();
  // The window is to come to the front, un-minimised.
  void raiseRequested();
  // The menu's Quit.
  void quitRequested();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  PreferenceStore *store() const;
  bool windowShown() const;
  bool windowInFront() const;
  void choose(int entry);
  void follow();
  void updateIcon();

  LocaleController &m_locale;
  PreferenceStore *m_store;
  QPointer<PlayerService> m_player;
  QPointer<MediaSession> m_session;
  std::unique_ptr<TrayIcon> m_icon;
  std::unique_ptr<DesktopNotifier> m_notifier;
  QPointer<QWindow> m_window;
  // The song last seen playing (a notice is decided once per song), and the one noticed with
  // the cover it was shown with.
  QString m_playingTrack;
  QString m_noticeTrack;
  QString m_noticeCover;
};
