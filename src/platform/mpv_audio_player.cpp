#include "platform/mpv_audio_player.h"

#include "foundation/log.h"
#include "foundation/workers.h"
#include "platform/mpv_library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/client.h>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <utility>
#include <vector>
#include <cmath>

using namespace std::chrono;

namespace {

// Options that keep the engine to playing what it is handed. A failure to set one of these
// stops the start: an engine that would read user configuration or run scripts is not used.
constexpr std::pair<const char *, const char *> kRequiredOptions[] = {
    {"config", "no"},                 // no user configuration files
    {"load-scripts", "no"},           // no user scripts
    {"ytdl", "no"},                   // no web-video hook (it runs an external program)
    {"osc", "no"},                    // no on-screen controller script
    {"input-default-bindings", "no"}, // no key bindings
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},               // nothing read from or written to the terminal
    {"vid", "no"},                    // audio only
    {"audio-display", "no"},          // no cover pictures as video
    {"resume-playback", "no"},        // no watch-later files read
    {"save-position-on-quit", "no"},  // ... or written
    {"idle", "yes"},                  // stay alive with an empty playlist
    {"keep-open", "no"},              // move on to the next entry, go idle after the last
    {"pause", "yes"},                 // nothing plays until asked
    // nested opens inside a file or stream (references, segments) only over these protocols
    {"demuxer-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls]"},
};

// Options that do not exist in every engine version; when missing, so is what they turn off.
constexpr std::pair<const char *, const char *> kOptionalOptions[] = {
    {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
    {"use-filedir-conf", "no"},   {"cover-art-auto", "no"},   {"sub-auto", "no"},
    {"audio-file-auto", "no"},    {"audio-client-name", "Virel Music"},
    {"network-timeout", "10"},  // a stalled network read ends instead of waiting for ever
    // Consecutive songs of one format join without a gap: the output stays open across them,
    // and the next song (a file or a stream) is opened while the one before still plays.
    {"gapless-audio", "weak"},    {"prefetch-playlist", "yes"},
};

milliseconds fromSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return milliseconds{0};
  return milliseconds{std::llround(seconds * 1000.0)};
}

QByteArray secondsText(milliseconds value) {
  return QByteArray::number(double(value.count()) / 1000.0, 'f', 3);
}

// A command line for the engine (built outside coroutine bodies' brace initialisers).
template <typename... Parts>
QList<QByteArray> command(const Parts &...parts) {
  return {QByteArray(parts)...};
}

// The engine starts on a thread of its own: the shared pool may be busy reading the library.
QThreadPool &enginePool() {
  static QThreadPool pool;
  return pool;
}

std::int64_t nodeEntryId(const mpv_node &node) {
  if (node.format != MPV_FORMAT_NODE_MAP || !node.u.list) return -1;
  const mpv_node_list *map = node.u.list;
  for (int i = 0; i < map->num; ++i) {
    if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
      return map->values[i].u.int64;
  }
  return -1;
}

}  // namespace

MpvAudioPlayer::MpvAudioPlayer(QObject *parent) : AudioPlayer(parent) {
  // The engine parses numbers in the C locale and refuses to start under another.
  std::setlocale(LC_NUMERIC, "C");
  m_openTimer.setSingleShot(true);
  connect(&m_openTimer, &QTimer::timeout, this, &MpvAudioPlayer::openTimedOut);
  m_positionTimer.setSingleShot(true);
  m_positionTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_positionTimer, &QTimer::timeout, this, &MpvAudioPlayer::readPosition);
}

void MpvAudioPlayer::prepare() {
  if (m_startRequested || m_claimed) return;
  m_startRequested = true;
  m_starting = QtConcurrent::run(&enginePool(), &MpvAudioPlayer::startEngine, qEnvironmentVariable("VIREL_AUDIO_OUTPUT"));
}

MpvAudioPlayer::~MpvAudioPlayer() {
  dropUnclaimedEngine();  // an engine taken over is ended by its client
}

