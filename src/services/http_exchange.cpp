#include "services/http_exchange.h"

#include "foundation/errors.h"
#include "foundation/guarded.h"
#include "foundation/log.h"
#include "services/http_answer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace HttpExchange {

namespace {

// One request of an exchange (a redirect that is followed makes another), handed to the
// network thread. The caller sets it up and then touches it only after it has finished; the
// network thread reads and writes it while it runs.
struct Transfer {
  Transfer(const Request &request, qint64 *received)
      : head({request.maxBodyBytes, request.requireKnownEnd}),
        body(request.maxBodyBytes, request.sink ? &request.sink : nullptr, request.url.host(), received) {}
  ~Transfer() {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
  Transfer(const Transfer &) = delete;
  Transfer &operator=(const Transfer &) = delete;

  CURL *easy = nullptr;
  curl_slist *headers = nullptr;
  HttpAnswerHead head;
  HttpAnswerBody body;
  char errorText[CURL_ERROR_SIZE] = {};

  // Held by the callbacks on the network thread and by the caller when it cancels: once
  // `cancelled` is set, no callback reaches the sink and the caller is not resumed.
  std::mutex mutex;
  bool cancelled = false;
  bool finished = false;
  std::exception_ptr failure;  // what a callback threw, which stopped the transfer
  bool endedWithHead = false;  // stopped by a callback because the answer ends with its head
  CURLcode result = CURLE_OK;
  std::function<void()> resume;  // called once, on the network thread, when it has finished
};

// Runs a callback's work on `user` (a Transfer) under its lock, unless it has been cancelled.
// What the work throws is kept for the caller and stops the transfer.
template <typename Work>
size_t underLock(void *user, Work work) {
  auto *transfer = static_cast<Transfer *>(user);
  const std::lock_guard lock(transfer->mutex);
  if (transfer->cancelled) return 0;
  try {
    return work(*transfer);
  } catch (...) {
    transfer->failure = std::current_exception();
    return 0;
  }
}

// Headers past the cap, in many lines or in one that never ends, which the transfer library
// refuses by itself before it hands the line over.
ConnectionError headersTooLong() {
  return ConnectionError(QStringLiteral("the server's answer is malformed: its headers are longer than %1 bytes")
                             .arg(HttpAnswerHead::kMaxHeaderBytes));
}

size_t onHeader(char *data, size_t size, size_t count, void *user) {
  const size_t bytes = size * count;
  return underLock(user, [&](Transfer &transfer) -> size_t {
    switch (transfer.head.take(QByteArrayView(data, qsizetype(bytes)))) {
      case HttpAnswerHead::Next::MoreLines:
      case HttpAnswerHead::Next::Body:
        break;
      case HttpAnswerHead::Next::EndsWithHead:
        transfer.endedWithHead = true;
        return 0;
      case HttpAnswerHead::Next::TooLong:
        throw headersTooLong();
    }
    return bytes;
  });
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
  const size_t bytes = size * count;
  return underLock(user, [&](Transfer &transfer) {
    transfer.body.take(QByteArrayView(data, qsizetype(bytes)), transfer.head.status());
    return bytes;
  });
}

// The network thread: every transfer of the program runs on it, driven by the transfer
// library's multi interface, and wakes when a transfer is added or cancelled.
class Network {
 public:
  static Network &instance() {
    static Network network;
    s_made = true;
    return network;
  }
  static bool made() { return s_made; }

  ~Network() { stop(); }

  // Hands `transfer` to the network thread; false once the network has been ended.
  bool start(const std::shared_ptr<Transfer> &transfer) {
    {
      const std::lock_guard lock(m_mutex);
      if (m_stopping) return false;
      m_adding.push_back(transfer);
    }
    curl_multi_wakeup(m_multi);
    return true;
  }

  // Ends `transfer` at once: when this returns, no callback of it runs any more.
  void cancel(const std::shared_ptr<Transfer> &transfer) {
    {
      const std::lock_guard lock(transfer->mutex);
      if (transfer->finished) return;
      transfer->cancelled = true;
    }
    {
      const std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      m_cancelling.push_back(transfer);
    }
    curl_multi_wakeup(m_multi);
  }

  // Ends every transfer and the thread; nothing is sent after this.
  void stop() {
    {
      const std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    if (m_thread.joinable()) m_thread.join();
    curl_multi_cleanup(m_multi);
  }

 private:
  Network() {
    curl_global_init(CURL_GLOBAL_DEFAULT);  // counted: a no-op when the program already did it
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { run(); });
  }

