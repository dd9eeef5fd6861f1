/*
 * Carries volume, repeat, shuffle, levelling, the queue and the place in it from one run to the
 * next through a PreferenceStore. Signals of the player go to markDirty(), which stores the modes
 * at once and starts a timer; saveDue() then writes the place and starts saveQueue(). The queue is
 * stored as numbered parts under a new generation number, and a header naming that generation is
 * written after them, so the header never points at a half-written queue. restore() reads all this
 * back with saving held off, and saveNow() writes everything before it returns.
 */
#include "services/playback_memory.h"

#include "foundation/log.h"
#include "foundation/errors.h"
#include "foundation/guarded.h"
#include "foundation/workers.h"
#include "models/json_form.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <cmath>

using namespace std::chrono;
namespace json = boost::json;

PlaybackMemory::PlaybackMemory(PlayerService &player, PreferenceStore *store, QObject *parent)
    : QObject(parent), m_player(player), m_store(store) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &PlaybackMemory::saveDue);
  connect(&player, &PlayerService::changed, this, [this] { markDirty(false); });
  connect(&player, &PlayerService::positionChanged, this, [this] { markDirty(false); });
  // Only this signal marks the queue itself for writing; the other two concern the modes and the
  // place, which are far cheaper to store.
  connect(&player, &PlayerService::queueChanged, this, [this] { markDirty(true); });
}

PlaybackMemory::~PlaybackMemory() = default;

// A store given to the constructor wins; with null the shared instance is used.
PreferenceStore &PlaybackMemory::store() const { return m_store ? *m_store : *PreferenceStore::instance(); }

// Generation 7, part 2 gives the queue key followed by ".7.2". dropOtherParts() takes keys apart
// by the same form, so the two must change together.
QString PlaybackMemory::partKey(qint64 generation, int part) {
  return QLatin1String(kQueueKey) + QStringLiteral(".%1.%2").arg(generation).arg(part);
}

// Uses nothing but its arguments, which lets saveQueue() run it on a worker. If kSongsPerPart were
// 100, 250 songs would make parts 0, 1 and 2 with 100, 100 and 50 songs. An empty queue makes no
// parts, only a header whose count is 0.
PlaybackMemory::QueueTexts PlaybackMemory::queueTexts(const QList<Song> &songs, const QList<int> &unshuffled,
                                                      qint64 generation) {
  QueueTexts texts;
  for (qsizetype from = 0; from < songs.size(); from += kSongsPerPart) {
    json::array part;
    const qsizetype to = std::min<qsizetype>(songs.size(), from + kSongsPerPart);
    part.reserve(std::size_t(to - from));
    for (qsizetype i = from; i < to; ++i) part.emplace_back(songs[i].toMeta());
    texts.parts.append(JsonForm::serialize(part));
  }
  json::object header;
  header["generation"] = generation;
  header["parts"] = texts.parts.size();
  json::array order;
  order.reserve(unshuffled.size());
  for (int position : unshuffled) order.emplace_back(position);
  header["unshuffled"] = std::move(order);
  texts.header = JsonForm::serialize(header);
  return texts;
}

// Runs on a worker during a restore, with the texts storedQueue() collected. The generation serves
// only to name the damaged part in an error.
PlaybackMemory::StoredQueue PlaybackMemory::parseQueue(const QString &header, const QStringList &parts) {
  const json::value value = JsonForm::parse(header);
  const json::object *object = value.if_object();
  if (!object) throw DecodeError(QStringLiteral("a stored queue is an object"));
  const qint64 generation = JsonForm::integerOrAbsent(*object, "generation").value_or(0);
  StoredQueue stored;
  for (int at = 0; at < parts.size(); ++at) {
    try {
      const json::value part = JsonForm::parse(parts[at]);
      if (!part.is_array()) throw DecodeError(QStringLiteral("not a list of songs"));
      for (const json::value &song : part.as_array()) {
        if (song.is_object()) stored.songs.append(Song::fromMeta(song.as_object()));
      }
    } catch (const VirelError &error) {
      throw DecodeError(QStringLiteral("\"%1\": %2").arg(partKey(generation, at), error.message()));
    }
  }
  if (const json::value *order = JsonForm::member(*object, "unshuffled"); order && order->is_array()) {
    for (const json::value &position : order->as_array()) {
      if (position.is_int64()) stored.unshuffled.append(int(position.as_int64()));
    }
  }
  return stored;
}