MpvAudioPlayer::EngineStart MpvAudioPlayer::startEngine(QString output) {
  QElapsedTimer starting;
  starting.start();
  EngineStart start = startedEngine(output);
  if (start.error.isEmpty())
    qCDebug(lcEngine, "engine started in %lld ms (output %s)", qlonglong(starting.elapsed()),
            output.isEmpty() ? "the system's" : qUtf8Printable(output));
  else
    qCWarning(lcEngine, "engine did not start: %s", qUtf8Printable(start.error));
  return start;
}

MpvAudioPlayer::EngineStart MpvAudioPlayer::startedEngine(const QString &output) {
  EngineStart start;
  const MpvApi *api = MpvLibrary::load(&start.error);
  if (!api) return start;
  mpv_handle *handle = api->create();
  if (!handle) {
    start.error = QStringLiteral("the media engine could not be created");
    return start;
  }
  auto fail = [&](const QString &what) {
    api->terminateDestroy(handle);
    start.error = what;
    return start;
  };
  auto errorText = [api](int error) { return QString::fromUtf8(api->errorString(error)); };
  for (const auto &[name, value] : kRequiredOptions) {
    if (const int error = api->setOptionString(handle, name, value); error < 0)
      return fail(QStringLiteral("media engine option %1: %2").arg(QString::fromUtf8(name), errorText(error)));
  }
  for (const auto &[name, value] : kOptionalOptions) api->setOptionString(handle, name, value);
  if (output.startsWith(QLatin1String("file:"))) {
    // The sound as a 16-bit WAV file instead of a device (the gapless benchmark).
    api->setOptionString(handle, "ao", "pcm");
    api->setOptionString(handle, "ao-pcm-file", output.mid(5).toUtf8().constData());
    api->setOptionString(handle, "ao-pcm-waveheader", "yes");
    api->setOptionString(handle, "audio-format", "s16");
  } else if (!output.isEmpty()) {
    api->setOptionString(handle, "ao", output.toUtf8().constData());
  }
  if (const int error = api->initialize(handle); error < 0)
    return fail(QStringLiteral("the media engine could not start: %1").arg(errorText(error)));

  for (const auto &[name, format] : {std::pair{"pause", MPV_FORMAT_FLAG}, std::pair{"idle-active", MPV_FORMAT_FLAG},
                                     std::pair{"paused-for-cache", MPV_FORMAT_FLAG},
                                     std::pair{"playlist-pos", MPV_FORMAT_INT64}, std::pair{"duration", MPV_FORMAT_DOUBLE},
                                     std::pair{"speed", MPV_FORMAT_DOUBLE}, std::pair{"volume", MPV_FORMAT_DOUBLE}})
    api->observeProperty(handle, 0, name, format);
  // Every file is looked at just before the engine opens it (see checkOpening).
  if (const int error = api->hookAdd(handle, 0, "on_load", 0); error < 0)
    return fail(QStringLiteral("media engine hook: %1").arg(errorText(error)));
  start.api = api;
  start.handle = handle;
  return start;
}

QCoro::Task<> MpvAudioPlayer::engine() {
  prepare();
  if (!m_claimed) {
    QPointer<MpvAudioPlayer> alive(this);
    QFuture<EngineStart> starting = m_starting;
    co_await starting;
    if (!alive) throw PlayerError(QStringLiteral("the player has been released"));
    if (!m_claimed) {  // the first waiter to resume takes the engine over
      m_claimed = true;
      const EngineStart start = starting.result();
      m_startError = start.error;
      if (start.handle) m_client.attach(start.api, start.handle);
    }
  }
  if (!m_startError.isEmpty()) throw PlayerError(m_startError);
  if (!m_client.attached()) throw PlayerError(QStringLiteral("the player has been released"));
}

void MpvAudioPlayer::endEngine(const EngineStart &start) {
  if (start.handle) start.api->terminateDestroy(start.handle);
}

void MpvAudioPlayer::dropUnclaimedEngine() {
  if (m_claimed) return;
  m_claimed = true;
  if (m_startRequested) endEngine(m_starting.result());  // waits for the start to finish
}

