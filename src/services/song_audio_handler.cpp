/*
 * Keeps a play queue and drives an AudioPlayer through it. A new queue is turned into media items
 * and sources, stored by adopt and given to the player by handOver under a time limit. Changes to
 * a running queue go through rearrange, which finds the current song again by its key. Events from
 * the player come back to update m_index and the published state, and the end of the queue leads
 * to skipToNext. The handler can be destroyed or get another queue while a coroutine is suspended,
 * so the longer ones check a QPointer, and queue loads also m_queueTurns, before they go on.
 */
#include "services/song_audio_handler.h"

#include "foundation/workers.h"

#include "foundation/guarded.h"
#include "foundation/log.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>

using namespace std::chrono;

namespace {

// The state shared by a task and the clock it races against.
struct Race {
  // Set when the task has ended, well or badly; `error` tells which.
  bool finished = false;
  // Set only by the clock. From then on the end of the task must wake nobody.
  bool timedOut = false;
  std::exception_ptr error;
  // Null as long as nobody is suspended on the race.
  std::coroutine_handle<> waiter;
  void wake() {
    // The handle is cleared before the resume, because the waiting coroutine runs on right inside
    // this call. A second wake then finds null and does nothing, where resuming the same handle
    // twice would be undefined behaviour.
    if (auto w = std::exchange(waiter, nullptr)) w.resume();
  }
};

// Holds a plain pointer: the owner is a named local of the awaiting coroutine (a temporary
// owning a shared pointer inside a co_await expression is destroyed twice by GCC 12).
struct RaceAwaiter {
  Race *race;
  // A task that has already ended needs no suspension, and no later wake would come for it.
  bool await_ready() const noexcept { return race->finished; }
  void await_suspend(std::coroutine_handle<> w) noexcept { race->waiter = w; }
  void await_resume() const noexcept {}
};

// Runs the task to its end and records the outcome. It holds its own share of the race, since
// after a timeout withTimeLimit has left while this still writes to the state. A failure is stored
// and not thrown, because nobody awaits this coroutine.
QCoro::Task<> runInRace(QCoro::Task<> inner, std::shared_ptr<Race> race) {
  try {
    co_await std::move(inner);
  } catch (...) {
    race->error = std::current_exception();
  }
  // `error` has to be stored before this point: wake runs the waiter at once, and the waiter reads
  // it.
  race->finished = true;
  if (!race->timedOut) race->wake();
}

void armClock(const std::shared_ptr<Race> &race, milliseconds limit, QObject *context) {
  // The timer is tied to `context`: Qt does not call the lambda once that object is destroyed. The
  // waiter is then resumed only if the task itself ends.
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
  // QCoro tasks start when called, so this runs up to its first real suspension before returning.
  // A task that ends without suspending is therefore finished at the next line and needs no clock.
  runInRace(std::move(task), race);
  if (!race->finished) {
    armClock(race, limit, context);
    co_await RaceAwaiter{race.get()};
  }
  // The division is done in double to keep fractions: a limit of 1500 ms reads "timed out after
  // 1.5 s".
  if (race->timedOut) throw TimeoutError(QStringLiteral("timed out after %1 s").arg(double(limit.count()) / 1000.0));
  if (race->error) std::rethrow_exception(race->error);
}

// A queue entry as the log lines name it: its id and place, never its address (a stream's may
// carry a key in its query).
QByteArray entryName(const QList<Song> &queue, int index) {
  // An empty queue has no valid index, so this test also keeps the log lines from reading past its
  // end. Places are counted from 1: index 0 of three songs reads "1 of 3".
  if (index < 0 || index >= queue.size()) return QByteArrayLiteral("no song");
  return QStringLiteral("song %1 (%2 of %3)").arg(queue[index].id()).arg(index + 1).arg(queue.size()).toUtf8();
}

// A folder at the path does not count, as isFile() is false for it.
bool localFileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The stored names of a mode; the first is the default, which other names read as.
template <typename Mode>
struct ModeName {
  Mode mode;
  const char16_t *name;
};
constexpr ModeName<RepeatMode> kRepeatNames[] = {
    {RepeatMode::All, u"all"}, {RepeatMode::One, u"one"}, {RepeatMode::Off, u"off"}};
constexpr ModeName<VolumeLevelling> kLevellingNames[] = {
    {VolumeLevelling::Off, u"off"}, {VolumeLevelling::Track, u"track"}, {VolumeLevelling::Album, u"album"}};

// Returns the stored name of a mode; a mode missing from the table gets the first name, so a new
// mode needs an entry there to be told apart.
template <typename Mode, std::size_t N>
QString nameOf(const ModeName<Mode> (&names)[N], Mode mode) {
  for (const ModeName<Mode> &entry : names)
    if (entry.mode == mode) return QString::fromUtf16(entry.name);
  return QString::fromUtf16(names[0].name);
}

template <typename Mode, std::size_t N>
Mode modeOf(const ModeName<Mode> (&names)[N], const QString &name) {
  // The comparison is exact and case-sensitive: "track" gives VolumeLevelling::Track, while
  // "Track" matches no entry and falls back to the first, Off.
  for (const ModeName<Mode> &entry : names)
    if (name == QStringView(entry.name)) return entry.mode;
  return names[0].mode;
}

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

bool SongAudioHandler::isFile(const QString &text) {
  // Tests only for the two lower-case prefixes. All other text counts as a file, an empty one
  // included; localFileExists then refuses the empty one.
  return !text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"));
}

MediaItem SongAudioHandler::toMediaItem(const Song &song) {
  MediaItem item;
  item.id = song.id();
  item.title = song.title();
  item.album = song.album();
  item.artist = song.artist();
  // A duration of 0 or less leaves the item's duration unset, so an unknown length is not shown as
  // zero.
  if (song.duration() >= 1) item.duration = milliseconds{song.duration()};
  // The art of a local song points at the song file itself; a network song gets none.
  if (isFile(song.streamUrl())) item.artUri = QUrl::fromLocalFile(song.streamUrl());
  item.playable = true;
  return item;
}

AudioSource SongAudioHandler::audioSource(const Song &song) {
  if (isFile(song.streamUrl())) return AudioSource::file(song.streamUrl(), toMediaItem(song));
  return AudioSource::network(song.streamUrl(), toMediaItem(song));
}

QString SongAudioHandler::repeatName(RepeatMode mode) { return nameOf(kRepeatNames, mode); }

RepeatMode SongAudioHandler::repeatFromName(const QString &name) { return modeOf(kRepeatNames, name); }

QString SongAudioHandler::levellingName(VolumeLevelling mode) { return nameOf(kLevellingNames, mode); }

VolumeLevelling SongAudioHandler::levellingFromName(const QString &name) { return modeOf(kLevellingNames, name); }

bool SongAudioHandler::isPlaying() const { return m_player->playing(); }

void SongAudioHandler::setPlayerError(const std::optional<QString> &error) {
  // The same text twice in a row is signalled once, so listeners see changes of the error and not
  // each failure.
  if (error == m_playerError) return;
  m_playerError = error;
  emit playerErrorChanged();
}

void SongAudioHandler::reportError(const QString &text) {
  qCDebug(lcPlayer, "failed at %s: %s", entryName(m_queue, m_index).constData(), qUtf8Printable(text));
  setPlayerError(text);
}

void SongAudioHandler::publishMediaItem(const MediaItem &item) {
  m_mediaItem = item;
  emit mediaItemChanged();
}

void SongAudioHandler::publishState(PlaybackState state) {
  m_playbackState = std::move(state);
  emit playbackStateChanged();
}

// Keeps the order of the songs. Network songs pass untested; each local one costs a look at the
// disk, which is why load and restore go through playableOf.
QList<Song> SongAudioHandler::playable(const QList<Song> &songs) {
  QList<Song> kept;
  kept.reserve(songs.size());
  for (const Song &song : songs) {
    if (!isFile(song.streamUrl()) || localFileExists(song.streamUrl())) kept.append(song);
  }
  return kept;
}

// A key stands for one entry of the queue, not for a song: a song queued twice has two keys, so
// the two places can be told apart when the queue is reordered. The counter only goes up, so keys
// of an earlier queue are not given out again.
QList<quint64> SongAudioHandler::newKeys(qsizetype count) {
  QList<quint64> keys;
  keys.reserve(count);
  for (qsizetype i = 0; i < count; ++i) keys.append(m_nextKey++);
  return keys;
}

// Makes one item and one source per song in the same order, so the same index fits the songs, the
// items and the sources.
SongAudioHandler::Prepared SongAudioHandler::prepared(const QList<Song> &songs) {
  Prepared out;
  out.items.reserve(songs.size());
  out.sources.reserve(songs.size());
  for (const Song &song : songs) {
    out.items.append(toMediaItem(song));
    out.sources.append(audioSource(song));
  }
  return out;
}

QCoro::Task<QList<Song>> SongAudioHandler::playableOf(QList<Song> songs) {
  // Read before the move below, which takes the list's contents away.
  const qsizetype size = songs.size();
  // The lambda owns its list and does not capture the handler, so the work does not depend on the
  // handler staying alive.
  auto looking = [songs = std::move(songs)] { return playable(songs); };
  QCoro::Task<QList<Song>> kept = Workers::runIfLong(size, std::move(looking));
  co_return co_await std::move(kept);
}

QCoro::Task<SongAudioHandler::Prepared> SongAudioHandler::preparedOf(QList<Song> songs) {
  const qsizetype size = songs.size();
  auto preparing = [songs = std::move(songs)] { return prepared(songs); };
  QCoro::Task<Prepared> made = Workers::runIfLong(size, std::move(preparing));
  co_return co_await std::move(made);
}

// Makes the given songs the current queue and returns the sources for the player. The lists must
// have equal lengths and must not be empty: the clamp needs an upper bound of at least 0, and an
// item is read at m_index.
QList<AudioSource> SongAudioHandler::adopt(QList<Song> songs, QList<quint64> keys, int index, Prepared prepared) {
  m_queue = std::move(songs);
  m_keys = std::move(keys);
  m_index = std::clamp(index, 0, int(m_queue.size()) - 1);
  Workers::replace(m_queueItems, std::move(prepared.items));
  // Sent after queue, keys, index and items are all replaced, so a slot that reads them sees
  // values that belong together.
  emit queueChanged();
  publishMediaItem(m_queueItems[m_index]);
  return std::move(prepared.sources);
}

QCoro::Task<> SongAudioHandler::load(QList<Song> songs, int start) {
  if (songs.isEmpty()) co_return;
  QPointer<SongAudioHandler> here(this);
  // Takes a new turn number. If another load, restore or shuffled round begins during an await,
  // m_queueTurns has moved on and this one gives up instead of overwriting the later queue.
  const quint64 turn = ++m_queueTurns;
  QList<Song> kept = co_await playableOf(songs);
  if (!here || turn != m_queueTurns) co_return;  // a later queue took its place
  if (kept.isEmpty()) {  // nothing playable: everything stays as it was
    qCDebug(lcPlayer, "none of %lld songs can be played", qlonglong(songs.size()));
    co_return;
  }

  // `start` counts in the full list, but the filter may have moved the song, so it is looked up
  // again by id. With songs A, B, C, a start of 2 and B missing, kept is A, C and the position
  // becomes 1. If the chosen song itself was dropped, the position stays 0.
  const QString &startId = songs[std::clamp(start, 0, int(songs.size()) - 1)].id();
  int position = 0;
  for (int i = 0; i < kept.size(); ++i) {
    if (kept[i].id() == startId) {
      position = i;
      break;
    }
  }
  m_unshuffledKeys.clear();
  QList<quint64> keys = newKeys(kept.size());
  if (m_shuffle) {
    // The chosen song first, the others in a random order after it.
    m_unshuffledKeys = keys;
    kept.swapItemsAt(0, position);
    keys.swapItemsAt(0, position);
    // A Fisher-Yates shuffle that leaves slot 0 alone: with four songs, i runs 3, 2 and j is drawn
    // from 1 to i. Songs and keys get the same swaps, or a key would stand for another song.
    for (qsizetype i = kept.size() - 1; i > 1; --i) {
      const qsizetype j = std::uniform_int_distribution<qsizetype>(1, i)(m_random);
      kept.swapItemsAt(i, j);
      keys.swapItemsAt(i, j);
    }
    position = 0;
  }
  Prepared made = co_await preparedOf(kept);
  if (!here || turn != m_queueTurns) co_return;
  co_await handOver(adopt(std::move(kept), std::move(keys), position, std::move(made)), true);
}

// Opens the sources at m_index and, if `play` is set, starts them. Each step has its own time
// limit, and failures are reported here instead of being thrown to the caller.
QCoro::Task<> SongAudioHandler::handOver(QList<AudioSource> sources, bool play) {
  QPointer<SongAudioHandler> alive(this);
  // Compared again after opening: a different count means onOutputFailed ran in between.
  const int outputFailures = m_outputFailures;
  QElapsedTimer timer;
  timer.start();
  try {
    co_await withTimeLimit(m_player->setSources(std::move(sources), m_index), m_loadLimit, this);
    if (alive) qCDebug(lcPlayer, "opened %s in %lld ms", entryName(m_queue, m_index).constData(), timer.elapsed());
  } catch (const OutputError &) {
    // Told through outputFailed: the sound device, not the song.
  } catch (...) {
    if (!alive) co_return;
    reportError(QStringLiteral("load: ") + Guarded::describe(std::current_exception()));
  }
  if (!alive || !play) co_return;
  // The sound device failed while the song opened: stay at it, not playing, until the user
  // plays again (which tries the device again).
  if (m_outputFailures != outputFailures) co_return;
  try {
    co_await withTimeLimit(m_player->play(), m_playLimit, this);
    if (alive) qCDebug(lcPlayer, "started %s", entryName(m_queue, m_index).constData());
  } catch (...) {
    if (!alive) co_return;
    reportError(QStringLiteral("play: ") + Guarded::describe(std::current_exception()));
  }
}

// Brings back a saved queue without playing it. Unlike load, it keeps entries whose files are
// missing and tests only the song to wait at. `unshuffled` is what unshuffledOrder returned when
// the queue was saved, and counts only while shuffle is on.
QCoro::Task<> SongAudioHandler::restore(QList<Song> songs, int index, milliseconds position, QList<int> unshuffled) {
  if (songs.isEmpty()) co_return;
  QPointer<SongAudioHandler> here(this);
  const quint64 turn = ++m_queueTurns;
  index = std::clamp(index, 0, int(songs.size()) - 1);
  const Song &chosen = songs[index];
  if (isFile(chosen.streamUrl()) && !localFileExists(chosen.streamUrl())) {
    // The song to wait at is gone: wait at the start of the first playable one instead.
    const QList<Song> kept = co_await playableOf(songs);
    if (!here || turn != m_queueTurns || kept.isEmpty()) co_return;
    // The index is looked up in the full list, since that is the list being restored, not the
    // filtered one.
    index = int(songs.indexOf(kept.first()));
    position = milliseconds{0};
  }
  QList<quint64> keys = newKeys(songs.size());
  m_unshuffledKeys.clear();
  if (m_shuffle) {
    QList<bool> seen(songs.size(), false);
    bool whole = unshuffled.size() == songs.size();
    for (int i = 0; whole && i < unshuffled.size(); ++i) {
      const int p = unshuffled[i];
      // The saved order is used only if it names each place exactly once. For three songs {2, 0,
      // 1} passes, while {0, 0, 1} fails at the second 0. A list that fails is dropped, and the
      // played order then also serves as the unshuffled one.
      whole = p >= 0 && p < songs.size() && !std::exchange(seen[p], true);
    }
    if (whole) {
      // With new keys 10, 11, 12 and {2, 0, 1}, the unshuffled keys become 12, 10, 11.
      for (int p : std::as_const(unshuffled)) m_unshuffledKeys.append(keys[p]);
    } else {
      m_unshuffledKeys = keys;
    }
  }
  Prepared made = co_await preparedOf(songs);
  if (!here || turn != m_queueTurns) co_return;
  QPointer<SongAudioHandler> alive(this);
  co_await handOver(adopt(std::move(songs), std::move(keys), index, std::move(made)), false);
  // The queue was opened at the song's start, so a position of zero needs no seek.
  if (!alive || position <= milliseconds{0}) co_return;
  try {
    co_await m_player->seek(position);
  } catch (...) {
    if (alive) reportError(QStringLiteral("seek: ") + Guarded::describe(std::current_exception()));
  }
}

// For each song in the order before the shuffle, its place in the played order. With played keys
// 12, 10, 11 and unshuffled keys 10, 11, 12 the answer is {1, 2, 0}. It is empty when shuffle is
// off.
QList<int> SongAudioHandler::unshuffledOrder() const {
  if (!m_shuffle || m_unshuffledKeys.size() != m_keys.size()) return {};
  QHash<quint64, int> position;
  position.reserve(m_keys.size());
  for (int i = 0; i < m_keys.size(); ++i) position.insert(m_keys[i], i);
  QList<int> order;
  order.reserve(m_unshuffledKeys.size());
  // A key that is not in the queue gives -1, which makes restore refuse the whole list.
  for (quint64 key : m_unshuffledKeys) order.append(position.value(key, -1));
  return order;
}

QCoro::Task<> SongAudioHandler::playIndex(int position) {
  const int n = int(m_queue.size());
  if (n == 0) co_return;
  // Wraps in both directions. C++ keeps the sign in %, hence the added n: with five songs, -1
  // becomes 4 and 5 becomes 0.
  m_index = ((position % n) + n) % n;
  QPointer<SongAudioHandler> alive(this);
  try {
    co_await m_player->seek(milliseconds{0}, m_index);
    if (!alive) co_return;
    co_await m_player->play();
    if (alive) qCDebug(lcPlayer, "started %s", entryName(m_queue, m_index).constData());
  } catch (...) {
    if (alive) reportError(QStringLiteral("seek: ") + Guarded::describe(std::current_exception()));
  }
}

// Used for the user's skip and for the end of the queue alike. Past the last song the repeat mode
// decides: Off stops there, the other modes go round, with a new order if shuffle is on and there
// is more than one song.
QCoro::Task<> SongAudioHandler::skipToNext() {
  const int n = int(m_queue.size());
  if (n == 0) co_return;
  if (m_index + 1 < n) {
    co_await playIndex(m_index + 1);
  } else if (m_repeat == RepeatMode::Off) {
    co_await stopAtEnd();
  } else if (m_shuffle && n > 1) {
    co_await startNewRound();
  } else {
    co_await playIndex(0);  // the queue starts again
  }
}

QCoro::Task<> SongAudioHandler::skipToPrevious() {
  if (m_queue.isEmpty()) co_return;
  // Late in a song this goes back to its own start. So does the first song with repeat off, which
  // has nothing before it.
  if (m_player->position() > kRestartThreshold || (m_index == 0 && m_repeat == RepeatMode::Off)) {
    co_await m_player->seek(milliseconds{0});
    co_return;
  }
  // From the first song this passes -1, which playIndex wraps to the last one.
  co_await playIndex(m_index - 1);
}

QCoro::Task<> SongAudioHandler::skipTo(int position) {
  // A place outside the queue is ignored here, where playIndex would wrap it.
  if (position < 0 || position >= m_queue.size()) co_return;
  co_await playIndex(position);
}

QCoro::Task<> SongAudioHandler::stopAtEnd() {
  QPointer<SongAudioHandler> alive(this);
  try {
    // Paused before the seek, so the last song waits at its start and is not heard again.
    co_await m_player->pause();
    if (!alive) co_return;
    co_await m_player->seek(milliseconds{0}, int(m_queue.size()) - 1);
  } catch (...) {
    if (alive) reportError(QStringLiteral("seek: ") + Guarded::describe(std::current_exception()));
  }
}

QCoro::Task<> SongAudioHandler::startNewRound() {
  // Every song once more in a new order; the song that just ended does not come first.
  QList<Song> songs = m_queue;
  QList<quint64> keys = m_keys;
  const quint64 last = m_keys[m_index];
  // A full Fisher-Yates shuffle, slot 0 included. The keys move along with their songs and none
  // are added, so m_unshuffledKeys still fits the new round.
  for (qsizetype i = songs.size() - 1; i > 0; --i) {
    const qsizetype j = std::uniform_int_distribution<qsizetype>(0, i)(m_random);
    songs.swapItemsAt(i, j);
    keys.swapItemsAt(i, j);
  }
  if (keys.first() == last) {
    // Needs at least two songs, as the range from 1 to size - 1 would otherwise be invalid;
    // skipToNext starts a round only then.
    const qsizetype j = std::uniform_int_distribution<qsizetype>(1, keys.size() - 1)(m_random);
    songs.swapItemsAt(0, j);
    keys.swapItemsAt(0, j);
  }
  QPointer<SongAudioHandler> here(this);
  const quint64 turn = ++m_queueTurns;
  Prepared made = co_await preparedOf(songs);
  if (!here || turn != m_queueTurns) co_return;  // a later queue took its place
  co_await handOver(adopt(std::move(songs), std::move(keys), 0, std::move(made)), true);
}

QCoro::Task<> SongAudioHandler::setRepeatMode(RepeatMode mode) {
  // exchange stores the new mode and answers the old one, so setting the mode already in force
  // sends no signal and does not reach the player.
  if (std::exchange(m_repeat, mode) == mode) co_return;
  emit modesChanged();
  // The player is told only about repeating one song. All and Off differ in what skipToNext does
  // after the last song.
  co_await m_player->setLoopCurrent(mode == RepeatMode::One);
}

QCoro::Task<> SongAudioHandler::setVolumeLevelling(VolumeLevelling mode) {
  if (std::exchange(m_levelling, mode) == mode) co_return;
  emit modesChanged();
  co_await m_player->setVolumeLevelling(mode);
}

QCoro::Task<> SongAudioHandler::setShuffle(bool on) {
  if (std::exchange(m_shuffle, on) == on) co_return;
  emit modesChanged();
  if (m_queue.isEmpty()) co_return;
  if (!on) {
    // Empties the stored order while passing it on: with shuffle off, m_unshuffledKeys stays
    // empty.
    co_await reorder(std::exchange(m_unshuffledKeys, {}));
    co_return;
  }
  m_unshuffledKeys = m_keys;
  // The current song first, the others in a random order after it.
  QList<quint64> keys = m_keys;
  keys.swapItemsAt(0, m_index);
  // Starts at the second key so the current one stays first. begin() + 1 is valid because an empty
  // queue has returned above.
  std::shuffle(keys.begin() + 1, keys.end(), m_random);
  co_await reorder(std::move(keys));
}

// Puts the queue in the order of `keys`, which must all come from m_keys: an unknown key would
// look up place 0 and pick the first song.
QCoro::Task<> SongAudioHandler::reorder(QList<quint64> keys) {
  QHash<quint64, qsizetype> position;
  position.reserve(m_keys.size());
  for (qsizetype i = 0; i < m_keys.size(); ++i) position.insert(m_keys[i], i);
  QList<Song> songs;
  songs.reserve(keys.size());
  for (quint64 key : std::as_const(keys)) songs.append(m_queue[position.value(key)]);
  co_await rearrange(std::move(songs), std::move(keys), m_keys[m_index]);
}

QCoro::Task<> SongAudioHandler::rearrange(QList<Song> songs, QList<quint64> keys, quint64 currentKey) {
  // The current entry is found by key, so it is right even if the same song stands in the queue
  // twice. The key must be in `keys`; indexOf would give -1 otherwise.
  const int index = int(keys.indexOf(currentKey));
  // At once, also for a long queue: a second change right after it starts from this order.
  Prepared made = prepared(songs);
  co_await m_player->rearrange(adopt(std::move(songs), std::move(keys), index, std::move(made)), index);
}

QCoro::Task<> SongAudioHandler::playNext(QList<Song> songs) { co_await insertSongs(std::move(songs), true); }

QCoro::Task<> SongAudioHandler::addToQueue(QList<Song> songs) { co_await insertSongs(std::move(songs), false); }

QCoro::Task<> SongAudioHandler::insertSongs(QList<Song> songs, bool next) {
  QList<Song> added = playable(songs);
  if (added.isEmpty()) co_return;
  if (m_queue.isEmpty()) {
    // With nothing queued this is a load like any other, so adding to an empty queue also starts
    // playing.
    co_await load(std::move(added), 0);
    co_return;
  }
  const QList<quint64> addedKeys = newKeys(added.size());
  const quint64 current = m_keys[m_index];
  // Right behind the song in play or at the end, in the order played and in the order before
  // the shuffle alike.
  if (m_shuffle) {
    // Both orders have to take the new keys, or the songs would be lost when shuffle is turned
    // off. If the order before the shuffle is A, B, C and C is in play, `next` puts X after C
    // there too, wherever C stands in the played order.
    const qsizetype at = next ? m_unshuffledKeys.indexOf(current) + 1 : m_unshuffledKeys.size();
    m_unshuffledKeys = m_unshuffledKeys.mid(0, at) + addedKeys + m_unshuffledKeys.mid(at);
  }
  // With A, B, C queued and B in play, `next` gives place 2 and A, B, X, C; otherwise the place is
  // 3 and X comes last.
  const qsizetype at = next ? m_index + 1 : m_queue.size();
  co_await rearrange(m_queue.mid(0, at) + added + m_queue.mid(at), m_keys.mid(0, at) + addedKeys + m_keys.mid(at),
                     current);
}

QCoro::Task<> SongAudioHandler::removeAt(int position) {
  // The song in play cannot be removed, so rearrange can rely on finding its key.
  if (position < 0 || position >= m_queue.size() || position == m_index) co_return;
  const quint64 current = m_keys[m_index];
  // Does nothing with shuffle off, when the list is empty.
  m_unshuffledKeys.removeOne(m_keys[position]);
  QList<Song> queue = m_queue;
  QList<quint64> keys = m_keys;
  queue.removeAt(position);
  keys.removeAt(position);
  co_await rearrange(std::move(queue), std::move(keys), current);
}

// Moves one entry in the played order only. m_unshuffledKeys stays as it is, so with shuffle on
// the move is gone once shuffle is turned off.
QCoro::Task<> SongAudioHandler::moveTo(int from, int to) {
  const int n = int(m_queue.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) co_return;
  QList<Song> queue = m_queue;
  QList<quint64> keys = m_keys;
  queue.move(from, to);
  keys.move(from, to);
  co_await rearrange(std::move(queue), std::move(keys), m_keys[m_index]);
}

QCoro::Task<> SongAudioHandler::seek(milliseconds position) { co_await m_player->seek(position); }

QCoro::Task<> SongAudioHandler::setVolume(double volume) {
  // NaN is turned into silence first, because clamp's comparisons are false for it and would let
  // it through.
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
  const int position = event.currentIndex.value_or(0);
  // An index outside the queue leaves the current song alone, but the state below is still
  // published with the m_index held so far.
  if (position >= 0 && position < m_queue.size()) {
    // The player moved on by itself (it is told where to go otherwise, and m_index is set then).
    if (position != m_index)
      qCDebug(lcPlayer, "%s ended, on to %s", entryName(m_queue, m_index).constData(),
              entryName(m_queue, position).constData());
    m_index = position;
    publishMediaItem(m_queueItems[m_index]);
  }

  const bool playing = m_player->playing();
  const bool completed = event.processingState == ProcessingState::Completed;
  // Starts from the last published state, so fields not set below keep their values.
  PlaybackState state = m_playbackState;
  state.playing = playing;
  state.controls = playing ? QList<MediaControl>{MediaControl::Pause, MediaControl::Stop,
                                                 MediaControl::SkipToPrevious, MediaControl::SkipToNext}
                           : QList<MediaControl>{MediaControl::Play, MediaControl::Stop,
                                                 MediaControl::SkipToPrevious, MediaControl::SkipToNext};
  state.systemActions = {MediaAction::Seek, MediaAction::SeekForward, MediaAction::SeekBackward};
  state.compactActionIndices = {0, 1, 2};
  // Listeners are told only Completed or Ready; the player's other processing states read as
  // Ready.
  state.processingState = completed ? ProcessingState::Completed : ProcessingState::Ready;
  state.updatePosition = m_player->position();
  state.bufferedPosition = m_player->bufferedPosition();
  state.speed = m_player->speed();
  state.queueIndex = m_index;
  publishState(std::move(state));

  // After the last song: the queue starts again, a new shuffled round begins, or (repeat
  // off) playing stops at the start of the last song.
  if (completed) {
    qCDebug(lcPlayer, "%s ended, the last of the queue", entryName(m_queue, m_index).constData());
    // A slot cannot await, so the task is handed to Guarded::run with a name for its failures, and
    // this function returns without waiting for it.
    Guarded::run(skipToNext(), QStringLiteral("SongAudioHandler: queue completed -> skipToNext"));
  }
}

void SongAudioHandler::onOutputFailed(const QString &message) {
  qCDebug(lcPlayer, "the sound device could not be opened at %s: %s", entryName(m_queue, m_index).constData(),
          qUtf8Printable(message));
  // handOver compares this count before and after opening, and does not start playing if it has
  // changed.
  ++m_outputFailures;
  emit outputFailed();
}

void SongAudioHandler::onPlayingChanged(bool playing) {
  PlaybackState state = m_playbackState;
  state.playing = playing;
  publishState(std::move(state));
}