  void run() {
    std::map<CURL *, std::shared_ptr<Transfer>> running;
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> adding;
      std::vector<std::shared_ptr<Transfer>> cancelling;
      {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) break;
        adding.swap(m_adding);
        cancelling.swap(m_cancelling);
      }
      for (const auto &transfer : adding) {
        if (curl_multi_add_handle(m_multi, transfer->easy) == CURLM_OK) {
          running.emplace(transfer->easy, transfer);
        } else {
          transfer->result = CURLE_FAILED_INIT;
          finish(*transfer);
        }
      }
      for (const auto &transfer : cancelling) {
        if (running.erase(transfer->easy) > 0) curl_multi_remove_handle(m_multi, transfer->easy);
      }
      int active = 0;
      curl_multi_perform(m_multi, &active);
      int queued = 0;
      while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = running.find(message->easy_handle);
        if (found == running.end()) continue;
        const std::shared_ptr<Transfer> transfer = found->second;
        running.erase(found);
        transfer->result = message->data.result;
        curl_multi_remove_handle(m_multi, transfer->easy);
        finish(*transfer);
      }
      // Waits for the sockets, the library's own timers (the time limits among them) or a wake-up.
      curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    for (const auto &[easy, transfer] : running) {
      {
        const std::lock_guard lock(transfer->mutex);
        transfer->cancelled = true;
      }
      curl_multi_remove_handle(m_multi, easy);
    }
  }

  static void finish(Transfer &transfer) {
    const std::lock_guard lock(transfer.mutex);
    transfer.finished = true;
    if (!transfer.cancelled) transfer.resume();
  }

  static inline std::atomic_bool s_made{false};
  CURLM *m_multi = nullptr;
  std::thread m_thread;
  std::mutex m_mutex;
  bool m_stopping = false;
  std::vector<std::shared_ptr<Transfer>> m_adding;
  std::vector<std::shared_ptr<Transfer>> m_cancelling;
};

// Awaits a transfer: starts it on the network thread and resumes the awaiting coroutine on the
// thread of `context` once it has finished. It only points at what it works with (its owner
// keeps them), so that it has nothing to destroy: it is a temporary of the awaiting expression.
struct Finished {
  const std::shared_ptr<Transfer> *transfer;
  QObject *context;
  bool started = true;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> awaiting) {
    QObject *target = context;
    (*transfer)->resume = [target, awaiting] {
      QMetaObject::invokeMethod(target, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    };
    started = Network::instance().start(*transfer);
    return started;  // not started: go on at once
  }
  bool await_resume() const noexcept { return started; }
};

