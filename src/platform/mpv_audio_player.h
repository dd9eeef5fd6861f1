#pragma once

#include "platform/audio_player.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <vector>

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
// Events come from the engine's wake-up callback (any thread) and are drained on the thread
// that owns this object through one queued invocation.
//
// The position is not followed as the engine moves it (a dozen events a second): it is read
// when playback starts, stops, jumps or changes speed, and while it plays just after each
// whole second it passes; position() runs on from the last reading in between.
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

  bool playing() const override { return m_playing; }
  ProcessingState processingState() const override;
  std::optional<int> currentIndex() const override { return m_currentIndex; }
  std::chrono::milliseconds position() const override;
  std::chrono::milliseconds bufferedPosition() const override { return m_buffered; }
  std::optional<std::chrono::milliseconds> duration() const override { return m_duration; }
  double speed() const override { return m_speed; }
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
  struct Releases {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    void begin();
    void end();
  };
  static Releases &releases();

  enum class EndReason { None, Eof, Stop, Error, Other };

  // An answer one coroutine waits for: a command's reply or the outcome of a load. Settled
  // once; the waiter is resumed through the event loop, never from inside an engine event.
  struct Answer {
    bool settled = false;
    QString error;  // empty on success
    std::coroutine_handle<> waiter;
  };
  // Holds a plain pointer: the owner is a named local of the awaiting coroutine (a temporary
  // owning a shared pointer inside a co_await expression is destroyed twice by GCC 12).
  struct AnswerAwaiter {
    Answer *answer;
    bool await_ready() const noexcept { return answer->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { answer->waiter = waiter; }
    QString await_resume() const { return answer->error; }
  };
  void settle(const std::shared_ptr<Answer> &answer, const QString &error);

  static void wakeup(void *context);
  void drainEvents();
  void handleEvent(const mpv_event &event);
  void handlePropertyChange(const mpv_event &event);

  // Sends a command without waiting; returns its reply id. Throws PlayerError when the
  // engine refuses it at once.
  quint64 sendCommand(const QList<QByteArray> &args);
  // Sends a command and waits for the engine's answer; throws PlayerError on failure.
  QCoro::Task<> runCommand(QList<QByteArray> args);

  // The sound device failed while opening the entry `entry`: stop there (see outputFailed).
  void outputFailure(const QString &message);

  // The engine locations of `sources`; one that cannot be handed over gets a stand-in that
  // fails at once, its reason in `rejected` under its position.
  static QList<QByteArray> engineLocations(const QList<AudioSource> &sources, QHash<int, QString> &rejected);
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
  void setPosition(std::chrono::milliseconds position, bool jumped);

  // The position clock: runs from the last reading while a source plays (open, not paused, not
  // waiting for data). After anything that may start, stop or move it, updateClock() holds it
  // where it is and asks the engine for a fresh reading; a reading while it runs asks for the
  // next one just after the next whole second.
  bool clockShouldRun() const;
  std::chrono::milliseconds clockAt(std::chrono::steady_clock::time_point when) const;
  void holdClock();
  void updateClock();
  void readPosition();
  void positionRead(const mpv_event &event);

  // The engine's start in the background: its handle, or why it could not start.
  struct EngineStart {
    const MpvApi *api = nullptr;
    mpv_handle *handle = nullptr;
    QString error;
  };
  static EngineStart startEngine(QString output);
  static void endEngine(const EngineStart &start);
  QString errorText(int error) const;
  // Waits until the engine has started and takes it over; throws PlayerError when it could
  // not start or the player was released.
  QCoro::Task<> engine();
  // Ends an engine that was started but never taken over.
  void dropUnclaimedEngine();

  bool m_startRequested = false;
  QFuture<EngineStart> m_starting;
  bool m_claimed = false;   // the started engine was taken over (m_mpv set, or it failed)
  QString m_startError;
  const MpvApi *m_api = nullptr;
  mpv_handle *m_mpv = nullptr;
  std::atomic_bool m_wakePending{false};
  quint64 m_nextReplyId = 1;
  QHash<quint64, std::shared_ptr<Answer>> m_commands;  // commands awaiting their reply

  // The load in progress: its answer, the reply ids of its loadfile commands with their
  // queue positions, the start position and the engine's id of the start entry once known.
  std::shared_ptr<Answer> m_load;
  // Settled when the engine begins the start entry of the load under way (or the load ends).
  std::shared_ptr<Answer> m_loadStarted;
  // From a new queue's first command until the rest of the queue is in place, the engine's
  // start entry is held at its opening (m_heldHook, the engine's hook id, once it is there).
  bool m_holdStart = false;
  quint64 m_heldHook = 0;
  quint64 m_answeredUpTo = 0;  // the latest command the engine has answered
  QHash<quint64, int> m_loadReplies;
  int m_startIndex = 0;
  std::int64_t m_startEntryId = -1;
  QHash<std::int64_t, QString> m_entryOutcomes;  // entry id -> "" (opened) or the failure text
  int m_queueSize = 0;

  // Sources of the current queue that were not handed to the engine (position -> why); the
  // engine holds a stand-in there that fails at once, so the others still play.
  QHash<int, QString> m_rejected;
  // The reply id of the last command of a hand-over or rearrangement under way (or
  // kHandOverUnderWay while its commands are still being sent): until it arrives, the positions
  // the engine passes through are not followed.
  static constexpr quint64 kHandOverUnderWay = ~quint64(0);
  quint64 m_rearrangeReply = 0;
  quint64 m_handOverTurn = 0;  // the latest hand-over begun

  // The engine's client holds a limited number of events, replies included, and refuses
  // commands once it is full: a long queue is sent at most kMaxAwaitingReplies commands ahead
  // of their replies (200 already overflowed it with a queue of 10,000 songs).
  static constexpr int kMaxAwaitingReplies = 50;
  int m_awaitingReplies = 0;
  std::vector<std::coroutine_handle<>> m_roomWaiters;
  struct RoomAwaiter {
    MpvAudioPlayer *player;
    bool await_ready() const noexcept { return player->m_awaitingReplies < kMaxAwaitingReplies; }
    void await_suspend(std::coroutine_handle<> waiter) { player->m_roomWaiters.push_back(waiter); }
    void await_resume() const noexcept {}
  };
  void wakeRoomWaiters();
  QHash<std::int64_t, QString> m_entryFailure;  // engine entry id -> our own failure text
  QSet<std::int64_t> m_givenUp;                 // entries whose opening ran out of time
  QTimer m_openTimer;
  std::chrono::milliseconds m_openLimit = kOpenTimeLimit;
  std::int64_t m_openingEntry = -1;

  // Engine state as last observed.
  std::int64_t m_currentEntryId = -1;
  bool m_fileLoading = false;
  // A source is open (loaded and not yet ended), and how many have started: a seek is refused
  // by the engine between two sources.
  bool m_fileOpen = false;
  quint64 m_fileStarts = 0;
  bool m_idleActive = true;
  bool m_pausedForCache = false;
  EndReason m_lastEnd = EndReason::None;
  bool m_playing = false;
  std::optional<int> m_currentIndex;
  std::chrono::milliseconds m_position{0};  // the last reading (or where the clock was held)
  std::chrono::steady_clock::time_point m_positionAt;  // when it was taken
  bool m_clockRunning = false;
  QTimer m_positionTimer;
  quint64 m_positionRequest = 0;  // the reading under way, if any
  bool m_readAgain = false;       // asked for again while one was under way
  quint64 m_bufferedRequest = 0;
  std::optional<std::chrono::milliseconds> m_pausedSeek;  // where a seek while paused went
  std::chrono::milliseconds m_reportedPosition{-1};
  std::chrono::milliseconds m_buffered{0};
  std::optional<std::chrono::milliseconds> m_duration;
  double m_speed = 1.0;
  double m_volume = 1.0;
  // The sound device failed; play() and seeks to a source try it again.
  bool m_outputFailed = false;
  // The reply id of the stop sent after a device failure: until it arrives, the entries the
  // engine still ran through on its own are not followed.
  quint64 m_outputStopReply = 0;
  PlaybackEvent m_lastEvent;
  bool m_eventPublished = false;
};
