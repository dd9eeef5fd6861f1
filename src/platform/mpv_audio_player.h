#pragma once

#include "platform/audio_player.h"
#include "platform/mpv_client.h"
#include "platform/position_clock.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct MpvApi;

// The audio player over libmpv's client API.
//
// The engine is set up for audio only and for nothing but what it is handed: no user
// configuration, no scripts (the web-video hook included), no input bindings, no terminal,
// no video, no watch-later state, nested opens limited to file and http(s). A source is
// accepted only as an absolute path of an existing file or an http:// / https:// address.
// VIREL_AUDIO_OUTPUT=null selects the null audio output (tests, CI); any other name selects
// that audio output (a name that does not exist stands for a sound device that cannot open);
// file:PATH writes the sound to the WAV file PATH as fast as it decodes (benchmarks).
//
// When the sound device cannot be opened the engine would go on to the next entry, and the
// next, failing each in turn: the player stops the engine at the entry that failed instead,
// keeps the queue, and says outputFailed once; the next play tries the device again.
//
// The whole queue becomes the engine's playlist in one step; the engine moves on by itself.
// The engine's events reach it through its client (MpvClient) on the thread that owns it.
//
// The position is not followed as the engine moves it: PositionClock says when to read it
// and where it stands in between.
//
// The engine's library is loaded and the engine started on a thread of its own, when prepare()
// is called or the first operation needs it, so that creating the player costs the window's
// start nothing; every operation waits for that start and fails with its error when it failed.
class MpvAudioPlayer final : public AudioPlayer {
  Q_OBJECT

 public:
  // Starts nothing yet: see prepare().
  explicit MpvAudioPlayer(QObject *parent = nullptr);
  ~MpvAudioPlayer() override;

  // Starts loading and starting the engine now, in the background (once; never after the
  // player was released).
  void prepare();

  QCoro::Task<> setSources(QList<AudioSource> sources, int startIndex) override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seek(std::chrono::milliseconds position, std::optional<int> index = std::nullopt) override;
  QCoro::Task<> setVolume(double volume) override;
  QCoro::Task<> rearrange(QList<AudioSource> sources, int current) override;
  QCoro::Task<> setLoopCurrent(bool loop) override;
  QCoro::Task<> setVolumeLevelling(VolumeLevelling mode) override;
  QCoro::Task<> dispose() override;

  bool playing() const override { return m_clock.playing(); }
  ProcessingState processingState() const override;
  std::optional<int> currentIndex() const override { return m_currentIndex; }
  std::chrono::milliseconds position() const override;
  std::chrono::milliseconds bufferedPosition() const override { return m_buffered; }
  std::optional<std::chrono::milliseconds> duration() const override { return m_clock.duration(); }
  double speed() const override { return m_clock.speed(); }
  double volume() const override { return m_volume; }

  // The text the engine is given for `source`; throws PlayerError when the source is not an
  // absolute path of an existing file or not an http(s) address. An address is handed over
  // escaped (a space becomes %20, non-ASCII letters their UTF-8 escapes).
  static QString engineLocation(const AudioSource &source);

  // Waits at most `limit` for engines released by dispose() to finish shutting down (at exit,
  // before the process ends); true when none is left.
  static bool waitForReleases(std::chrono::milliseconds limit);

  // Why the engine must not open `path` as a song now (not there, a folder, a pipe, a
  // device), or an empty text when it is a regular file.
  static QString unplayableFileReason(const QString &path);

  // How long the engine may take to open one source before it is given up and the queue
  // moves on (10 s unless changed; tests shorten it).
  static constexpr std::chrono::milliseconds kOpenTimeLimit{10000};
  void setOpenTimeLimit(std::chrono::milliseconds limit) { m_openLimit = limit; }

 private:
  enum class EndReason { None, Eof, Stop, Error, Other };
  using Answer = MpvClient::Answer;
  using AnswerAwaiter = MpvClient::AnswerAwaiter;

  void handleEvent(const mpv_event &event);
  void handlePropertyChange(const mpv_event &event);

  // Waits for the engine, then sends a command and waits for its answer; throws PlayerError
  // on failure.
  QCoro::Task<> runCommand(QList<QByteArray> args);

  // The sound device failed while opening the entry `entry`: stop there (see outputFailed).
  void outputFailure(const QString &message);

  // The engine locations of `sources`; one that cannot be handed over gets a stand-in that
  // fails at once, its reason in `rejected` under its position.
  static QList<QByteArray> engineLocations(const QList<AudioSource> &sources, QHash<int, QString> &rejected);
  struct Located {
    QList<QByteArray> locations;
    QHash<int, QString> rejected;
  };
  // The same for a queue to hand over; a long list's on a worker (each of its files is looked
  // for on disk: a queue of a whole library of 100,000 songs took 0.3 s). None when a later
  // queue was handed over meanwhile, or the player is gone: the call ends quietly.
  QCoro::Task<std::optional<Located>> locate(QList<AudioSource> sources);
  // Appends `locations` but the entry `fixed` (at the engine's position 0 already, sent with
  // the command `last`) in order, paced to the engine's reply queue, and moves `fixed` to its
  // place. Stops quietly when a later hand-over begins meanwhile.
  QCoro::Task<> sendQueue(QList<QByteArray> locations, int fixed, quint64 last);

