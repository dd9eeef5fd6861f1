/*
 * Sits between the player and the system media controls. Player signals lead to publish(), which
 * builds a complete state from the player's current values and hands it over, while requests from
 * the controls become player calls run through Guarded. followPosition() separately tells seeks
 * from normal playback. Covers arrive late: publish() starts loadCover(), which reads and writes
 * the picture without blocking and then publishes again with the file's path.
 */
#include "services/media_session.h"

#include "foundation/workers.h"
#include "foundation/guarded.h"
#include "services/cover_art.h"
#include "services/player_service.h"
#include "services/song_audio_handler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSaveFile>
#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace std::chrono;

namespace {

// A jump of the position by more than this from where playing on would have taken it is a seek.
constexpr milliseconds kJumpTolerance{1500};

// Writes the cover's bytes to `dir` under a name made from their digest (once; a later song
// with the same cover finds the file) and removes all but the newest `kept` covers. The
// file's path, or empty when it cannot be written. Blocking: runs on a worker.
QString writeCover(const QString &dir, const QByteArray &bytes, int kept) {
  if (!QDir().mkpath(dir)) return {};
  const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
  // The type is judged from the bytes; whatever is not PNG is named "jpg".
  const QString extension = type == u"image/png" ? QStringLiteral("png") : QStringLiteral("jpg");
  const QString name = QStringLiteral("cover-") +
                       QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(20)) +
                       u'.' + extension;
  const QString path = QDir(dir).filePath(name);
  if (!QFileInfo::exists(path)) {
    // The finished file is renamed into place, so a half-written cover never stands under the
    // final name, where the exists() check would accept it for good.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return {};
  }
  {
    // The newest use counts when older covers are pruned.
    QFile touched(path);
    // Append opens the file without emptying it; setFileTime() needs it open.
    if (touched.open(QIODevice::Append)) touched.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
  }
  const QFileInfoList covers =
      QDir(dir).entryInfoList({QStringLiteral("cover-*")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
  // QDir::Time lists the newest first, so with 8 kept and 10 found, indexes 8 and 9 are removed.
  // The cover just asked for is spared even if file times place it that late.
  for (qsizetype i = kept; i < covers.size(); ++i)
    if (covers[i].absoluteFilePath() != QFileInfo(path).absoluteFilePath()) QFile::remove(covers[i].absoluteFilePath());
  return path;
}

// The media controls' loop status of a repeat mode and back.
QString loopStatusOfRepeat(const QString &mode) {
  if (mode == u"one") return QStringLiteral("Track");
  if (mode == u"off") return QStringLiteral("None");
  // "all" and any mode not named above end here, and repeatOfLoopStatus() turns "Playlist" back
  // into "all".
  return QStringLiteral("Playlist");
}

QString repeatOfLoopStatus(const QString &status) {
  if (status == u"Track") return QStringLiteral("one");
  if (status == u"None") return QStringLiteral("off");
  return QStringLiteral("all");
}

}  // namespace

MediaSession::MediaSession(PlayerService &player, MediaControls &controls, QString coverDir, QObject *parent)
    : QObject(parent), m_player(player), m_controls(controls), m_coverDir(std::move(coverDir)) {
  connect(&player, &PlayerService::changed, this, &MediaSession::publish);
  // The signal is handled without a full publish(), so the track is the one last handed to the
  // controls.
  connect(&player, &PlayerService::positionChanged, this, [this] { followPosition(m_published.trackId); });
  connect(&player.handler(), &SongAudioHandler::queueChanged, this, &MediaSession::publish);

  const auto run = [](QCoro::Task<> task, const char *what) { Guarded::run(std::move(task), QLatin1String(what)); };
  connect(&controls, &MediaControls::playRequested, this, [this, run] {
    m_stopped = false;
    // The player is driven by a toggle, so the check keeps a Play request during playback from
    // pausing it; the Pause handler mirrors it.
    if (!m_player.isPlaying()) run(m_player.togglePlay(), "MediaControls -> Play");
  });
  connect(&controls, &MediaControls::pauseRequested, this, [this, run] {
    if (m_player.isPlaying()) run(m_player.togglePlay(), "MediaControls -> Pause");
  });
  connect(&controls, &MediaControls::playPauseRequested, this, [this, run] {
    m_stopped = false;
    run(m_player.togglePlay(), "MediaControls -> PlayPause");
  });
  connect(&controls, &MediaControls::stopRequested, this, &MediaSession::onStop);
  connect(&controls, &MediaControls::nextRequested, this, [this, run] { run(m_player.next(), "MediaControls -> Next"); });
  connect(&controls, &MediaControls::previousRequested, this,
          [this, run] { run(m_player.previous(), "MediaControls -> Previous"); });
  connect(&controls, &MediaControls::seekRequested, this, &MediaSession::onSeek);
  connect(&controls, &MediaControls::setPositionRequested, this, &MediaSession::onSetPosition);
  connect(&controls, &MediaControls::volumeRequested, this,
          [this, run](double volume) { run(m_player.setVolume(volume), "MediaControls -> Volume"); });
  connect(&controls, &MediaControls::loopStatusRequested, this, [this, run](const QString &status) {
    run(m_player.setRepeatMode(repeatOfLoopStatus(status)), "MediaControls -> LoopStatus");
  });
  connect(&controls, &MediaControls::shuffleRequested, this,
          [this, run](bool on) { run(m_player.setShuffle(on), "MediaControls -> Shuffle"); });
  connect(&controls, &MediaControls::raiseRequested, this, &MediaSession::raiseRequested);
  connect(&controls, &MediaControls::quitRequested, this, &MediaSession::quitRequested);
  // Gives the controls a first state without waiting for the player to signal.
  publish();
}

void MediaSession::publish() {
  NowPlayingState state;
  // The change from not playing to playing clears the flag, not playing as such: onStop() sets it
  // while the player may still report playing, and a publish() in between must not undo that.
  const bool playing = m_player.isPlaying();
  // Stopped lasts until playing starts again, from here or from the window.
  if (playing && !m_wasPlaying) m_stopped = false;
  m_wasPlaying = playing;
  const bool hasQueue = !m_player.handler().queue().isEmpty();
  if (const auto &song = m_player.current()) {
    state.status = playing ? NowPlayingState::Status::Playing
                           : (m_stopped ? NowPlayingState::Status::Stopped : NowPlayingState::Status::Paused);
    state.trackId = song->id();
    state.title = song->title();
    state.artist = song->artist();
    state.album = song->album();
    if (m_player.duration() > milliseconds{0})
      state.length = m_player.duration();
    else if (song->duration() > 0)
      state.length = milliseconds{song->duration()};
    state.canPlay = state.canPause = hasQueue;
    state.canSeek = hasQueue && state.length.has_value();

    // The id is noted and the old file dropped before loading starts. Later calls for the same
    // song therefore start no second load, and the previous song's cover is not shown with this
    // one.
    if (m_coverTrack != song->id()) {
      m_coverTrack = song->id();
      m_coverFile.clear();
      if (!song->isRemote()) Guarded::run(loadCover(song->id(), song->streamUrl()), QStringLiteral("MediaSession -> cover"));
    }
    state.artFile = m_coverFile;
  }
  state.volume = m_player.volume();
  state.loopStatus = loopStatusOfRepeat(m_player.repeatMode());
  state.shuffle = m_player.shuffle();
  state.canGoNext = state.canGoPrevious = hasQueue;

  // Takes the id from the new state, because m_published still describes the previous one here.
  followPosition(state.trackId);
  m_controls.setState(state);
  m_published = state;
  emit stateChanged();
}

void MediaSession::followPosition(const QString &trackId) {
  const milliseconds position = m_player.position();
  m_controls.setPosition(position);
  if (trackId.isEmpty()) return;
  // The first report for a track has nothing to be compared with; it only sets the starting point
  // below.
  const bool sameTrack = trackId == m_positionTrack;
  if (sameTrack && position != m_lastPosition) {
    // Where playing on from the last report would be now; paused, the position stays.
    const milliseconds elapsed{m_sinceLastPosition.isValid() ? m_sinceLastPosition.elapsed() : 0};
    const milliseconds expected = m_lastPosition + (m_player.isPlaying() ? elapsed : milliseconds{0});
    // With 10000 ms last seen and 250 ms of playing since, 10250 is expected: 12000 is a jump and
    // 11500 is not. Backwards, the last position is the measure, so playback that merely lags
    // behind the clock is no seek, while a fall to 8400 is.
    const bool jumped = position > expected + kJumpTolerance || position + kJumpTolerance < m_lastPosition;
    // A song that ends and starts again (a queue of one) is not a seek.
    const bool wrapped = position < kJumpTolerance && m_player.duration() > milliseconds{0} &&
                         m_lastPosition + 2 * kJumpTolerance >= m_player.duration();
    // For a song of 200000 ms, going from 197500 to 300 counts as starting again, since 197500 +
    // 3000 reaches the end; going from 100000 to 300 is announced as a seek.
    if (jumped && !wrapped) m_controls.seeked(position);
  }
  // A repeated position leaves the timer running, so elapsed time counts from the last report that
  // moved.
  if (!sameTrack || position != m_lastPosition) {
    m_positionTrack = trackId;
    m_lastPosition = position;
    m_sinceLastPosition.start();
  }
}

void MediaSession::onStop() {
  if (!m_player.hasCurrent()) return;
  // Set before the toggle, so that a publish() triggered by it already shows Stopped instead of
  // Paused. The publish() at the end also covers a stop while paused, when nothing is toggled.
  m_stopped = true;
  if (m_player.isPlaying()) Guarded::run(m_player.togglePlay(), QStringLiteral("MediaControls -> Stop"));
  Guarded::run(m_player.seek(milliseconds{0}), QStringLiteral("MediaControls -> Stop"));
  publish();
}

void MediaSession::onSeek(qint64 offsetMs) {
  if (!m_player.hasCurrent()) return;
  // From 5000 ms, an offset of -10000 is held at 0. From 195000 in a song of 200000, +10000 gives
  // 205000 and moves to the next song; with no known length, the target goes to seek() unchecked.
  const milliseconds target = std::max(milliseconds{0}, m_player.position() + milliseconds{offsetMs});
  const auto &length = m_published.length;
  // Past the end of the song: on to the next one.
  if (length && target > *length) {
    Guarded::run(m_player.next(), QStringLiteral("MediaControls -> Seek"));
    return;
  }
  Guarded::run(m_player.seek(target), QStringLiteral("MediaControls -> Seek"));
}

void MediaSession::onSetPosition(const QString &trackId, qint64 positionMs) {
  // The id must match because a request can arrive after the song has changed, and its position
  // would then apply to the wrong one.
  if (!m_player.hasCurrent() || m_player.current()->id() != trackId || positionMs < 0) return;
  Guarded::run(m_player.seek(milliseconds{positionMs}), QStringLiteral("MediaControls -> SetPosition"));
}

// The parameters are taken by value, since the coroutine goes on after the caller's strings may be
// gone.
QCoro::Task<> MediaSession::loadCover(QString trackId, QString path) {
  QPointer<MediaSession> self(this);
  auto reading = CoverArt::instance().loadBytes(path);
  const std::optional<QByteArray> bytes = co_await reading;
  // The session may have been destroyed during the wait, so `self` is tested before any member is
  // touched. The track is compared again after both waits, so a slow load cannot put its cover on
  // a later song.
  if (!self || !bytes || bytes->isEmpty() || m_coverTrack != trackId) co_return;
  auto writing = Workers::run(writeCover, m_coverDir, *bytes, int(kCoversKept));
  const QString file = co_await writing;
  if (!self || file.isEmpty() || m_coverTrack != trackId) co_return;
  m_coverFile = file;
  // This second publish() finds m_coverTrack unchanged for the same song, so it passes on the file
  // without loading again.
  publish();
}