// Collects the texts and parses only the header, leaving the songs to parseQueue(). Returns
// nothing when no queue was ever stored; a queue that is there but incomplete or unreadable
// throws, so that the caller can set it aside.
std::optional<PlaybackMemory::QueueTexts> PlaybackMemory::storedQueue(const PreferenceStore &store) {
  const std::optional<QString> header = store.getString(QLatin1String(kQueueKey));
  if (!header) {
    // No text can mean no entry or an entry of another type, and only the first is normal.
    if (!store.contains(QLatin1String(kQueueKey))) return std::nullopt;
    throw DecodeError(QStringLiteral("\"%1\" does not hold text").arg(QLatin1String(kQueueKey)));
  }
  json::value value;
  try {
    value = JsonForm::parse(*header);
  } catch (const VirelError &error) {
    throw DecodeError(QStringLiteral("\"%1\": %2").arg(QLatin1String(kQueueKey), error.message()));
  }
  const json::object *object = value.if_object();
  if (!object) throw DecodeError(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(kQueueKey)));
  const qint64 generation = JsonForm::integerOrAbsent(*object, "generation").value_or(0);
  const qint64 count = JsonForm::integerOrAbsent(*object, "parts").value_or(0);
  QueueTexts texts{*header, {}};
  for (int part = 0; part < count; ++part) {
    const QString key = partKey(generation, part);
    const std::optional<QString> text = store.getString(key);
    if (!text) {
      // The store may know why the entry could not be read; that says more than "is missing".
      const QString problem = store.problemAtOpen(key);
      throw DecodeError(problem.isEmpty() ? QStringLiteral("\"%1\" is missing").arg(key)
                                          : QStringLiteral("\"%1\": %2").arg(key, problem));
    }
    texts.parts.append(*text);
  }
  return texts;
}

// The header goes last. If writing stops before it, the old header still names the old parts,
// which have another generation in their keys and were not overwritten.
void PlaybackMemory::writeQueue(PreferenceStore &store, const QueueTexts &texts, qint64 generation) {
  for (int part = 0; part < texts.parts.size(); ++part) store.setString(partKey(generation, part), texts.parts[part]);
  store.setString(QLatin1String(kQueueKey), texts.header);
}

QString PlaybackMemory::placeText(const Place &place) {
  json::object object;
  object["index"] = place.index;
  object["id"] = JsonForm::toJsonString(place.id);
  object["position"] = place.positionMs;
  return JsonForm::serialize(object);
}

PlaybackMemory::Place PlaybackMemory::parsePlace(const QString &text) {
  Place place;
  try {
    const json::value value = JsonForm::parse(text);
    if (const json::object *object = value.if_object()) {
      place.index = int(JsonForm::integerOrAbsent(*object, "index").value_or(0));
      place.id = JsonForm::textOrAbsent(*object, "id").value_or(QString());
      // A negative position is raised to 0.
      place.positionMs = std::max<qint64>(0, JsonForm::integerOrAbsent(*object, "position").value_or(0));
    }
  } catch (const DecodeError &) {
    return {};  // the start of the queue
  }
  return place;
}

// Index and id must agree for the index to be taken, which picks the right copy when a song is
// queued twice. Otherwise the first song with the id is used, and failing that the start. For
// index 4 and id "b" in the queue a, b, c the result is 1.
int PlaybackMemory::placeIndex(const QList<Song> &songs, const Place &place) {
  if (place.index >= 0 && place.index < songs.size() && songs[place.index].id() == place.id) return place.index;
  for (int i = 0; i < songs.size(); ++i) {
    if (songs[i].id() == place.id) return i;
  }
  return 0;
}

QCoro::Task<> PlaybackMemory::restore() {
  QPointer<PlaybackMemory> self(this);
  // The player's own signals during the restore would otherwise mark things dirty and write a
  // half-restored state over the stored one.
  m_restoring = true;
  try {
    co_await restoreStored();
  } catch (...) {
    Guarded::logException(std::current_exception(), QStringLiteral("PlaybackMemory -> restore"));
  }
  // The object may have been destroyed during the waits, so the pointer is checked before a member
  // is touched.
  if (self) m_restoring = false;
}

