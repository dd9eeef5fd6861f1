/*
 * Carries commands and property reads to libmpv's asynchronous client API and brings its events
 * back to the owner's thread. An engine wake-up becomes one queued drain, which settles the
 * coroutine waiting under a reply id and then passes the event to the handler. Commands and reads
 * draw their ids from one rising counter, so a reply finds its request. Sends, reads and drains
 * recognise a released engine by the null handle.
 */
#include "platform/mpv_client.h"

#include "platform/audio_player.h"
#include "platform/mpv_library.h"

#include <QPointer>
#include <QPromise>

#include <mpv/client.h>

#include <thread>
#include <utility>

MpvClient::MpvClient(EventHandler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {}

// Blocks until the engine has shut down, unlike release(), after which nothing is left to do here.
// The callback goes first, so no engine thread can call into a dying object.
MpvClient::~MpvClient() {
  if (!m_handle) return;
  m_api->setWakeupCallback(m_handle, nullptr, nullptr);
  m_api->terminateDestroy(std::exchange(m_handle, nullptr));
}

void MpvClient::attach(const MpvApi *api, mpv_handle *handle) {
  m_api = api;
  m_handle = handle;
  m_api->setWakeupCallback(m_handle, &MpvClient::wakeup, this);
  wakeup(this);  // events that arrived meanwhile are waiting in the engine's queue
}

void MpvClient::wakeup(void *context) {
  // Called on an engine thread: only schedule one drain on the owner's thread.
  auto *self = static_cast<MpvClient *>(context);
  // A burst of ten wake-ups before the drain runs posts one call, since only the first finds the
  // flag false.
  if (!self->m_wakePending.exchange(true))
    QMetaObject::invokeMethod(self, &MpvClient::drainEvents, Qt::QueuedConnection);
}

void MpvClient::drainEvents() {
  // Cleared before the loop: clearing it afterwards could lose an event that arrived just after
  // the last poll.
  m_wakePending = false;  // a wake-up from now on schedules another drain
  QPointer<MpvClient> alive(this);
  // The handler may delete this object or release the engine, so both are checked before each
  // poll.
  while (alive && m_handle) {
    const mpv_event *event = m_api->waitEvent(m_handle, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    if (event->event_id == MPV_EVENT_COMMAND_REPLY) commandAnswered(*event);
    m_handler(*event);
  }
}

void MpvClient::commandAnswered(const mpv_event &event) {
  const quint64 id = event.reply_userdata;
  if (m_awaitingReplies > 0) --m_awaitingReplies;
  if (m_awaitingReplies <= kMaxAwaitingReplies / 2) wakeRoomWaiters();
  m_answeredUpTo = std::max(m_answeredUpTo, id);
  // Commands sent through send() alone have no entry here; their reply reaches only the handler.
  if (const auto answer = m_commands.take(id)) settle(answer, event.error < 0 ? errorText(event.error) : QString());
}

QString MpvClient::errorText(int error) const { return QString::fromUtf8(m_api->errorString(error)); }

// The first result wins. Resuming through the event loop keeps the coroutine from running inside
// drainEvents() or release().
void MpvClient::settle(const std::shared_ptr<Answer> &answer, const QString &error) {
  if (answer->settled) return;
  answer->settled = true;
  answer->error = error;
  if (const auto waiter = std::exchange(answer->waiter, nullptr))
    QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

quint64 MpvClient::send(const QList<QByteArray> &args) {
  if (!m_handle) throw PlayerError(QStringLiteral("the player has been released"));
  std::vector<const char *> argv;
  argv.reserve(args.size() + 1);
  for (const QByteArray &arg : args) argv.push_back(arg.constData());
  argv.push_back(nullptr);
  const quint64 id = m_nextReplyId++;
  if (const int error = m_api->commandAsync(m_handle, id, argv.data()); error < 0) throw PlayerError(errorText(error));
  ++m_awaitingReplies;
  return id;
}

QCoro::Task<> MpvClient::run(QList<QByteArray> args) {
  auto answer = std::make_shared<Answer>();
  // If send() throws, nothing is inserted. The local shared pointer keeps the answer alive after
  // commandAnswered() takes it from the table.
  m_commands.insert(send(args), answer);
  const QString error = co_await AnswerAwaiter{answer.get()};
  if (!error.isEmpty()) throw PlayerError(error);
}

void MpvClient::wakeRoomWaiters() {
  for (const std::coroutine_handle<> waiter : std::exchange(m_roomWaiters, {}))
    QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

// Returns 0 when no reading was started. These requests are not counted in m_awaitingReplies,
// which only command replies lower.
quint64 MpvClient::readNumber(const char *name) {
  if (!m_handle) return 0;
  const quint64 id = m_nextReplyId++;
  return m_api->getPropertyAsync(m_handle, id, name, MPV_FORMAT_DOUBLE) < 0 ? 0 : id;
}

QString MpvClient::text(const char *name) const {
  char *value = m_api->getPropertyString(m_handle, name);
  const QString text = value ? QString::fromUtf8(value) : QString();
  if (value) m_api->free(value);
  return text;
}

void MpvClient::setText(const char *name, const char *value) { m_api->setPropertyString(m_handle, name, value); }

void MpvClient::continueHook(quint64 hook) { m_api->hookContinue(m_handle, hook); }

// The thread uses only its captured copies, so this object may be destroyed before the engine has
// ended.
QFuture<void> MpvClient::release(const QString &message) {
  mpv_handle *handle = std::exchange(m_handle, nullptr);
  if (!handle) return QtFuture::makeReadyFuture();
  const MpvApi *api = m_api;
  api->setWakeupCallback(handle, nullptr, nullptr);
  // Whoever still waits is answered now.
  for (const auto &answer : std::exchange(m_commands, {})) settle(answer, message);
  wakeRoomWaiters();  // they find the engine gone
  // Not on this thread, and not on the shared pool either, which the application waits for
  // when it ends.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> ending = done->future();
  // Counted before the thread starts, so waitForReleases() cannot miss it.
  releases().begin();
  std::thread([api, handle, done] {
    api->terminateDestroy(handle);
    done->finish();
    releases().end();
  }).detach();
  return ending;
}

MpvClient::Releases &MpvClient::releases() {
  static Releases pending;
  return pending;
}

void MpvClient::Releases::begin() {
  std::lock_guard lock(mutex);
  ++running;
}

void MpvClient::Releases::end() {
  std::lock_guard lock(mutex);
  --running;
  finished.notify_all();
}

bool MpvClient::waitForReleases(std::chrono::milliseconds limit) {
  Releases &pending = releases();
  std::unique_lock lock(pending.mutex);
  // With two engines ending, the first leaves running at 1 and the wait goes on; false means the
  // limit passed first.
  return pending.finished.wait_for(lock, limit, [&] { return pending.running == 0; });
}