QString MpvAudioPlayer::engineLocation(const AudioSource &source) {
  const QString &location = source.location;
  if (source.kind == AudioSource::Kind::Network) {
    // Addresses built from server ids may hold characters that need escaping (spaces, "|",
    // non-ASCII letters): the tolerant reading escapes them, and the engine gets the escaped
    // form. Only http and https are ever handed over.
    const QUrl url(location, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !(location.startsWith(QLatin1String("http://")) || location.startsWith(QLatin1String("https://"))))
      throw PlayerError(QStringLiteral("not an http or https address: %1").arg(location));
    return QString::fromLatin1(url.toEncoded());
  }
  const QFileInfo info(location);
  if (location.isEmpty() || !QDir::isAbsolutePath(location) || !info.isFile())
    throw PlayerError(QStringLiteral("not an existing local file: %1").arg(location));
  return QDir::toNativeSeparators(info.absoluteFilePath());
}

QString MpvAudioPlayer::unplayableFileReason(const QString &path) {
  std::error_code ec;
#if defined(Q_OS_WIN)
  const std::filesystem::path p(path.toStdWString());
#else
  const std::filesystem::path p(QFile::encodeName(path).toStdString());
#endif
  const std::filesystem::file_type type = std::filesystem::status(p, ec).type();  // links followed
  switch (type) {
    case std::filesystem::file_type::regular: return QString();
    case std::filesystem::file_type::not_found: return QStringLiteral("the file is gone: %1").arg(path);
    case std::filesystem::file_type::directory: return QStringLiteral("a folder, not a song: %1").arg(path);
    default: return QStringLiteral("not a song file: %1").arg(path);
  }
}