bool isValidAddress(const QUrl &url) {
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The transfer library's options for one request of `request` to `url`.
void prepare(Transfer &transfer, const Request &request, const QUrl &url, const QByteArray &method,
             std::chrono::milliseconds left) {  // negative: no limit
  CURL *easy = transfer.easy = curl_easy_init();
  if (!easy) throw VirelError(QStringLiteral("the network cannot start a request"));
  const auto set = [easy](CURLoption option, auto value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
      throw VirelError(QStringLiteral("the network cannot take a request's settings"));
  };
  set(CURLOPT_URL, url.toEncoded(QUrl::RemoveFragment).constData());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  // The limit of the whole exchange: what is left of it (none only when it has none).
  set(CURLOPT_TIMEOUT_MS, left.count() < 0 ? 0L : long(std::max<qint64>(1, left.count())));
  set(CURLOPT_BUFFERSIZE, long(kReadBufferBytes));
  set(CURLOPT_ERRORBUFFER, transfer.errorText);
  // A proxy's answer to the tunnel request is not part of the answer.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &onHeader);
  set(CURLOPT_HEADERDATA, static_cast<void *>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &onBody);
  set(CURLOPT_WRITEDATA, static_cast<void *>(&transfer));
  if (request.requireKnownEnd) {
    // The bytes as they are, so that the announced length counts what arrives.
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    transfer.headers = curl_slist_append(transfer.headers, "Accept-Encoding: identity");
    transfer.headers = curl_slist_append(transfer.headers, "Connection: close");
  } else {
    set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  }
  if (method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    set(CURLOPT_COPYPOSTFIELDS, request.body.constData());
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");  // the body goes at once
  }
  for (const auto &[name, value] : request.headers) {
    // "Name;" is how an empty value is sent.
    const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
    transfer.headers = curl_slist_append(transfer.headers, line.constData());
  }
  if (transfer.headers) set(CURLOPT_HTTPHEADER, transfer.headers);
}

// The error for a transfer that the library ended with `result`.
[[noreturn]] void throwFailure(const Transfer &transfer, const Request &request) {
  const QString detail = transfer.errorText[0] ? QString::fromUtf8(transfer.errorText)
                                               : QString::fromUtf8(curl_easy_strerror(transfer.result));
  switch (transfer.result) {
    case CURLE_OPERATION_TIMEDOUT:
      throw TimeoutError(QStringLiteral("no complete answer from %1 within %2 ms")
                             .arg(request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                             .arg(request.limit.count()));
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:  // how later versions of the library say it
#endif
    case CURLE_OUT_OF_MEMORY:
      // A header line longer than the library holds (its own limit, above ours) ends the
      // transfer as if memory ran out; the head (or a chunked body's trailer) is where it was.
      if (!transfer.head.complete() || transfer.head.chunked()) throw headersTooLong();
      throw VirelError(detail);
    case CURLE_GOT_NOTHING:
      throw ConnectionError(QStringLiteral("the server closed the connection without an answer"));
    case CURLE_PARTIAL_FILE:
      if (transfer.head.length() >= 0 && !transfer.head.chunked())
        throw ConnectionError(QStringLiteral("the answer was cut off after %1 of %2 bytes")
                                  .arg(transfer.body.bytes())
                                  .arg(transfer.head.length()));
      throw ConnectionError(QStringLiteral("the connection closed before the answer was complete (%1 body bytes)")
                                .arg(transfer.body.bytes()));
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer that is not HTTP
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_PROXY:
      throw ConnectionError(detail);
    default:
      throw VirelError(detail);
  }
}

// One request of an exchange from its start to its end, on the caller's thread. Dropped before
// the end (the exchange's task destroyed), it ends the transfer at once.
class Hop {
 public:
  Hop(const Request &request, const QUrl &url, const QByteArray &method, std::chrono::milliseconds left,
      qint64 *received)
      : m_transfer(std::make_shared<Transfer>(request, received)) {
    prepare(*m_transfer, request, url, method, left);
  }
  ~Hop() { Network::instance().cancel(m_transfer); }
  Hop(const Hop &) = delete;
  Hop &operator=(const Hop &) = delete;

  // Awaited: true once the transfer has finished, false when the network has been ended.
  Finished finished() { return Finished{&m_transfer, &m_context}; }
  Transfer &transfer() { return *m_transfer; }

 private:
  QObject m_context;  // the completion comes through it; gone with the hop, so does what is queued
  std::shared_ptr<Transfer> m_transfer;
};

}  // namespace

void appendGrowing(QByteArray &body, QByteArrayView piece) {
  if (body.capacity() - body.size() < piece.size())
    body.reserve(std::max<qsizetype>(2 * body.capacity(), body.size() + piece.size()));
  body.append(piece);
}

QCoro::Task<Answer> send(Request request) {
  // The line names the path alone: a query or the user part of an address may carry a secret,
  // and so may the headers and the body, which are never logged.
  QElapsedTimer timer;
  timer.start();
  try {
    if (!isValidAddress(request.url))
      throw VirelError(QStringLiteral("not a valid server address: %1")
                           .arg(request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    for (const auto &[name, value] : request.headers) {
      if (name.contains('\r') || name.contains('\n') || name.contains(':') || value.contains('\r') || value.contains('\n'))
        throw VirelError(QStringLiteral("a request header holds a line break"));
    }
    const QDeadlineTimer deadline(request.limit, Qt::PreciseTimer);
    qint64 received = 0;  // of every answer of the exchange, against the cap
    QUrl url = request.url;
    QByteArray method = request.method;
    std::optional<Hop> hop;
    for (int hops = 0;; ++hops) {
      hop.emplace(request, url, method, std::chrono::milliseconds(deadline.remainingTime()), &received);
      if (!co_await hop->finished()) throw VirelError(QStringLiteral("the network has been ended; no request is sent"));
      Transfer &transfer = hop->transfer();
      if (transfer.failure) std::rethrow_exception(transfer.failure);
      if (transfer.result != CURLE_OK && !transfer.endedWithHead) throwFailure(transfer, request);
      const HttpAnswerHead &head = transfer.head;
      if (!head.complete()) {
        // The connection closed before the head ended.
        throw ConnectionError(head.status() == 0
                                  ? QStringLiteral("the server closed the connection without an answer")
                                  : QStringLiteral("the connection closed before the answer's headers were complete"));
      }
      if (request.followRedirects && isRedirect(head.status()) && !head.location().isEmpty() && hops < kMaxRedirects) {
        const QUrl next = url.resolved(QUrl::fromEncoded(head.location()));
        const bool safe = isValidAddress(next) &&
                          (next.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        if (safe) {
          url = next;
          if (head.status() == 301 || head.status() == 302 || head.status() == 303) method = "GET";
          continue;
        }
      }
      qCDebug(lcHttp, "%s %s -> %d in %lld ms, %lld bytes", request.method.constData(),
              qUtf8Printable(request.url.path()), head.status(), timer.elapsed(), transfer.body.bytes());
      co_return Answer{head.status(), std::move(transfer.body.kept()), transfer.body.bytes()};
    }
  } catch (...) {
    qCDebug(lcHttp, "%s %s failed after %lld ms: %s", request.method.constData(), qUtf8Printable(request.url.path()),
            timer.elapsed(), qUtf8Printable(Guarded::describe(std::current_exception())));
    throw;
  }
}

NetworkLifetime::NetworkLifetime() { curl_global_init(CURL_GLOBAL_DEFAULT); }

NetworkLifetime::~NetworkLifetime() {
  if (Network::made()) Network::instance().stop();
}

}  // namespace HttpExchange
