#pragma once

#include "platform/media_controls.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

class MprisRootAdaptor;
class MprisPlayerAdaptor;

// The media controls of Linux desktops: the MPRIS 2 interfaces (org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player) on the session bus, under the name
// org.mpris.MediaPlayer2.virelmusic (with ".instance<pid>" added when the name is taken).
// Property reads answer from the last published state; every change but the position is
// announced with PropertiesChanged, a jump of the position with Seeked.
class MprisMediaControls : public MediaControls {
  Q_OBJECT

 public:
  static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";
  static constexpr const char *kServiceBase = "org.mpris.MediaPlayer2.virelmusic";
  // The installed desktop entry's name without ".desktop".
  static constexpr const char *kDesktopEntry = "org.virel.VirelMusic";

  explicit MprisMediaControls(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
  ~MprisMediaControls() override;

  bool start() override;
  void setState(const NowPlayingState &state) override;
  void setPosition(std::chrono::milliseconds position) override;
  void seeked(std::chrono::milliseconds position) override;

  // The bus name taken by start(); empty before or when it failed.
  const QString &serviceName() const { return m_serviceName; }

  // Read by the adaptors.
  const NowPlayingState &state() const { return m_state; }
  qint64 positionUs() const { return m_positionUs; }
  QString playbackStatus() const;
  QVariantMap metadata() const;
  // The object path naming the current song ("…/TrackList/NoTrack" when none).
  QDBusObjectPath trackPath() const { return trackPathOf(m_state.trackId); }
  static QDBusObjectPath trackPathOf(const QString &trackId);

 private:
  void announce(const QVariantMap &changed);

  QDBusConnection m_bus;
  MprisRootAdaptor *m_root;
  MprisPlayerAdaptor *m_player;
  QString m_serviceName;
  NowPlayingState m_state;
  qint64 m_positionUs = 0;
};