void MpvAudioPlayer::handleEvent(const mpv_event &event) {
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
      // Commands awaited through the client are answered by it already.
      const quint64 id = event.reply_userdata;
      if (m_rearrangeReply != 0 && id == m_rearrangeReply) {
        m_rearrangeReply = 0;  // the engine is in step again
        releaseStart();
      }
      if (m_outputStopReply != 0 && id == m_outputStopReply) {
        m_outputStopReply = 0;  // the engine has stopped: follow it again
        publishEvent();
        return;
      }
      if (const auto load = m_loadReplies.constFind(id); load != m_loadReplies.cend()) {
        const int index = load.value();
        m_loadReplies.erase(load);
        if (event.error >= 0) {
          const std::int64_t entry = nodeEntryId(static_cast<const mpv_event_command *>(event.data)->result);
          if (const auto rejected = m_rejected.constFind(index); rejected != m_rejected.cend())
            m_entryFailure.insert(entry, rejected.value());
        }
        if (m_load && index == m_startIndex) {
          if (event.error < 0) {
            settleLoad(m_client.errorText(event.error));
          } else {
            m_startEntryId = nodeEntryId(static_cast<const mpv_event_command *>(event.data)->result);
            if (m_loadStarted && m_currentEntryId == m_startEntryId) m_client.settle(std::exchange(m_loadStarted, nullptr), {});
            checkPendingLoad();
          }
        }
      }
      return;
    }
    case MPV_EVENT_START_FILE: {
      if (m_outputStopReply != 0) return;  // an entry run through after a device failure
      m_currentEntryId = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
      if (m_loadStarted && m_currentEntryId == m_startEntryId) m_client.settle(std::exchange(m_loadStarted, nullptr), {});
      m_fileLoading = true;
      ++m_fileStarts;
      m_lastEnd = EndReason::None;
      m_openingEntry = m_currentEntryId;
      m_openTimer.start(m_openLimit);
      m_clock.sourceStarting(steady_clock::now());
      clockChanged();
      publishEvent();
      return;
    }
    case MPV_EVENT_HOOK: {
      const auto *hook = static_cast<const mpv_event_hook *>(event.data);
      if (qstrcmp(hook->name, "on_load") != 0) {
        m_client.continueHook(hook->id);
        return;
      }
      checkOpening();
      if (m_holdStart && m_startEntryId >= 0 && m_currentEntryId == m_startEntryId) {
        // The start entry waits here, unopened, until the rest of its queue is in place: one
        // that failed or ended sooner would leave the engine with no next entry to go on to.
        m_heldHook = hook->id;
        m_openTimer.stop();  // the wait is ours, not the source's
        return;
      }
      m_client.continueHook(hook->id);
      return;
    }
    case MPV_EVENT_FILE_LOADED: {
      m_openTimer.stop();
      if (m_outputStopReply != 0) return;
      m_fileLoading = false;
      m_clock.setOpen(true, steady_clock::now());
      clockChanged();
      if (m_load) {
        m_entryOutcomes.insert(m_currentEntryId, QString());
        checkPendingLoad();
      }
      publishEvent();
      return;
    }
    case MPV_EVENT_END_FILE: {
      const auto *end = static_cast<const mpv_event_end_file *>(event.data);
      if (m_outputStopReply != 0) return;
      if (end->reason == MPV_END_FILE_REASON_ERROR && end->error == MPV_ERROR_AO_INIT_FAILED) {
        outputFailure(m_client.errorText(end->error));
        return;
      }
      const std::int64_t entry = end->playlist_entry_id;
      if (entry == m_openingEntry) m_openTimer.stop();
      m_fileLoading = false;
      m_clock.setOpen(false, steady_clock::now());
      clockChanged();
      switch (end->reason) {
        case MPV_END_FILE_REASON_EOF: m_lastEnd = EndReason::Eof; break;
        case MPV_END_FILE_REASON_STOP: m_lastEnd = EndReason::Stop; break;
        case MPV_END_FILE_REASON_ERROR: m_lastEnd = EndReason::Error; break;
        default: m_lastEnd = EndReason::Other; break;
      }
      QString failure = end->reason == MPV_END_FILE_REASON_ERROR ? failureOf(entry, end->error) : QString();
      qCDebug(lcEngine, "entry %lld ended (%s)%s%s", qlonglong(entry),
              m_lastEnd == EndReason::Eof ? "its end" : m_lastEnd == EndReason::Stop ? "stopped"
                                                      : m_lastEnd == EndReason::Error ? "failed" : "other",
              failure.isEmpty() ? "" : ": ", qUtf8Printable(failure));
      if (m_givenUp.remove(entry)) failure.clear();  // reported when its time ran out
      if (m_load && (entry == m_startEntryId || m_startEntryId < 0)) {
        // A start source that was never handed over fails with its own reason, even when the
        // engine reports the stand-in's end before the entry's number is known.
        if (!failure.isEmpty() && m_rejected.contains(m_startIndex)) failure = m_rejected.value(m_startIndex);
        // The start entry ended before or after opening; a stop means a later request won.
        if (!m_entryOutcomes.contains(entry)) m_entryOutcomes.insert(entry, failure);
        checkPendingLoad();
      } else if (!failure.isEmpty()) {
        emit errorOccurred(failure);
      }
      publishEvent();
      return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:  // began after opening or a seek, or started over
      m_clock.restarted(steady_clock::now());
      clockChanged();
      return;
    case MPV_EVENT_GET_PROPERTY_REPLY:
      positionRead(event);
      return;
    case MPV_EVENT_PROPERTY_CHANGE:
      handlePropertyChange(event);
      return;
    default:
      return;
  }
}

void MpvAudioPlayer::handlePropertyChange(const mpv_event &event) {
  const auto *property = static_cast<const mpv_event_property *>(event.data);
  const QByteArray name(property->name);
  const bool has = property->format != MPV_FORMAT_NONE && property->data;
  auto flag = [&] { return has && *static_cast<const int *>(property->data) != 0; };
  auto number = [&] { return has ? *static_cast<const double *>(property->data) : 0.0; };

  if (name == "pause") {
    const bool playing = has && !flag();
    if (playing != m_clock.playing()) {
      m_clock.setPlaying(playing, steady_clock::now());
      clockChanged();
      emit playingChanged(playing);
    }
  } else if (name == "idle-active") {
    m_idleActive = flag();
    publishEvent();
  } else if (name == "paused-for-cache") {
    m_clock.setWaitingForData(flag(), steady_clock::now());
    clockChanged();
    publishEvent();
  } else if (name == "playlist-pos") {
    // The engine reports -1 once the last entry ended; the position stays on that entry.
    // While a queue is being handed over the position passes through other entries.
    const std::int64_t pos = has ? *static_cast<const std::int64_t *>(property->data) : -1;
    // After a device failure the position stays at the entry that failed until a new try.
    if (!m_load && !m_outputFailed && m_outputStopReply == 0 && m_rearrangeReply == 0 && pos >= 0 &&
        pos < m_queueSize) {
      m_currentIndex = int(pos);
      publishEvent();
    }
  } else if (name == "duration") {
    std::optional<milliseconds> duration;
    if (has) duration = fromSeconds(number());
    if (duration != m_clock.duration()) {
      m_clock.setDuration(duration);
      emit durationChanged(duration);
      publishEvent();
    }
  } else if (name == "speed") {
    if (has && number() != m_clock.speed()) {
      m_clock.setSpeed(number(), steady_clock::now());
      clockChanged();
    }
  } else if (name == "volume") {
    if (has) {
      const double volume = std::clamp(number() / 100.0, 0.0, 1.0);
      if (volume != m_volume) {
        m_volume = volume;
        emit volumeChanged(m_volume);
      }
    }
  }
}

