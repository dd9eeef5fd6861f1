/*
 * Stands between the screens and the audio handler: commands go down to the handler as coroutines,
 * and their effects come back as signals, wired in the constructor, that update the mirrored
 * members and announce them. Methods that start or extend a queue fill m_queue before handing the
 * songs over, because onMediaItem() finds the current song by looking the handler's id up there.
 * Coroutines that use members after a co_await hold a QPointer, since the service may be destroyed
 * while they wait.
 */
#include "services/player_service.h"

#include "foundation/workers.h"

#include "foundation/guarded.h"
#include "services/song_audio_handler.h"

#include <QFileInfo>
#include <QPointer>

using namespace std::chrono;

PlayerService::PlayerService(SongAudioHandler &handler, QObject *parent) : QObject(parent), m_handler(handler) {
  AudioPlayer &player = handler.player();
  connect(&player, &AudioPlayer::playingChanged, this, [this](bool playing) {
    m_isPlaying = playing;
    m_sinceReport.start();  // the position is expected to move on only while playing
    emit changed();
  });
  connect(&player, &AudioPlayer::positionChanged, this, &PlayerService::onPosition);
  connect(&player, &AudioPlayer::durationChanged, this, [this](std::optional<milliseconds> duration) {
    // An unknown length is kept as 0, which makes duration() fall back to a local song's own
    // length.
    m_duration = duration.value_or(milliseconds{0});
    emit changed();
  });
  connect(&player, &AudioPlayer::volumeChanged, this, [this](double volume) {
    m_volume = volume;
    emit changed();
  });
  connect(&handler, &SongAudioHandler::mediaItemChanged, this, &PlayerService::onMediaItem);
  connect(&handler, &SongAudioHandler::modesChanged, this, &PlayerService::changed);
  connect(&handler, &SongAudioHandler::queueChanged, this, &PlayerService::queueChanged);
}

milliseconds PlayerService::position() const { return m_handler.player().position(); }

// Decides for each report whether it is news. With the last report at 10800 ms and 500 ms gone by
// while playing, 11300 is expected; a report of 10850 lies more than kJumpBack behind that, so it
// is told as a jump although the second is still 10.
void PlayerService::onPosition(milliseconds position) {
  const milliseconds previous = m_position;
  // Where playing on from the last report would have come by now.
  const milliseconds expected =
      previous + (m_isPlaying && m_sinceReport.isValid() ? milliseconds{m_sinceReport.elapsed()} : milliseconds{0});
  m_position = position;
  // Position and timer are renewed on silent reports too, as the next expectation is measured from
  // the last report and not from the last announcement.
  m_sinceReport.start();
  // Playing on, the position is told once per whole second; a jump (a seek back, or ahead by a
  // second or more) at once.
  const milliseconds last = m_announcedPosition;
  // The test for a negative value matters at the start: -1 ms truncates to second 0, so without it
  // a first report within second 0 would pass for one already told.
  const bool sameSecond = last.count() >= 0 && duration_cast<seconds>(position) == duration_cast<seconds>(last);
  const bool playingOn = position >= previous && position + kJumpBack >= expected && position - expected < 1s;
  if (sameSecond && playingOn) return;
  m_announcedPosition = position;
  emit positionChanged();
  if (m_viewsShown) emit shownPositionChanged();
}

void PlayerService::setViewsShown(bool shown) {
  // Setting the same value again does nothing, so the catch-up signal below comes once per return
  // to view.
  if (shown == m_viewsShown) return;
  m_viewsShown = shown;
  if (shown) emit shownPositionChanged();  // catch up with what passed meanwhile
}

const QList<Song> &PlayerService::upNext() const { return m_handler.songs(); }

// An empty queue has no song in play, hence -1 whatever index the handler holds.
int PlayerService::upNextIndex() const { return m_handler.songs().isEmpty() ? -1 : m_handler.index(); }

QString PlayerService::repeatMode() const { return SongAudioHandler::repeatName(m_handler.repeatMode()); }

bool PlayerService::shuffle() const { return m_handler.shuffle(); }

