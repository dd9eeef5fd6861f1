/*
 * Drives one audio player through a queue of songs. Loading drops songs whose local file is
 * absent, hands the remaining sources to the player in one go and starts playback, with a clock
 * racing both steps so that a stuck player cannot hold the caller. After that the player's signals
 * lead: a playback event moves m_index, republishes the media item and the state, and on
 * completion sends the queue on to its next position. m_queue, m_queueItems and the source list
 * given to the player share one numbering, and m_index counts in it. Coroutines that touch members
 * after a wait check a QPointer first, because the handler may be gone by then.
 */
#include "services/song_audio_handler.h"

#include "foundation/guarded.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>

using namespace std::chrono;

namespace {

// The state shared by a task and the clock it races against.
struct Race {
  bool finished = false;
  bool timedOut = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  void wake() {
    // The handle is cleared before resuming, so a second wake finds nothing and the waiter cannot
    // be resumed twice.
    if (auto w = std::exchange(waiter, nullptr)) w.resume();
  }
};

// Holds a plain pointer: the owner is a named local of the awaiting coroutine (a temporary
// owning a shared pointer inside a co_await expression is destroyed twice by GCC 12).
struct RaceAwaiter {
  Race *race;
  bool await_ready() const noexcept { return race->finished; }
  void await_suspend(std::coroutine_handle<> w) noexcept { race->waiter = w; }
  void await_resume() const noexcept {}
};

// Carries the task's outcome into the race instead of throwing it. Both arguments are taken by
// value and so live in the coroutine frame, which keeps the Race valid even when the task ends
// long after the waiter has left.
QCoro::Task<> runInRace(QCoro::Task<> inner, std::shared_ptr<Race> race) {
  try {
    co_await std::move(inner);
  } catch (...) {
    race->error = std::current_exception();
  }
  race->finished = true;
  // After a timeout the waiter has already been resumed, so a late finish only records itself.
  if (!race->timedOut) race->wake();
}

// The timer belongs to `context`: if that object is destroyed first, the clock never fires and
// only the task's own end can wake the waiter.
void armClock(const std::shared_ptr<Race> &race, milliseconds limit, QObject *context) {
  QTimer::singleShot(limit, context, [race] {
    if (race->finished) return;
    race->timedOut = true;
    race->wake();
  });
}

// Waits for `task` at most `limit`. Throws TimeoutError when the time runs out first (the
// task goes on and its outcome is dropped) and rethrows the task's own failure.
QCoro::Task<> withTimeLimit(QCoro::Task<> task, milliseconds limit, QObject *context) {
  auto race = std::make_shared<Race>();
  // QCoro tasks start at once, so a task that never suspends has finished when this call returns,
  // and no timer or wait is needed. Dropping the returned task does not stop the coroutine.
  runInRace(std::move(task), race);
  if (!race->finished) {
    // Arming before the waiter is stored is fine on one thread: the timer fires from the event
    // loop, which runs again only after the co_await below has suspended.
    armClock(race, limit, context);
    co_await RaceAwaiter{race.get()};
  }
  if (race->timedOut) throw TimeoutError(QStringLiteral("timed out after %1 s").arg(double(limit.count()) / 1000.0));
  if (race->error) std::rethrow_exception(race->error);
}

bool localFileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

SongAudioHandler::SongAudioHandler(std::unique_ptr<AudioPlayer> player, QObject *parent)
    : QObject(parent), m_player(std::move(player)) {
  connect(m_player.get(), &AudioPlayer::playbackEventOccurred, this, &SongAudioHandler::onPlaybackEvent);
  connect(m_player.get(), &AudioPlayer::playingChanged, this, &SongAudioHandler::onPlayingChanged);
  // A later source of the queue that cannot be played fails alone: the player has moved on to
  // the next one, and the user is told which failed.
  connect(m_player.get(), &AudioPlayer::errorOccurred, this,
          [this](const QString &message) { reportError(QStringLiteral("play: ") + message); });
  connect(m_player.get(), &AudioPlayer::outputFailed, this, &SongAudioHandler::onOutputFailed);
}

SongAudioHandler::~SongAudioHandler() = default;

// An empty text counts as a file here; load() then drops such a song because localFileExists
// refuses it.
bool SongAudioHandler::isFile(const QString &text) {
  return !text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"));
}

MediaItem SongAudioHandler::toMediaItem(const Song &song) {
  MediaItem item;
  item.id = song.id();
  item.title = song.title();
  item.album = song.album();
  item.artist = song.artist();
  // A duration below 1 ms is taken as unknown and leaves the item's field at its default.
  if (song.duration() >= 1) item.duration = milliseconds{song.duration()};
  if (isFile(song.streamUrl())) item.artUri = QUrl::fromLocalFile(song.streamUrl());
  item.playable = true;
  return item;
}

AudioSource SongAudioHandler::audioSource(const Song &song) {
  if (isFile(song.streamUrl())) return AudioSource::file(song.streamUrl(), toMediaItem(song));
  return AudioSource::network(song.streamUrl(), toMediaItem(song));
}

bool SongAudioHandler::isPlaying() const { return m_player->playing(); }

void SongAudioHandler::setPlayerError(const std::optional<QString> &error) {
  // The same failure text twice in a row signals once, unless the error was cleared or changed in
  // between.
  if (error == m_playerError) return;
  m_playerError = error;
  emit playerErrorChanged();
}

void SongAudioHandler::reportError(const QString &text) { setPlayerError(text); }

void SongAudioHandler::publishMediaItem(const MediaItem &item) {
  m_mediaItem = item;
  emit mediaItemChanged();
}

void SongAudioHandler::publishState(PlaybackState state) {
  m_playbackState = std::move(state);
  emit playbackStateChanged();
}

QCoro::Task<> SongAudioHandler::load(QList<Song> songs, int start) {
  if (songs.isEmpty()) co_return;
  QList<Song> kept;
  kept.reserve(songs.size());
  for (const Song &song : songs) {
    if (!isFile(song.streamUrl()) || localFileExists(song.streamUrl())) kept.append(song);
  }
  if (kept.isEmpty()) co_return;  // nothing playable: everything stays as it was

  m_queue = kept;
  // `start` counts in the unfiltered list, so the chosen song is found again by id after
  // filtering. With songs A, B, C, start 2 and A's file missing, the queue is B, C and the
  // position becomes 1. If the chosen song itself was dropped, the position stays 0.
  const QString &startId = songs[std::clamp(start, 0, int(songs.size()) - 1)].id();
  int position = 0;
  for (int i = 0; i < m_queue.size(); ++i) {
    if (m_queue[i].id() == startId) {
      position = i;
      break;
    }
  }
  m_index = std::clamp(position, 0, int(m_queue.size()) - 1);

  QList<MediaItem> items;
  QList<AudioSource> sources;
  items.reserve(m_queue.size());
  sources.reserve(m_queue.size());
  for (const Song &song : std::as_const(m_queue)) {
    items.append(toMediaItem(song));
    sources.append(audioSource(song));
  }
  // Replaced together with m_queue: onPlaybackEvent checks an index against m_queue and then reads
  // m_queueItems with it.
  m_queueItems = items;
  emit queueChanged();
  publishMediaItem(items[m_index]);

  QPointer<SongAudioHandler> alive(this);
  // Remembered so that a device failure signalled during the load can be told apart from earlier
  // ones.
  const int outputFailures = m_outputFailures;
  try {
    co_await withTimeLimit(m_player->setSources(std::move(sources), m_index), m_loadLimit, this);
  } catch (const OutputError &) {
    // Told through outputFailed: the sound device, not the song.
  } catch (...) {
    if (!alive) co_return;
    // A failed or timed-out load does not end here; unless the sound device failed too, play is
    // still requested below.
    reportError(QStringLiteral("load: ") + Guarded::describe(std::current_exception()));
  }
  if (!alive) co_return;
  // The sound device failed while the song opened: stay at it, not playing, until the user
  // plays again (which tries the device again).
  if (m_outputFailures != outputFailures) co_return;
  try {
    co_await withTimeLimit(m_player->play(), m_playLimit, this);
  } catch (...) {
    if (!alive) co_return;
    reportError(QStringLiteral("play: ") + Guarded::describe(std::current_exception()));
  }
}

QCoro::Task<> SongAudioHandler::playIndex(int position) {
  const int n = int(m_queue.size());
  if (n == 0) co_return;
  // Wraps both ways; n is added because % keeps the sign in C++. With 3 songs, -1 gives 2 and 3
  // gives 0.
  m_index = ((position % n) + n) % n;
  QPointer<SongAudioHandler> alive(this);
  try {
    co_await m_player->seek(milliseconds{0}, m_index);
    if (!alive) co_return;
    co_await m_player->play();
  } catch (...) {
    if (alive) reportError(QStringLiteral("seek: ") + Guarded::describe(std::current_exception()));
  }
}

QCoro::Task<> SongAudioHandler::skipToNext() { co_await playIndex(m_index + 1); }

QCoro::Task<> SongAudioHandler::skipToPrevious() {
  if (m_queue.isEmpty()) co_return;
  if (m_player->position() > kRestartThreshold) {
    co_await m_player->seek(milliseconds{0});
    co_return;
  }
  co_await playIndex(m_index - 1);
}

QCoro::Task<> SongAudioHandler::seek(milliseconds position) { co_await m_player->seek(position); }

QCoro::Task<> SongAudioHandler::setVolume(double volume) {
  // NaN is replaced first because std::clamp would pass it through: its comparisons with NaN are
  // all false.
  co_await m_player->setVolume(std::clamp(std::isnan(volume) ? 0.0 : volume, 0.0, 1.0));
}

QCoro::Task<> SongAudioHandler::togglePlay() {
  if (m_player->playing()) {
    co_await m_player->pause();
  } else {
    co_await m_player->play();
  }
}

QCoro::Task<> SongAudioHandler::dispose() { co_await m_player->dispose(); }

void SongAudioHandler::onPlaybackEvent(const PlaybackEvent &event) {
  // An event without an index counts as position 0; a position outside the queue leaves m_index
  // and the media item as they were.
  const int position = event.currentIndex.value_or(0);
  if (position >= 0 && position < m_queue.size()) {
    m_index = position;
    publishMediaItem(m_queueItems[m_index]);
  }

  const bool playing = m_player->playing();
  const bool completed = event.processingState == ProcessingState::Completed;
  PlaybackState state = m_playbackState;
  state.playing = playing;
  state.controls = playing ? QList<MediaControl>{MediaControl::Pause, MediaControl::Stop,
                                                 MediaControl::SkipToPrevious, MediaControl::SkipToNext}
                           : QList<MediaControl>{MediaControl::Play, MediaControl::Stop,
                                                 MediaControl::SkipToPrevious, MediaControl::SkipToNext};
  state.systemActions = {MediaAction::Seek, MediaAction::SeekForward, MediaAction::SeekBackward};
  state.compactActionIndices = {0, 1, 2};
  // Media controls see just two states from here: whatever is not Completed is published as Ready,
  // buffering included.
  state.processingState = completed ? ProcessingState::Completed : ProcessingState::Ready;
  state.updatePosition = m_player->position();
  state.bufferedPosition = m_player->bufferedPosition();
  state.speed = m_player->speed();
  state.queueIndex = m_index;
  publishState(std::move(state));

  // The queue repeats without end: after its last song the first starts again.
  if (completed) Guarded::run(skipToNext(), QStringLiteral("SongAudioHandler: queue completed -> skipToNext"));
}

void SongAudioHandler::onOutputFailed(const QString &) {
  // A running count, not a flag, lets load() compare with its own starting value and needs no
  // reset. It is raised before the signal, so listeners already find it updated.
  ++m_outputFailures;
  emit outputFailed();
}

void SongAudioHandler::onPlayingChanged(bool playing) {
  // Changes the playing flag alone; the buttons and positions keep the values of the last playback
  // event.
  PlaybackState state = m_playbackState;
  state.playing = playing;
  publishState(std::move(state));
}