// Each saved value is noted in its m_saved field before the player gets it, so saveModes() later
// finds no difference and does not write it again. After each wait `self` is checked, because the
// members are gone if the object is.
QCoro::Task<> PlaybackMemory::restoreStored() {
  QPointer<PlaybackMemory> self(this);
  PreferenceStore &preferences = store();
  if (const auto volume = preferences.getDouble(QLatin1String(kVolumeKey)); volume && std::isfinite(*volume)) {
    m_savedVolume = *volume;
    co_await m_player.setVolume(*volume);
    if (!self) co_return;
  }
  if (const auto repeat = preferences.getString(QLatin1String(kRepeatKey))) {
    m_savedRepeat = *repeat;
    co_await m_player.setRepeatMode(*repeat);
    if (!self) co_return;
  }
  if (const auto shuffle = preferences.getBool(QLatin1String(kShuffleKey))) {
    m_savedShuffle = *shuffle;
    co_await m_player.setShuffle(*shuffle);
    if (!self) co_return;
  }
  if (const auto levelling = preferences.getString(QLatin1String(kLevellingKey))) {
    m_savedLevelling = *levelling;
    co_await m_player.setVolumeLevelling(*levelling);
    if (!self) co_return;
  }
  // A queue already playing is not replaced; the same question is asked again after the wait
  // below.
  if (!m_player.hasCurrent() && preferences.contains(QLatin1String(kQueueKey))) {
    std::optional<StoredQueue> stored;
    QString damage;
    try {
      const std::optional<QueueTexts> texts = storedQueue(preferences);  // shared copies, no parse
      // Saving counts on from the stored generation, so the next write gets new keys. It is set
      // before the songs are parsed and so holds even when they turn out damaged.
      m_generation = JsonForm::integerOrAbsent(JsonForm::parse(texts->header).as_object(), "generation").value_or(0);
      auto reading = Workers::run(&PlaybackMemory::parseQueue,
                                  texts->header, texts->parts);
      stored = co_await reading;
    } catch (...) {
      // Only the reason is kept here. Setting the queue aside uses members and has to come after
      // the check of `self`.
      damage = Guarded::describe(std::current_exception());
    }
    if (!self) co_return;
    // Kept aside for the user, and the program starts with an empty queue.
    if (!damage.isEmpty()) setAsideQueue(damage);
    if (!self) co_return;
    // Something was played meanwhile: that wins.
    if (stored && !stored->songs.isEmpty() && !m_player.hasCurrent()) {
      const Place place = parsePlace(preferences.getString(QLatin1String(kPlaceKey)).value_or(QString()));
      m_savedPlace = place;
      co_await m_player.restore(stored->songs, placeIndex(stored->songs, place), milliseconds{place.positionMs},
                                stored->unshuffled);
    }
  }
}

// Moves the header and its parts aside together. The dot in the prefix keeps out other keys that
// merely begin with the same letters. `kept` lists only the entries the store did set aside, and
// without any the log message leaves that clause out.
void PlaybackMemory::setAsideQueue(const QString &why) {
  PreferenceStore &preferences = store();
  const QString reason = QStringLiteral("not a stored queue (%1)").arg(why);
  QStringList kept;
  const QString prefix = QLatin1String(kQueueKey) + u'.';
  for (const QString &key : preferences.keys()) {
    if ((key == QLatin1String(kQueueKey) || key.startsWith(prefix)) && preferences.setAside(key, reason)) kept.append(key);
  }
  kept.sort();
  Log::trouble(lcStore(),
               QStringLiteral("The stored queue could not be read: %1; the program starts with an empty queue%2")
                   .arg(why, kept.isEmpty() ? QString()
                                            : QStringLiteral(", and %1 was kept in the set_aside table of %2")
                                                  .arg(kept.join(QStringLiteral(", ")), preferences.filePath())),
               QStringLiteral("PlaybackMemory -> restore queue"));
}

void PlaybackMemory::markDirty(bool queue) {
  if (m_restoring) return;
  if (queue) m_queueDirty = true;
  m_placeDirty = true;
  saveModes();  // rare and small: at once
  // A running timer is not started again. Position changes keep coming during playback, and
  // restarting on each would keep pushing the save back.
  if (!m_timer.isActive()) m_timer.start(kSaveInterval);
}

// Compares each mode with the value last stored and writes only on a difference, so calling it on
// each position change stays cheap.
void PlaybackMemory::saveModes() {
  PreferenceStore &preferences = store();
  const double volume = m_player.volume();
  if (volume != m_savedVolume) {
    m_savedVolume = volume;
    preferences.setDouble(QLatin1String(kVolumeKey), volume);
  }
  const QString repeat = m_player.repeatMode();
  if (repeat != m_savedRepeat) {
    m_savedRepeat = repeat;
    preferences.setString(QLatin1String(kRepeatKey), repeat);
  }
  const QString levelling = m_player.volumeLevelling();
  // A levelling that was never stored and is "off" counts as unchanged, so no entry is made until
  // it is first switched to something else.
  if (levelling != m_savedLevelling && !(m_savedLevelling.isEmpty() && levelling == u"off")) {
    m_savedLevelling = levelling;
    preferences.setString(QLatin1String(kLevellingKey), levelling);
  }
  const int shuffle = m_player.shuffle() ? 1 : 0;
  if (shuffle != m_savedShuffle) {
    m_savedShuffle = shuffle;
    preferences.setBool(QLatin1String(kShuffleKey), shuffle == 1);
  }
}