milliseconds MpvAudioPlayer::position() const { return m_clock.at(steady_clock::now()); }

void MpvAudioPlayer::clockChanged() {
  if (!m_clock.running()) m_positionTimer.stop();
  readPosition();
}

void MpvAudioPlayer::readPosition() {
  if (!m_client.attached() || !m_clock.wantReading()) return;
  const quint64 id = m_client.readNumber("time-pos");
  if (id == 0) {
    if (m_clock.running()) m_positionTimer.start(1000);  // try again later
    return;
  }
  m_positionRequest = id;
  m_clock.readingSent();
  if (const quint64 buffered = m_client.readNumber("demuxer-cache-time")) m_bufferedRequest = buffered;
}

void MpvAudioPlayer::positionRead(const mpv_event &event) {
  const auto *property = static_cast<const mpv_event_property *>(event.data);
  const bool has = event.error >= 0 && property && property->format == MPV_FORMAT_DOUBLE && property->data;
  const milliseconds value = has ? fromSeconds(*static_cast<const double *>(property->data)) : milliseconds{0};
  if (event.reply_userdata == m_bufferedRequest) {
    m_bufferedRequest = 0;
    m_buffered = value;
    return;
  }
  if (event.reply_userdata != m_positionRequest) return;
  m_positionRequest = 0;
  const PositionClock::Taken taken = m_clock.take(has ? std::optional(value) : std::nullopt, steady_clock::now());
  if (taken.askAgain) {
    readPosition();  // this one may be out of date
    return;
  }
  if (taken.tell) emit positionChanged(taken.position);
  if (taken.nextReadingIn) m_positionTimer.start(*taken.nextReadingIn);
}

ProcessingState MpvAudioPlayer::processingState() const {
  if (m_fileLoading) return ProcessingState::Loading;
  if (m_idleActive) return m_lastEnd == EndReason::Eof ? ProcessingState::Completed : ProcessingState::Idle;
  if (m_clock.waitingForData()) return ProcessingState::Buffering;
  return ProcessingState::Ready;
}

void MpvAudioPlayer::publishEvent() {
  const PlaybackEvent event = playbackEvent();
  // One event per change of state or position; a duration that arrives or goes counts too,
  // except once the queue has completed (exactly one "completed" event per end of queue).
  if (m_eventPublished && event.processingState == m_lastEvent.processingState &&
      event.currentIndex == m_lastEvent.currentIndex &&
      (event.processingState == ProcessingState::Completed || event.duration == m_lastEvent.duration))
    return;
  m_eventPublished = true;
  m_lastEvent = event;
  emit playbackEventOccurred(event);
}

QString MpvAudioPlayer::failureOf(std::int64_t entry, int engineError) const {
  const auto own = m_entryFailure.constFind(entry);
  return own != m_entryFailure.cend() ? own.value() : m_client.errorText(engineError);
}

void MpvAudioPlayer::checkOpening() {
  const QString location = m_client.text("stream-open-filename");
  if (location.isEmpty() || location.contains(QLatin1String("://"))) return;  // an address or a stand-in
  const QString reason = unplayableFileReason(location);
  if (reason.isEmpty()) return;
  // A pipe would hold the engine in its open for as long as nobody writes to it.
  m_entryFailure.insert(m_currentEntryId, reason);
  m_client.setText("stream-open-filename", "memory://");
}