QCoro::Task<> PlayerService::setRepeatMode(QString mode) {
  co_await m_handler.setRepeatMode(SongAudioHandler::repeatFromName(mode));
}

QCoro::Task<> PlayerService::setShuffle(bool on) { co_await m_handler.setShuffle(on); }

void PlayerService::setRepeatModeName(const QString &mode) {
  // A property's WRITE function returns nothing that could be awaited, so the coroutine is handed
  // to Guarded::run with a name for it.
  Guarded::run(setRepeatMode(mode), QStringLiteral("PlayerService -> setRepeatMode"));
}

void PlayerService::setShuffleOn(bool on) { Guarded::run(setShuffle(on), QStringLiteral("PlayerService -> setShuffle")); }

QString PlayerService::volumeLevelling() const { return SongAudioHandler::levellingName(m_handler.volumeLevelling()); }

QCoro::Task<> PlayerService::setVolumeLevelling(QString mode) {
  co_await m_handler.setVolumeLevelling(SongAudioHandler::levellingFromName(mode));
}

void PlayerService::setVolumeLevellingName(const QString &mode) {
  Guarded::run(setVolumeLevelling(mode), QStringLiteral("PlayerService -> setVolumeLevelling"));
}

// Appends at the end whatever the place in play order, so m_queue serves for lookup by id while
// upNext() gives the real order. A song whose id is already there is skipped, also when it comes
// twice within `songs`, and the record known first stays.
void PlayerService::remember(const QList<Song> &songs) {
  for (const Song &song : songs) {
    const bool known = std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const Song &s) { return s.id() == song.id(); });
    if (!known) m_queue.append(song);
  }
}

// The songs are remembered before the handler gets them: if it moves to one of them during the
// wait, onMediaItem() must already find it. `wasEmpty` is taken before the wait too, as m_current
// may be set meanwhile.
QCoro::Task<> PlayerService::enqueue(QList<Song> songs, bool next) {
  const bool wasEmpty = !m_current;
  remember(songs);
  QPointer<PlayerService> alive(this);
  if (next) {
    co_await m_handler.playNext(std::move(songs));
  } else {
    co_await m_handler.addToQueue(std::move(songs));
  }
  if (alive && wasEmpty) emit changed();
}

QCoro::Task<> PlayerService::playNext(QList<Song> songs) { co_await enqueue(std::move(songs), true); }

QCoro::Task<> PlayerService::addToQueue(QList<Song> songs) { co_await enqueue(std::move(songs), false); }

QCoro::Task<> PlayerService::restore(QList<Song> songs, int index, milliseconds position, QList<int> unshuffled) {
  if (songs.isEmpty()) co_return;
  m_queue = songs;
  // The index is clamped because QList needs a valid one: with 3 songs, a remembered index of 7
  // picks songs[2] and -1 picks songs[0]. An empty list has already returned above, so the upper
  // bound is at least 0.
  m_current = songs[std::clamp(index, 0, int(songs.size()) - 1)];
  QPointer<PlayerService> alive(this);
  co_await m_handler.restore(std::move(songs), index, position, std::move(unshuffled));
  if (alive) emit changed();
}

QCoro::Task<> PlayerService::playQueued(int position) { co_await m_handler.skipTo(position); }

QCoro::Task<> PlayerService::removeQueued(int position) { co_await m_handler.removeAt(position); }

QCoro::Task<> PlayerService::moveQueued(int from, int to) { co_await m_handler.moveTo(from, to); }

Song PlayerService::localToSong(const LocalSong &local) { return Song::fromLocal(local); }

bool PlayerService::isLocal(const Song &song) { return SongAudioHandler::isFile(song.streamUrl()); }

bool PlayerService::fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Finds the handler's item by id; among several songs with one id the first is taken. An id not in
// m_queue leaves m_current as it was and announces nothing.
void PlayerService::onMediaItem() {
  const auto &item = m_handler.mediaItem();
  if (!item) return;
  for (const Song &song : std::as_const(m_queue)) {
    if (song.id() == item->id) {
      m_current = song;
      emit changed();
      return;
    }
  }
}

