#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct mpv_handle;
struct mpv_event;
struct MpvApi;

// The sound engine's client handle and its event loop.
//
// Events come from the engine's wake-up callback (any thread) and are drained on the thread
// that owns this object through one queued invocation; each is handed to the owner's handler
// there. Commands are sent without blocking and answered by a reply event: the engine's client
// holds a limited number of events, replies included, and refuses commands once it is full,
// so whoever sends many waits for room (see roomForCommands()).
class MpvClient : public QObject {
  Q_OBJECT

 public:
  using EventHandler = std::function<void(const mpv_event &)>;

  explicit MpvClient(EventHandler handler, QObject *parent = nullptr);
  // Ends a handle still held, here and now.
  ~MpvClient() override;

  // Takes over a started engine: its events are handled from now on, those that arrived
  // meanwhile first.
  void attach(const MpvApi *api, mpv_handle *handle);
  bool attached() const { return m_handle != nullptr; }

  // Gives the handle up (nothing is handled after this): whoever waits for a reply is answered
  // with `message` and the engine is shut down on a thread of its own (shutting it down may
  // wait on a stalled network source). The future finishes when it has ended.
  QFuture<void> release(const QString &message);
  // Waits at most `limit` for released engines to finish shutting down; true when none is left.
  static bool waitForReleases(std::chrono::milliseconds limit);

  // The engine's text for an error code.
  QString errorText(int error) const;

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

  // Sends a command without waiting; returns its reply id. Throws PlayerError when the
  // engine refuses it at once or was released.
  quint64 send(const QList<QByteArray> &args);
  // Sends a command and waits for the engine's answer; throws PlayerError on failure.
  QCoro::Task<> run(QList<QByteArray> args);
  // The latest command the engine has answered (it answers in the order they were sent).
  quint64 answeredUpTo() const { return m_answeredUpTo; }

  // At most this many commands are sent ahead of their replies (200 already overflowed the
  // engine's client with a queue of 10,000 songs).
  static constexpr int kMaxAwaitingReplies = 50;
  struct RoomAwaiter {
    MpvClient *client;
    bool await_ready() const noexcept { return client->hasRoom(); }
    void await_suspend(std::coroutine_handle<> waiter) { client->m_roomWaiters.push_back(waiter); }
    void await_resume() const noexcept {}
  };
  bool hasRoom() const { return m_awaitingReplies < kMaxAwaitingReplies; }
  // Resumes when fewer commands await their replies (or the engine was released).
  RoomAwaiter roomForCommands() { return RoomAwaiter{this}; }

  // Asks for a number property without waiting; its value comes as a property reply with the
  // returned id, or 0 when the request could not be made.
  quint64 readNumber(const char *name);
  // A text property now, empty when there is none.
  QString text(const char *name) const;
  void setText(const char *name, const char *value);
  // Lets the engine go on past a hook it stopped at.
  void continueHook(quint64 hook);

 private:
  struct Releases {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    void begin();
    void end();
  };
  static Releases &releases();

  static void wakeup(void *context);
  void drainEvents();
  void commandAnswered(const mpv_event &event);
  void wakeRoomWaiters();

  EventHandler m_handler;
  const MpvApi *m_api = nullptr;
  mpv_handle *m_handle = nullptr;
  std::atomic_bool m_wakePending{false};
  quint64 m_nextReplyId = 1;
  quint64 m_answeredUpTo = 0;
  QHash<quint64, std::shared_ptr<Answer>> m_commands;  // commands awaiting their reply
  int m_awaitingReplies = 0;
  std::vector<std::coroutine_handle<>> m_roomWaiters;
};