void MpvAudioPlayer::openTimedOut() {
  const std::int64_t entry = m_openingEntry;
  if (!m_client.attached() || entry < 0 || entry != m_currentEntryId || !m_fileLoading) return;
  const QString reason =
      QStringLiteral("the source did not open within %1 s").arg(double(m_openLimit.count()) / 1000.0);
  m_entryFailure.insert(entry, reason);
  m_givenUp.insert(entry);
  if (m_load && (entry == m_startEntryId || m_startEntryId < 0)) {
    m_entryOutcomes.insert(entry, reason);
    checkPendingLoad();
  } else {
    emit errorOccurred(reason);
  }
  // Give it up and go on with the next source (the queue repeats, so after the last the first).
  if (m_queueSize > 0) {
    const int position = m_currentIndex.value_or(0);
    try {
      m_client.send(command("playlist-play-index", QByteArray::number((position + 1) % m_queueSize)));
    } catch (const PlayerError &) {
    }
  }
}

void MpvAudioPlayer::outputFailure(const QString &message) {
  qCDebug(lcEngine, "the sound device failed: %s", qUtf8Printable(message));
  m_outputFailed = true;
  m_fileLoading = false;
  m_lastEnd = EndReason::Error;
  try {
    // The engine has gone on to the next entries already: stop it (keeping the queue) and
    // pause, so that it waits at the entry that failed.
    m_outputStopReply = m_client.send(command("stop", "keep-playlist"));
    m_client.send(command("set", "pause", "yes"));
  } catch (...) {
    m_outputStopReply = 0;
  }
  if (m_load) settleLoad(message);  // setSources throws OutputError
  const auto now = steady_clock::now();
  m_clock.setOpen(false, now);
  const bool wasPlaying = m_clock.playing();
  m_clock.setPlaying(false, now);
  if (wasPlaying) emit playingChanged(false);
  clockChanged();
  publishEvent();
  emit outputFailed(message);
}

void MpvAudioPlayer::checkPendingLoad() {
  if (!m_load || m_startEntryId < 0) return;
  const auto outcome = m_entryOutcomes.constFind(m_startEntryId);
  if (outcome != m_entryOutcomes.cend()) settleLoad(outcome.value());
}

void MpvAudioPlayer::releaseStart() {
  m_holdStart = false;
  const quint64 hook = std::exchange(m_heldHook, 0);
  if (hook == 0 || !m_client.attached()) return;
  m_client.continueHook(hook);
  if (m_openingEntry == m_currentEntryId && m_fileLoading) m_openTimer.start(m_openLimit);
}

void MpvAudioPlayer::settleLoad(QString error) {
  releaseStart();
  m_entryOutcomes.clear();
  if (const auto started = std::exchange(m_loadStarted, nullptr)) m_client.settle(started, error);
  if (const auto load = std::exchange(m_load, nullptr)) m_client.settle(load, error);
}

QCoro::Task<> MpvAudioPlayer::runCommand(QList<QByteArray> args) {
  co_await engine();
  co_await m_client.run(std::move(args));
}

QList<QByteArray> MpvAudioPlayer::engineLocations(const QList<AudioSource> &sources, QHash<int, QString> &rejected) {
  // A source that cannot be handed over fails alone: the engine gets a stand-in that fails at
  // once in its place, and the others play.
  QList<QByteArray> locations;
  locations.reserve(sources.size());
  for (int i = 0; i < sources.size(); ++i) {
    try {
      locations.append(engineLocation(sources[i]).toUtf8());
    } catch (const PlayerError &error) {
      rejected.insert(i, error.message());
      locations.append(QByteArrayLiteral("memory://"));
    }
  }
  return locations;
}

QCoro::Task<std::optional<MpvAudioPlayer::Located>> MpvAudioPlayer::locate(QList<AudioSource> sources) {
  QPointer<MpvAudioPlayer> self(this);
  const quint64 handOver = ++m_locatings;
  const qsizetype size = sources.size();
  auto locating = [sources = std::move(sources)] {
    Located found;
    found.locations = engineLocations(sources, found.rejected);
    return found;
  };
  QCoro::Task<Located> finding = Workers::runIfLong(size, std::move(locating));
  Located found = co_await std::move(finding);
  if (!self || handOver != m_locatings) co_return std::nullopt;  // a later queue took its place
  co_return found;
}