QCoro::Task<> PlayerService::playLocalSongs(QList<LocalSong> locals, int index) {
  if (locals.isEmpty() || index < 0 || index >= locals.size()) co_return;
  QPointer<PlayerService> here(this);
  // playLocalSongs() and playSong() share this counter. If one call takes turn 5 and another takes
  // 6 while the first still waits, the first then sees 6, ends, and leaves the newer queue alone.
  const quint64 turn = ++m_plays;
  // Read now, because the list is moved into the closure just below.
  const qsizetype size = locals.size();
  auto converting = [locals = std::move(locals)] {
    QList<Song> songs;
    songs.reserve(locals.size());
    for (const LocalSong &local : locals) songs.append(localToSong(local));
    return songs;
  };
  QCoro::Task<QList<Song>> conversion = Workers::runIfLong(size, std::move(converting));
  QList<Song> songs = co_await std::move(conversion);
  if (!here || turn != m_plays) co_return;  // a later play took its place

  // Only the chosen song is checked, and the search runs forward without wrapping: with index 2 of
  // 5 and files 2 and 3 gone, playing starts at 4. A network song counts as playable unchecked. If
  // nothing is found, the queue and current song so far stay untouched.
  if (isLocal(songs[index]) && !fileExists(songs[index].streamUrl())) {
    int found = -1;
    for (int i = index + 1; i < songs.size(); ++i) {
      if (!isLocal(songs[i]) || fileExists(songs[i].streamUrl())) {
        found = i;
        break;
      }
    }
    if (found < 0) co_return;
    index = found;
  }

  // Set before load(), so that a media item signal arriving during the wait is looked up in the
  // new queue and not in the old one.
  m_queue = songs;
  m_current = songs[index];
  QPointer<PlayerService> alive(this);
  co_await m_handler.load(songs, index);
  if (alive) emit changed();
}

QCoro::Task<> PlayerService::playSong(Song song, QList<Song> queue) {
  QPointer<PlayerService> here(this);
  const quint64 turn = ++m_plays;
  QList<Song> playable = co_await SongAudioHandler::playableOf(std::move(queue));
  if (!here || turn != m_plays) co_return;  // a later play took its place

  QString targetId = song.id();
  auto hasTarget = [&] {
    return std::any_of(playable.cbegin(), playable.cend(), [&](const Song &s) { return s.id() == targetId; });
  };
  // The wanted song may be absent from the playable list. It goes in front if it is a network song
  // or its file exists; otherwise the first playable song takes its place, and with none left the
  // call ends without changing anything.
  if (!hasTarget()) {
    if (!isLocal(song) || fileExists(song.streamUrl())) {
      playable.prepend(song);
    } else {
      if (playable.isEmpty()) co_return;
      targetId = playable.first().id();
    }
  }
  if (playable.isEmpty()) co_return;

  // The first song with the id wins; a song just put in front is found at 0.
  int start = 0;
  for (int i = 0; i < playable.size(); ++i) {
    if (playable[i].id() == targetId) {
      start = i;
      break;
    }
  }
  m_queue = playable;
  m_current = playable[start];
  QPointer<PlayerService> alive(this);
  co_await m_handler.load(playable, start);
  if (alive) emit changed();
}

QCoro::Task<> PlayerService::togglePlay() {
  // Without a current song there is nothing to toggle, and the handler is not asked.
  if (!m_current) co_return;
  co_await m_handler.togglePlay();
}

QCoro::Task<> PlayerService::next() { co_await m_handler.skipToNext(); }

QCoro::Task<> PlayerService::previous() { co_await m_handler.skipToPrevious(); }

QCoro::Task<> PlayerService::seek(milliseconds position) { co_await m_handler.seek(position); }

QCoro::Task<> PlayerService::setVolume(double volume) { co_await m_handler.setVolume(volume); }

void PlayerService::consumePlayerError() { m_handler.setPlayerError(std::nullopt); }

// Both senders are disconnected first, so that signals sent while the handler shuts down no longer
// change the mirrored state or reach the listeners.
QCoro::Task<> PlayerService::dispose() {
  disconnect(&m_handler.player(), nullptr, this, nullptr);
  disconnect(&m_handler, nullptr, this, nullptr);
  co_await m_handler.dispose();
}
