/*
 * Holds the last published player state and offers it on D-Bus under an MPRIS name. After start()
 * has exported the object and taken a name, setState() compares old and new state and sends one
 * PropertiesChanged signal with just the properties that differ. A state set earlier is kept for
 * later reads but not announced. An empty m_serviceName stands for "not started" throughout.
 */
#include "platform/linux/mpris_media_controls.h"

#include "platform/linux/mpris_adaptors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

MprisMediaControls::MprisMediaControls(QDBusConnection bus, QObject *parent)
    : MediaControls(parent), m_bus(std::move(bus)), m_root(new MprisRootAdaptor(this)),
      m_player(new MprisPlayerAdaptor(this)) {}

MprisMediaControls::~MprisMediaControls() {
  if (m_serviceName.isEmpty()) return;
  m_bus.unregisterService(m_serviceName);
  m_bus.unregisterObject(QLatin1String(kObjectPath));
}

bool MprisMediaControls::start() {
  if (!m_serviceName.isEmpty()) return true;
  // No session bus (a bare console, a service account): the program runs on without.
  if (!m_bus.isConnected()) return false;
  // The object is exported before the name is taken, so a client that sees the name appear can
  // already read the properties.
  if (!m_bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)) return false;
  QString name = QLatin1String(kServiceBase);
  if (!m_bus.registerService(name)) {
    // Another player of ours holds the plain name: the instance form is the agreed fallback.
    name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!m_bus.registerService(name)) {
      // Undone so that a later start() finds the path free and can try again.
      m_bus.unregisterObject(QLatin1String(kObjectPath));
      return false;
    }
  }
  m_serviceName = name;
  return true;
}

// The same id gives the same path each time, which SetPosition() relies on when it compares paths.
// Any id that is not empty becomes "t" and 40 hex digits.
QDBusObjectPath MprisMediaControls::trackPathOf(const QString &trackId) {
  if (trackId.isEmpty()) return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  // Song ids may hold any character; an object path only letters, digits and '_'.
  const QByteArray digest = QCryptographicHash::hash(trackId.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDBusObjectPath(QStringLiteral("/org/virel/VirelMusic/track/t") + QString::fromLatin1(digest));
}

QString MprisMediaControls::playbackStatus() const {
  switch (m_state.status) {
    case NowPlayingState::Status::Playing:
      return QStringLiteral("Playing");
    case NowPlayingState::Status::Paused:
      return QStringLiteral("Paused");
    // Leaves the switch, so that the return below also covers a value outside the enum.
    case NowPlayingState::Status::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

// Without a song the map holds just the NoTrack path. With one, the title is present even if
// empty, while an unknown length and an empty artist, album or picture are left out.
QVariantMap MprisMediaControls::metadata() const {
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath()));
  if (m_state.trackId.isEmpty()) return map;
  // MPRIS counts in microseconds: 215000 ms becomes 215000000.
  if (m_state.length) map.insert(QStringLiteral("mpris:length"), qlonglong(m_state.length->count()) * 1000);
  map.insert(QStringLiteral("xesam:title"), m_state.title);
  if (!m_state.artist.isEmpty()) map.insert(QStringLiteral("xesam:artist"), QStringList{m_state.artist});
  if (!m_state.album.isEmpty()) map.insert(QStringLiteral("xesam:album"), m_state.album);
  if (!m_state.artFile.isEmpty())
    map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_state.artFile).toString(QUrl::FullyEncoded));
  return map;
}

void MprisMediaControls::setState(const NowPlayingState &state) {
  if (state == m_state) return;
  // m_state must hold the new state before the map is built, because playbackStatus() and
  // metadata() read it and not the argument.
  const NowPlayingState old = std::exchange(m_state, state);
  QVariantMap changed;
  if (old.status != state.status) changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
  // Metadata is one property, so a change in any of these fields sends the whole map again.
  if (old.trackId != state.trackId || old.title != state.title || old.artist != state.artist ||
      old.album != state.album || old.length != state.length || old.artFile != state.artFile)
    changed.insert(QStringLiteral("Metadata"), metadata());
  if (old.volume != state.volume) changed.insert(QStringLiteral("Volume"), state.volume);
  if (old.canGoNext != state.canGoNext) changed.insert(QStringLiteral("CanGoNext"), state.canGoNext);
  if (old.canGoPrevious != state.canGoPrevious) changed.insert(QStringLiteral("CanGoPrevious"), state.canGoPrevious);
  if (old.canPlay != state.canPlay) changed.insert(QStringLiteral("CanPlay"), state.canPlay);
  if (old.canPause != state.canPause) changed.insert(QStringLiteral("CanPause"), state.canPause);
  if (old.canSeek != state.canSeek) changed.insert(QStringLiteral("CanSeek"), state.canSeek);
  if (old.loopStatus != state.loopStatus) changed.insert(QStringLiteral("LoopStatus"), state.loopStatus);
  if (old.shuffle != state.shuffle) changed.insert(QStringLiteral("Shuffle"), state.shuffle);
  announce(changed);
}

// Sends no signal: MPRIS clients work out the running position themselves and need to hear only of
// jumps.
void MprisMediaControls::setPosition(std::chrono::milliseconds position) { m_positionUs = position.count() * 1000; }

// The position is stored even before start(), and before the signal, so a client that reads
// Position on hearing Seeked gets the new value.
void MprisMediaControls::seeked(std::chrono::milliseconds position) {
  setPosition(position);
  if (!m_serviceName.isEmpty()) emit m_player->Seeked(m_positionUs);
}

void MprisMediaControls::announce(const QVariantMap &changed) {
  if (changed.isEmpty() || m_serviceName.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath),
                                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // The empty list at the end would name properties that changed without their value being sent;
  // here every change carries its value.
  signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
  m_bus.send(signal);
}