QCoro::Task<> MpvAudioPlayer::setSources(QList<AudioSource> sources, int startIndex) {
  if (sources.isEmpty()) throw PlayerError(QStringLiteral("no source to play"));
  std::optional<Located> found = co_await locate(sources);
  if (!found) co_return;  // overtaken
  const QList<QByteArray> locations = std::move(found->locations);
  QHash<int, QString> rejected = std::move(found->rejected);
  co_await engine();

  const int start = std::clamp(startIndex, 0, int(sources.size()) - 1);
  settleLoad(QString());  // an earlier request still waiting is overtaken: it ends quietly
  auto load = std::make_shared<Answer>();
  m_load = load;
  m_loadReplies.clear();
  m_entryOutcomes.clear();
  m_startIndex = start;
  m_startEntryId = -1;
  m_queueSize = int(sources.size());
  m_lastEnd = EndReason::None;
  m_rejected = std::move(rejected);
  m_entryFailure.clear();
  m_givenUp.clear();
  m_outputFailed = false;  // a new queue tries the sound device again

  m_currentIndex = start;
  qCDebug(lcEngine, "queue of %lld handed over, starting at %d (%lld not playable)", qlonglong(sources.size()), start,
          qlonglong(m_rejected.size()));
  QPointer<MpvAudioPlayer> alive(this);
  try {
    // The start source replaces the playlist and starts at once; the others are appended
    // and the start entry is moved behind the ones that come before it.
    const quint64 first = m_client.send(command("loadfile", locations[start], "replace"));
    m_loadReplies.insert(first, start);
    m_holdStart = true;
    // The other entries wait until the engine has begun the start entry: an engine that leaves
    // its idle state after the playlist was rearranged may begin with the first entry instead.
    // Begun, the start entry is held before it opens until they are in place.
    auto started = std::make_shared<Answer>();
    m_loadStarted = started;
    co_await AnswerAwaiter{started.get()};
    if (m_load == load) co_await sendQueue(locations, start, first);
  } catch (...) {
    if (alive && m_load == load) {
      m_load.reset();
      releaseStart();
    }
    throw;
  }
  const QString error = co_await AnswerAwaiter{load.get()};
  if (!error.isEmpty()) {
    if (m_outputFailed) throw OutputError(error);
    throw PlayerError(error);
  }
}

QCoro::Task<> MpvAudioPlayer::play() {
  if (m_outputFailed) {
    // The sound device failed: open the entry it stopped at again, which tries the device.
    co_await engine();
    m_outputFailed = false;
    m_client.send(command("playlist-play-index", QByteArray::number(m_currentIndex.value_or(0))));
  }
  co_await runCommand(command("set", "pause", "no"));
}

QCoro::Task<> MpvAudioPlayer::pause() { co_await runCommand(command("set", "pause", "yes")); }

QCoro::Task<> MpvAudioPlayer::seek(milliseconds position, std::optional<int> index) {
  if (position.count() < 0) position = milliseconds{0};
  if (index) {
    co_await engine();
    if (*index < 0 || *index >= m_queueSize) throw PlayerError(QStringLiteral("no source at %1").arg(*index));
    if (position.count() != 0)
      throw PlayerError(QStringLiteral("only the start of another source can be sought"));
    // Restarts the entry even when it is the current one or the queue has ended.
    m_outputFailed = false;  // and tries the sound device again
    co_await runCommand(command("playlist-play-index", QByteArray::number(*index)));
    co_return;
  }
  if (m_idleActive && !m_fileLoading) co_return;  // nothing to seek in
  const quint64 starts = m_fileStarts;
  const bool open = m_clock.open();
  QPointer<MpvAudioPlayer> alive(this);
  m_clock.seekSent(position);
  try {
    co_await runCommand(command("seek", secondsText(position), "absolute+exact"));
  } catch (const PlayerError &) {
    if (alive) m_clock.seekRefused();
    // Refused because no source was open when it arrived: the one it was meant for had ended
    // or the next was still opening. There was nothing to seek in.
    if (alive && (!open || !m_clock.open() || m_fileStarts != starts)) co_return;
    throw;
  }
}

