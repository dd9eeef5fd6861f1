#pragma once

#include "models/local_song.h"
#include "models/song.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class SongAudioHandler;

// The face of playback for the screens: turns local songs or server songs plus a chosen song
// into a queue for the audio handler, mirrors the player's state (current song, playing flag,
// position, duration, volume) and tells its listeners (`changed`) after every change but the
// position's. The position moves all the time: position() is the player's own, always current,
// while `positionChanged` comes once per whole second it passes (or a jump) for the services
// that follow it, and `shownPositionChanged` likewise but only while the window is shown, for
// the views (a hidden or minimised window has nothing to redraw; it catches up when shown).
class PlayerService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
  Q_PROPERTY(Song current READ currentOrEmpty NOTIFY changed)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
  // Milliseconds, as the views' numbers (QML reads an integer of 64 bits as one anyway).
  Q_PROPERTY(double position READ positionForViews NOTIFY shownPositionChanged)
  Q_PROPERTY(double duration READ durationForViews NOTIFY changed)
  Q_PROPERTY(double volume READ volume NOTIFY changed)
  Q_PROPERTY(QString repeatMode READ repeatMode WRITE setRepeatModeName NOTIFY changed)
  Q_PROPERTY(bool shuffle READ shuffle WRITE setShuffleOn NOTIFY changed)
  Q_PROPERTY(QString volumeLevelling READ volumeLevelling WRITE setVolumeLevellingName NOTIFY changed)

 public:
  // Follows `handler` (and its player) for the service's whole life; does not own it.
  explicit PlayerService(SongAudioHandler &handler, QObject *parent = nullptr);

  SongAudioHandler &handler() const { return m_handler; }

  const std::optional<Song> &current() const { return m_current; }
  bool hasCurrent() const { return m_current.has_value(); }
  Song currentOrEmpty() const { return m_current.value_or(Song()); }
  bool isPlaying() const { return m_isPlaying; }
  std::chrono::milliseconds position() const;
  // The engine's length of the current song; until the engine knows it, a local song's own
  // length (read from its tags), else 0. A server song's announced length is not taken: the
  // engine's word decides how far along a stream is.
  std::chrono::milliseconds duration() const {
    if (m_duration > std::chrono::milliseconds{0} || !m_current || !isLocal(*m_current)) return m_duration;
    return std::chrono::milliseconds{std::max<qint64>(0, m_current->duration())};
  }
  qint64 positionMs() const { return position().count(); }
  qint64 durationMs() const { return duration().count(); }
  double positionForViews() const { return double(positionMs()); }
  double durationForViews() const { return double(durationMs()); }
  double volume() const { return m_volume; }
  // Whether the window that shows the position is shown (not hidden, not minimised).
  bool viewsShown() const { return m_viewsShown; }
  void setViewsShown(bool shown);
  // The list last handed to the handler, as built here.
  const QList<Song> &queue() const { return m_queue; }
  // The songs in play order and the position of the one in play (the handler's queue).
  const QList<Song> &upNext() const;
  int upNextIndex() const;

  // "all", "one" or "off".
  QString repeatMode() const;
  bool shuffle() const;
  QCoro::Task<> setRepeatMode(QString mode);
  QCoro::Task<> setShuffle(bool on);
  void setRepeatModeName(const QString &mode);
  void setShuffleOn(bool on);
  // "off", "track" or "album".
  QString volumeLevelling() const;
  QCoro::Task<> setVolumeLevelling(QString mode);
  void setVolumeLevellingName(const QString &mode);

  // Puts back a remembered queue, waiting (not playing) at `position` of the song at `index`.
  QCoro::Task<> restore(QList<Song> songs, int index, std::chrono::milliseconds position, QList<int> unshuffled);

  // Queue editing; the song in play plays on.
  QCoro::Task<> playNext(QList<Song> songs);
  QCoro::Task<> addToQueue(QList<Song> songs);
  QCoro::Task<> playQueued(int position);
  QCoro::Task<> removeQueued(int position);
  QCoro::Task<> moveQueued(int from, int to);

  // Plays `locals` from `index`; a missing chosen file starts at the next playable one.
  QCoro::Task<> playLocalSongs(QList<LocalSong> locals, int index);
  // Plays `song` within `queue` (the playable songs of it, with `song` put in front when absent).
  QCoro::Task<> playSong(Song song, QList<Song> queue);
  QCoro::Task<> togglePlay();
  QCoro::Task<> next();
  QCoro::Task<> previous();
  QCoro::Task<> seek(std::chrono::milliseconds position);
  QCoro::Task<> setVolume(double volume);
  // Clears the handler's error text once the alerter has shown it.
  void consumePlayerError();
  // Releases the handler's player; the service must not be used afterwards.
  QCoro::Task<> dispose();

  // The song form of a local song (Song::fromLocal).
  static Song localToSong(const LocalSong &local);
  // Local unless the stream address begins with "http://" or "https://".
  static bool isLocal(const Song &song);

 signals:
  void changed();
  // The position passed into another whole second, or jumped (a seek, another song).
  void positionChanged();
  // positionChanged while the window is shown, and once when it is shown again.
  void shownPositionChanged();
  // The songs of the queue or their order changed.
  void queueChanged();

 private:
  static bool fileExists(const QString &path);
  void onMediaItem();
  void onPosition(std::chrono::milliseconds position);
  // Songs added to the handler's queue become known for the current-song lookup.
  void remember(const QList<Song> &songs);
  // Right after the song in play (`next`) or at the end of the queue.
  QCoro::Task<> enqueue(QList<Song> songs, bool next);

  SongAudioHandler &m_handler;
  std::optional<Song> m_current;
  QList<Song> m_queue;
  quint64 m_plays = 0;  // counts the queues asked for: one overtaken meanwhile ends quietly
  bool m_isPlaying = false;
  std::chrono::milliseconds m_position{0};  // the player's last report
  QElapsedTimer m_sinceReport;
  // A report this far behind where playing on would have come is a jump back.
  static constexpr std::chrono::milliseconds kJumpBack{300};
  std::chrono::milliseconds m_announcedPosition{-1};  // the position positionChanged last told
  bool m_viewsShown = true;
  std::chrono::milliseconds m_duration{0};
  double m_volume = 1.0;
};
