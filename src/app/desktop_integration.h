#pragma once

#include "app/desktop_tray.h"
#include "platform/media_controls.h"
#include "services/open_files.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

class DownloadService;
class LocaleController;
class MediaSession;
class PlayerService;
class SingleInstance;

// The program's place on the desktop: the system media controls over the player service,
// files given from outside (the command line, a later start, a drop on the window) imported
// into the songs folder, and bringing the window to the front. Made and started by the root.
class DesktopIntegration : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application root")
  Q_PROPERTY(QString dropHint READ dropHint NOTIFY textsChanged)
  Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
  // The tray icon and the song notifications, with their settings.
  Q_PROPERTY(DesktopTray *tray READ tray CONSTANT)

 public:
  DesktopIntegration(DownloadService &downloads, LocaleController &locale, QObject *parent = nullptr);
  ~DesktopIntegration() override;

  // Follows `player` and starts `controls` (this platform's media controls; nullptr or one that
  // cannot start leaves the program without them, quietly). Once.
  void start(PlayerService *player, std::unique_ptr<MediaControls> controls);
  // The tray icon and the notifications over the player followed by start() (this platform's
  // adapters by default), once start() has begun the media controls.
  void startTray(std::unique_ptr<TrayIcon> icon = TrayIcon::createForPlatform(),
                 std::unique_ptr<DesktopNotifier> notifier = DesktopNotifier::createForPlatform());
  // The window that raise() brings to the front (and the tray shows and hides).
  void setWindow(QWindow *window);
  DesktopTray *tray() const { return m_tray; }

  // Later starts that `instance` hears of come to this window, with their files; requests
  // kept while the program was starting are delivered now.
  void follow(SingleInstance &instance);

  // Files from the command line or a later start: imported, then the first of them plays.
  Q_INVOKABLE void openFiles(const QStringList &paths);
  // A later start asked to be shown: the window comes to the front, then its files open.
  void activate(const QStringList &paths);
  // Something dropped on the window: audio files and folders are imported; anything else is
  // refused with a message. False when the drop holds nothing that could be added.
  Q_INVOKABLE bool drop(const QList<QUrl> &urls);
  // Brings the window to the front, un-minimised.
  Q_INVOKABLE void raise();

  // The awaitable forms (tests): import `paths`; play the first added when `play`.
  QCoro::Task<OpenFiles::Result> open(QStringList paths, bool play);

  QString dropHint() const;
  bool importing() const { return m_importing > 0; }
  MediaControls *mediaControls() const { return m_controls.get(); }
  MediaSession *mediaSession() const { return m_session; }

  // The files named on a command line (arguments after the program's name that are not
  // options), as absolute paths; "file:" addresses become their paths.
  static QStringList commandLineFiles(const QStringList &arguments, const QString &workingDir);

 signals:
  // A message for the user (a snack message).
  void message(const QString &text);
  // Songs were added to the library: the screens that list it reload.
  void libraryChanged();
  // The media controls or the tray's menu asked to end the program.
  void quitRequested();
  void textsChanged();
  void importingChanged();

 private:
  DownloadService &m_downloads;
  LocaleController &m_locale;
  OpenFiles m_openFiles;
  QPointer<PlayerService> m_player;
  std::unique_ptr<MediaControls> m_controls;
  MediaSession *m_session = nullptr;
  QPointer<QWindow> m_window;
  DesktopTray *m_tray;
  int m_importing = 0;
};