QCoro::Task<> MpvAudioPlayer::setVolume(double volume) {
  const double clamped = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0);
  co_await runCommand(command("set", "volume", QByteArray::number(clamped * 100.0, 'f', 2)));
}

QCoro::Task<> MpvAudioPlayer::rearrange(QList<AudioSource> sources, int current) {
  if (sources.isEmpty()) throw PlayerError(QStringLiteral("no source to play"));
  current = std::clamp(current, 0, int(sources.size()) - 1);
  std::optional<Located> found = co_await locate(sources);
  if (!found) co_return;  // overtaken
  const QList<QByteArray> locations = std::move(found->locations);
  QHash<int, QString> rejected = std::move(found->rejected);
  co_await engine();
  if (m_load || (m_idleActive && !m_fileLoading) || m_outputFailed) {
    // Nothing is open to keep: hand the queue over, waiting at the current source.
    co_await pause();
    co_await setSources(std::move(sources), current);
    co_return;
  }
  m_queueSize = int(sources.size());
  m_rejected = std::move(rejected);
  m_loadReplies.clear();
  m_currentIndex = current;
  // The engine keeps the entry it plays when its playlist is cleared; the others are appended
  // in order and the kept entry is moved to its place.
  co_await sendQueue(locations, current, m_client.send(command("playlist-clear")));
}

QCoro::Task<> MpvAudioPlayer::sendQueue(QList<QByteArray> locations, int fixed, quint64 last) {
  QPointer<MpvAudioPlayer> alive(this);
  const quint64 turn = ++m_handOverTurn;
  m_rearrangeReply = kHandOverUnderWay;
  try {
    for (int i = 0; i < locations.size(); ++i) {
      if (i == fixed) continue;
      if (!m_client.hasRoom()) {
        co_await m_client.roomForCommands();
        if (!alive || turn != m_handOverTurn) co_return;  // a later hand-over took over
      }
      last = m_client.send(command("loadfile", locations[i], "append"));
      m_loadReplies.insert(last, i);
    }
    if (fixed > 0) last = m_client.send(command("playlist-move", "0", QByteArray::number(fixed + 1)));
  } catch (...) {
    if (alive && turn == m_handOverTurn) m_rearrangeReply = 0;
    throw;
  }
  // Nothing sent that is still unanswered: the engine is in step already.
  m_rearrangeReply = last > m_client.answeredUpTo() ? last : 0;
  if (m_rearrangeReply == 0) releaseStart();
  publishEvent();
}

QCoro::Task<> MpvAudioPlayer::setLoopCurrent(bool loop) {
  co_await runCommand(command("set", "loop-file", loop ? "inf" : "no"));
}

QCoro::Task<> MpvAudioPlayer::setVolumeLevelling(VolumeLevelling mode) {
  const char *gain = mode == VolumeLevelling::Track ? "track" : mode == VolumeLevelling::Album ? "album" : "no";
  // The gain is lowered where the tags' peak says it would clip.
  co_await runCommand(command("set", "replaygain-clip", "yes"));
  co_await runCommand(command("set", "replaygain", gain));
}

QCoro::Task<> MpvAudioPlayer::dispose() {
  if (!m_claimed) {
    // Never used: end the engine's start, off this thread.
    m_claimed = true;
    if (!m_startRequested) co_return;
    QFuture<void> ending = Workers::run([starting = m_starting]() mutable { endEngine(starting.result()); });
    co_await ending;
    co_return;
  }
  m_openTimer.stop();
  m_positionTimer.stop();
  m_startError.clear();
  if (!m_client.attached()) co_return;
  // Whoever still waits is answered now.
  const QString released = QStringLiteral("the player has been released");
  QFuture<void> ending = m_client.release(released);
  settleLoad(released);
  co_await ending;
}

bool MpvAudioPlayer::waitForReleases(std::chrono::milliseconds limit) { return MpvClient::waitForReleases(limit); }