  void checkPendingLoad();
  // The engine is about to open the current entry: a file that is no longer a regular file
  // (replaced by a pipe or a folder, deleted) is swapped for a source that fails at once.
  void checkOpening();
  void openTimedOut();
  // The failure text of an entry that ended with an error.
  QString failureOf(std::int64_t entry, int engineError) const;
  void settleLoad(QString error);
  // Lets the start entry held at its opening go on (see m_holdStart).
  void releaseStart();
  void publishEvent();

  // After anything that may start, stop or move the clock: a fresh reading is asked for (the
  // next one while it runs comes just after the next whole second).
  void clockChanged();
  void readPosition();
  void positionRead(const mpv_event &event);

  // The engine's start in the background: its handle, or why it could not start.
  struct EngineStart {
    const MpvApi *api = nullptr;
    mpv_handle *handle = nullptr;
    QString error;
  };
  static EngineStart startEngine(QString output);
  static EngineStart startedEngine(const QString &output);  // startEngine's work
  static void endEngine(const EngineStart &start);
  // Waits until the engine has started and takes it over; throws PlayerError when it could
  // not start or the player was released.
  QCoro::Task<> engine();
  // Ends an engine that was started but never taken over.
  void dropUnclaimedEngine();

  bool m_startRequested = false;
  QFuture<EngineStart> m_starting;
  bool m_claimed = false;   // the started engine was taken over (by m_client, or it failed)
  QString m_startError;
  MpvClient m_client{[this](const mpv_event &event) { handleEvent(event); }, this};

  // The load in progress: its answer, the reply ids of its loadfile commands with their
  // queue positions, the start position and the engine's id of the start entry once known.
  std::shared_ptr<Answer> m_load;
  // Settled when the engine begins the start entry of the load under way (or the load ends).
  std::shared_ptr<Answer> m_loadStarted;
  // From a new queue's first command until the rest of the queue is in place, the engine's
  // start entry is held at its opening (m_heldHook, the engine's hook id, once it is there).
  bool m_holdStart = false;
  quint64 m_heldHook = 0;
  QHash<quint64, int> m_loadReplies;
  int m_startIndex = 0;
  std::int64_t m_startEntryId = -1;
  QHash<std::int64_t, QString> m_entryOutcomes;  // entry id -> "" (opened) or the failure text
  int m_queueSize = 0;
  // Counts the calls that hand over a queue: one overtaken while its sources were located
  // ends quietly, as an overtaken load does.
  quint64 m_locatings = 0;

  // Sources of the current queue that were not handed to the engine (position -> why); the
  // engine holds a stand-in there that fails at once, so the others still play.
  QHash<int, QString> m_rejected;
  // The reply id of the last command of a hand-over or rearrangement under way (or
  // kHandOverUnderWay while its commands are still being sent): until it arrives, the positions
  // the engine passes through are not followed.
  static constexpr quint64 kHandOverUnderWay = ~quint64(0);
  quint64 m_rearrangeReply = 0;
  quint64 m_handOverTurn = 0;  // the latest hand-over begun
  QHash<std::int64_t, QString> m_entryFailure;  // engine entry id -> our own failure text
  QSet<std::int64_t> m_givenUp;                 // entries whose opening ran out of time
  QTimer m_openTimer;
  std::chrono::milliseconds m_openLimit = kOpenTimeLimit;
  std::int64_t m_openingEntry = -1;

  // Engine state as last observed.
  std::int64_t m_currentEntryId = -1;
  bool m_fileLoading = false;
  // How many sources have started (a seek is refused by the engine between two sources; the
  // clock knows whether one is open, playing, waiting for data, and at what speed).
  quint64 m_fileStarts = 0;
  bool m_idleActive = true;
  EndReason m_lastEnd = EndReason::None;
  std::optional<int> m_currentIndex;
  PositionClock m_clock;
  QTimer m_positionTimer;
  quint64 m_positionRequest = 0;  // the reading under way, if any
  quint64 m_bufferedRequest = 0;
  std::chrono::milliseconds m_buffered{0};
  double m_volume = 1.0;
  // The sound device failed; play() and seeks to a source try it again.
  bool m_outputFailed = false;
  // The reply id of the stop sent after a device failure: until it arrives, the entries the
  // engine still ran through on its own are not followed.
  quint64 m_outputStopReply = 0;
  PlaybackEvent m_lastEvent;
  bool m_eventPublished = false;
};