void PlaybackMemory::savePlace() {
  m_placeDirty = false;
  const QList<Song> &songs = m_player.upNext();
  // With an empty queue the place stored last stays as it is.
  if (songs.isEmpty()) return;
  Place place;
  place.index = m_player.upNextIndex();
  // value() gives a default song when the index is out of range, so an index without a song does
  // no harm here.
  place.id = songs.value(place.index).id();
  place.positionMs = m_player.positionMs();
  if (place.index == m_savedPlace.index && place.id == m_savedPlace.id && place.positionMs == m_savedPlace.positionMs)
    return;
  m_savedPlace = place;
  store().setString(QLatin1String(kPlaceKey), placeText(place));
}

// Keeps the longest time one piece of saving held the calling thread, in milliseconds: 2,500,000
// ns count as 2.5.
void PlaybackMemory::stepDone(const QElapsedTimer &since) {
  m_longestStepMs = std::max(m_longestStepMs, double(since.nsecsElapsed()) / 1e6);
}

void PlaybackMemory::saveDue() {
  QElapsedTimer step;
  step.start();
  if (m_placeDirty) savePlace();
  // Runs to its first wait here.
  if (m_queueDirty && !m_queueWriting) Guarded::run(saveQueue(), QStringLiteral("PlaybackMemory -> save queue"));
  stepDone(step);
}

QCoro::Task<> PlaybackMemory::saveQueue() {
  QPointer<PlaybackMemory> self(this);
  // Cleared before the lists are copied, so a change during the write sets it again and is not
  // lost.
  m_queueDirty = false;
  m_queueWriting = true;
  // saveNow() raises the counter to overtake this write, which then notices that its own number is
  // out of date.
  const quint64 turn = ++m_queueTurn;
  const qint64 generation = m_generation + 1;
  // A copy of the lists costs nothing here (shared until changed); the texts are made elsewhere.
  auto making = Workers::run(&PlaybackMemory::queueTexts, m_player.upNext(), m_player.handler().unshuffledOrder(),
                             generation);
  const QueueTexts texts = co_await making;
  QElapsedTimer step;
  // One part per turn of the event loop: the window never waits for the whole queue.
  for (int part = 0; part < texts.parts.size(); ++part) {
    step.start();
    // `self` comes first because the counter is a member. m_queueWriting is left alone here, since
    // saveNow() has already cleared it and a newer write may have set it again.
    if (!self || turn != m_queueTurn) co_return;  // overtaken by a later write
    store().setString(partKey(generation, part), texts.parts[part]);
    stepDone(step);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  step.start();
  if (!self || turn != m_queueTurn) co_return;
  m_queueWriting = false;
  // From here on the new queue is the stored one. Only now may m_generation move on and the old
  // parts be removed; removing them earlier would leave the old header without its songs.
  store().setString(QLatin1String(kQueueKey), texts.header);
  m_generation = generation;
  dropOtherParts(generation, int(texts.parts.size()));
  stepDone(step);
  emit queueSaved();
  // Changed again while the texts were made: written at the next turn.
  if (m_queueDirty && !m_timer.isActive()) m_timer.start(kSaveInterval);
}

void PlaybackMemory::dropOtherParts(qint64 generation, int parts) {
  // Parts of earlier queues, and of a write a killed program left unfinished.
  const QString prefix = QLatin1String(kQueueKey) + u'.';
  PreferenceStore &preferences = store();
  for (const QString &key : preferences.keys()) {
    if (!key.startsWith(prefix)) continue;
    const QString rest = key.mid(prefix.size());
    // With generation 6 and 2 parts, ".6.0" and ".6.1" stay while ".5.0" and ".6.2" go. The second
    // test is for an overtaken write, which used the same generation and may have left more parts
    // than the newer queue has. The header's key lacks the dot and is not touched.
    if (rest.section(u'.', 0, 0).toLongLong() != generation || rest.section(u'.', 1, 1).toInt() >= parts)
      preferences.remove(key);
  }
}

// Does all its work on the calling thread without waiting for the event loop. During a restore it
// saves nothing, so the stored state stays whole.
void PlaybackMemory::saveNow() {
  m_timer.stop();
  if (m_restoring) return;
  saveModes();
  savePlace();
  // A write under way has already cleared the dirty flag, yet its header is not stored, so it
  // counts as unsaved too.
  if (m_queueDirty || m_queueWriting) {
    m_queueDirty = false;
    m_queueWriting = false;
    ++m_queueTurn;  // texts still being made or written are overtaken by these
    const qint64 generation = m_generation + 1;
    const QueueTexts texts = queueTexts(m_player.upNext(), m_player.handler().unshuffledOrder(), generation);
    writeQueue(store(), texts, generation);
    m_generation = generation;
    dropOtherParts(generation, int(texts.parts.size()));
    emit queueSaved();
  }
}
