/*
 * Reads a GET answer straight from a TCP or TLS socket, so that a connection cut before the
 * announced length or the last chunk is told apart from a whole body. send() opens one connection
 * per hop and follows redirects when asked. fetchOnce() owns a hop's socket and timers and feeds
 * arriving bytes to OneExchange, a state machine over head, chunk framing and body. Exceptions
 * from parsing are caught and passed to finish(), which keeps the first outcome and wakes the
 * coroutine. The deadline and the received-byte counter belong to send() and span the hops, so a
 * redirect neither extends the time nor resets the size cap.
 */
#include "services/http_framed_get.h"

#include "foundation/errors.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace HttpFramedGet {

namespace {

using HttpExchange::Request;

// Longest line of chunk framing (a size with its extensions) that is taken.
constexpr qsizetype kMaxChunkLineBytes = 4096;

// Length also stands for 204 and 304, which have no body, and Close also for answers whose body is
// left unread.
enum class Framing { None, Length, Chunked, Close };

// What one connection gave. `status` stays 0 until a final head is read, which closed() uses to
// pick its message; with a sink `body` stays empty while `bodyBytes` still counts.
struct Hop {
  int status = 0;
  QByteArray location;
  QByteArray body;
  qint64 bodyBytes = 0;
  Framing framing = Framing::None;
};

// One request on one connection, read until its body ends where its framing says.
class OneExchange {
 public:
  // Keeps the reference and the pointer, so both must outlive the exchange. `received` is added
  // to, not reset, because earlier hops have counted into it.
  OneExchange(const Request &request, qint64 *received) : m_request(request), m_received(received) {}

  // Takes bytes as they arrive; true once the answer is complete.
  bool take(const QByteArray &bytes) {
    m_buffer += bytes;
    while (!m_done) {
      const qsizetype before = m_pos;
      const Stage stage = m_stage;
      step();
      // A step that neither read a byte nor changed the stage lacks input. The stage alone would
      // not do: an interim answer or a trailer line is consumed without leaving its stage.
      if (m_pos == before && m_stage == stage) break;  // waits for more
    }
    // What was read goes once per arrival, not once per chunk.
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    return m_done;
  }

  // The connection closed: complete when the answer ends with it, a ConnectionError otherwise.
  void closed() {
    if (m_done) return;
    if (m_stage == Stage::ToClose) {
      m_done = true;
      return;
    }
    throw ConnectionError(m_stage == Stage::Head && rest().isEmpty() && m_hop.status == 0
                              ? QStringLiteral("the server closed the connection without an answer")
                              : QStringLiteral("the connection closed before the answer was complete (%1 body bytes)")
                                    .arg(*m_received));
  }

  Hop &hop() { return m_hop; }

 private:
  // Head leads to Fixed, ToClose or ChunkSize. Chunks cycle through ChunkSize, ChunkData and
  // ChunkEnd until a size of 0 leads to Trailer.
  enum class Stage { Head, Fixed, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose };

  void step() {
    switch (m_stage) {
      case Stage::Head:
        readHead();
        return;
      case Stage::Fixed:
      case Stage::ChunkData: {
        // Takes no more than the body or chunk still owes: with 10 bytes remaining and 25 unread,
        // 10 are delivered and 15 stay for the next stage.
        const qsizetype n = qsizetype(std::min<qint64>(m_remaining, rest().size()));
        if (n == 0) return;
        deliver(rest().first(n).toByteArray());
        m_pos += n;
        m_remaining -= n;
        if (m_remaining == 0) {
          if (m_stage == Stage::Fixed)
            m_done = true;
          else
            m_stage = Stage::ChunkEnd;
        }
        return;
      }
      case Stage::ChunkEnd: {  // the empty line after a chunk's data
        const std::optional<QByteArrayView> line = takeLine(kMaxChunkLineBytes);
        if (!line) return;
        if (!line->isEmpty()) throw ConnectionError(QStringLiteral("the answer's chunks are broken"));
        m_stage = Stage::ChunkSize;
        return;
      }
      case Stage::ChunkSize: {
        const std::optional<QByteArrayView> sizeLine = takeLine(kMaxChunkLineBytes);
        if (!sizeLine) return;
        QByteArray line = sizeLine->toByteArray();
        // Extensions after ';' are dropped: "1a;x=y" becomes "1a", read as hexadecimal 26.
        if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0) line = line.first(semicolon).trimmed();
        bool ok = false;
        const qint64 size = line.toLongLong(&ok, 16);
        // The number parser accepts a sign, so "+5" and "-0" would pass the range test; the sign
        // is refused separately.
        if (!ok || size < 0 || line.startsWith('-') || line.startsWith('+'))
          throw ConnectionError(QStringLiteral("the answer's chunks are broken"));
        if (size == 0) {
          m_stage = Stage::Trailer;
        } else {
          m_remaining = size;
          m_stage = Stage::ChunkData;
        }
        return;
      }
      case Stage::Trailer: {  // header lines up to an empty one
        const std::optional<QByteArrayView> line = takeLine(kMaxHeaderBytes);
        if (line && line->isEmpty()) m_done = true;
        return;
      }
      case Stage::ToClose:
        if (rest().isEmpty()) return;
        deliver(rest().toByteArray());
        m_pos = m_buffer.size();
        return;
    }
  }

  // The next whole line of framing, trimmed, once its "\n" has arrived; a line still without an
  // end after `cap` bytes breaks the answer.
  std::optional<QByteArrayView> takeLine(qsizetype cap) {
    const QByteArrayView unread = rest();
    const qsizetype end = unread.indexOf('\n');
    if (end < 0) {
      if (unread.size() > cap) throw ConnectionError(QStringLiteral("the answer's framing is broken"));
      return std::nullopt;
    }
    m_pos += end + 1;
    // The view points into m_buffer and is valid only until take() trims the buffer, so callers
    // use or copy it within the same step.
    return unread.first(end).trimmed();
  }

  void readHead() {
    const QByteArrayView head = rest();
    qsizetype end = head.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    // Bare "\n" line ends are accepted too, and whichever blank line comes first ends the head.
    // Looking for "\r\n\r\n" alone could run past a bare ending and read body bytes as headers.
    if (const qsizetype bare = head.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end)) {
      end = bare;
      skip = 2;
    }
    if (end < 0) {
      if (head.size() > kMaxHeaderBytes)
        throw ConnectionError(QStringLiteral("the answer's headers are longer than %1 bytes").arg(kMaxHeaderBytes));
      return;
    }
    // The check above covers a head still without an end; this one covers an overlong head whose
    // end has already arrived.
    if (end > kMaxHeaderBytes)
      throw ConnectionError(QStringLiteral("the answer's headers are longer than %1 bytes").arg(kMaxHeaderBytes));
    const QList<QByteArray> lines = head.first(end).toByteArray().split('\n');
    m_pos += end + skip;

    const QByteArray statusLine = lines.value(0).trimmed();
    bool ok = false;
    // In "HTTP/1.1 200 OK" the status is the three characters from index 9. Index 12 must then be
    // a blank or the end of the line, so "2000" is refused.
    const int status = statusLine.mid(9, 3).toInt(&ok);
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || !ok || status < 100 || status > 999 ||
        (statusLine.size() > 12 && statusLine.at(12) != ' '))
      throw ConnectionError(QStringLiteral("the server's answer is not HTTP"));

    // -1 means that no length was announced, which differs from an announced length of 0.
    qint64 length = -1;
    bool chunked = false;
    QByteArray location;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray &line = lines.at(i);
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.first(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length") {
        // Digits are checked by hand because the number parser would also take a sign.
        const bool digits =
            !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        bool fits = false;
        const qint64 announced = value.toLongLong(&fits);
        // A repeated header is accepted only with the same value: 10 and 10 pass, 10 and 12 fail.
        if (!digits || !fits || (length >= 0 && announced != length))
          throw ConnectionError(QStringLiteral("the answer announces its length wrongly"));
        length = announced;
      } else if (name == "transfer-encoding") {
        const QList<QByteArray> codings = value.toLower().split(',');
        chunked = codings.last().trimmed() == "chunked";
        if (!chunked) throw ConnectionError(QStringLiteral("the answer's transfer coding is not understood"));
      } else if (name == "location") {
        location = value;
      }
    }

    if (status < 200) {
      if (status == 101) throw ConnectionError(QStringLiteral("the server switched protocols"));
      // The stage is still Head and m_pos has moved past this head, so the loop in take() parses
      // the next one at once.
      return;  // an interim answer: the real one follows
    }
    m_hop.status = status;
    m_hop.location = location;
    // These statuses carry no body whatever their headers say; waiting for an announced length
    // would end in a false cut-off error.
    if (status == 204 || status == 304) {
      m_hop.framing = Framing::Length;
      m_done = true;
    } else if (chunked) {
      // Tested before the length, so chunk framing decides when both headers are present.
      m_hop.framing = Framing::Chunked;
      m_stage = Stage::ChunkSize;
    } else if (length >= 0) {
      // Refuses an oversized body before reading any of it; deliver() still checks the running
      // total.
      if (length > m_request.maxBodyBytes)
        throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(m_request.maxBodyBytes));
      m_hop.framing = Framing::Length;
      m_remaining = length;
      m_stage = Stage::Fixed;
      // With nothing to read, the Fixed stage would make no progress and could not finish by
      // itself.
      if (length == 0) m_done = true;
    } else if (!m_request.requireKnownEnd) {
      m_hop.framing = Framing::Close;
      m_stage = Stage::ToClose;
    } else if (status == 200) {
      // Refused as soon as it is known: reading such a body to its end would only throw it away.
      throw ConnectionError(QStringLiteral("the answer announced neither its length nor its end, so a cut "
                                           "connection could not be told from a complete answer"));
    } else {
      // Any other status is an answer without a body worth reading (a redirect needs its
      // Location only, an error its status).
      m_hop.framing = Framing::Close;
      m_done = true;
    }
  }

  // Counts before it stores, so a piece that passes the cap reaches neither the body nor the sink.
  // The cap applies to the total over the hops: with a cap of 100, a redirect body of 30 bytes
  // leaves 70. With a sink, bytes of an answer other than 200 are counted and dropped.
  void deliver(const QByteArray &piece) {
    *m_received += piece.size();
    m_hop.bodyBytes += piece.size();
    if (*m_received > m_request.maxBodyBytes)
      throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(m_request.maxBodyBytes));
    if (!m_request.sink) {
      HttpExchange::appendGrowing(m_hop.body, piece);
    } else if (m_hop.status == 200) {
      if (!m_request.sink(piece))
        throw FileError(QStringLiteral("the answer from %1 could not be stored").arg(m_request.url.host()));
    }
  }

  const Request &m_request;
  qint64 *m_received;
  QByteArray m_buffer;
  qsizetype m_pos = 0;  // where the unread part of m_buffer begins

  // The unread bytes as a view, invalid once m_buffer changes.
  QByteArrayView rest() const { return QByteArrayView(m_buffer).sliced(m_pos); }
  Stage m_stage = Stage::Head;
  // Bytes still owed by the fixed-length body or the current chunk.
  qint64 m_remaining = 0;
  bool m_done = false;
  Hop m_hop;
};

// Asks for an unencoded body, since nothing here decompresses, and for a closed connection, since
// each one serves a single request.
QByteArray requestHead(const QUrl &url, const Request &request) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " +
                    url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() +
                    "\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
  for (const auto &[name, value] : request.headers) {
    // A line break would end the header early and turn the rest into further header lines; a ':'
    // in the name would shift where the value begins.
    if (name.contains('\r') || name.contains('\n') || name.contains(':') || value.contains('\r') || value.contains('\n'))
      throw VirelError(QStringLiteral("a request header holds a line break"));
    head += name + ": " + value + "\r\n";
  }
  return head + "\r\n";
}

// Runs one hop and completes with its answer or throws its failure. `request` and `received` are
// not copied; send() keeps them alive in its own frame while it awaits this task.
QCoro::Task<Hop> fetchOnce(QUrl url, const Request &request, QDeadlineTimer deadline, qint64 *received) {
  const bool secure = url.scheme() == QLatin1String("https");
  if (secure && !QSslSocket::supportsSsl())
    throw ConnectionError(QStringLiteral("secure connections are not available on this system"));
  const QByteArray head = requestHead(url, request);
  const QString host = url.host();
  const quint16 port = quint16(url.port(secure ? 443 : 80));

  OneExchange exchange(request, received);
  std::exception_ptr failure;
  bool finished = false;
  // Waited on until it fires: it is kept waiting until finish() makes it fire at once.
  QTimer done;
  done.setSingleShot(true);
  // The timer must be active when it is awaited, as awaiting an inactive one returns at once. This
  // interval is about 24.8 days.
  done.start(std::numeric_limits<int>::max());
  // The first outcome wins; a later close, error or timeout changes nothing. Restarting the timer
  // with 0 resumes the coroutine from the event loop rather than inside a socket signal, and also
  // works before the await is reached.
  const auto finish = [&](std::exception_ptr error) {
    if (finished) return;
    finished = true;
    failure = error;
    done.start(0);
  };
  // Runs a handler's work and turns what it throws into the outcome, because an exception must not
  // travel through Qt's signal delivery.
  const auto guarded = [&](auto &&work) {
    if (finished) return;
    try {
      work();
    } catch (...) {
      finish(std::current_exception());
    }
  };

  QTimer limit;
  limit.setSingleShot(true);
  limit.setTimerType(Qt::PreciseTimer);
  QObject::connect(&limit, &QTimer::timeout, &limit, [&] {
    finish(std::make_exception_ptr(TimeoutError(
        QStringLiteral("no complete answer from %1 within %2 ms")
            .arg(request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
            .arg(request.limit.count()))));
  });

  // Declared last so it goes first: nothing reaches this frame once it is gone.
  std::unique_ptr<QTcpSocket, void (*)(QTcpSocket *)> socket(secure ? new QSslSocket : new QTcpSocket,
                                                             [](QTcpSocket *s) {
                                                               // Disconnected first, because abort() can emit
                                                               // signals whose handlers refer to locals of this
                                                               // frame.
                                                               QObject::disconnect(s, nullptr, nullptr, nullptr);
                                                               s->abort();
                                                               s->deleteLater();
                                                             });
  QTcpSocket *raw = socket.get();
  const auto drain = [&] {
    guarded([&] {
      if (exchange.take(raw->readAll())) finish(nullptr);
    });
  };
  // Reads what arrived together with the close before judging it. If that completes the answer,
  // closed() is skipped, and a second call has no effect.
  const auto onClosed = [&] {
    drain();
    guarded([&] {
      exchange.closed();
      finish(nullptr);
    });
  };
  // Over TLS this waits for `encrypted`, the end of the handshake, rather than for `connected`.
  const auto sendHead = [&] { guarded([&] { raw->write(head); }); };
  if (secure)
    QObject::connect(static_cast<QSslSocket *>(raw), &QSslSocket::encrypted, raw, sendHead);
  else
    QObject::connect(raw, &QTcpSocket::connected, raw, sendHead);
  QObject::connect(raw, &QTcpSocket::readyRead, raw, drain);
  QObject::connect(raw, &QTcpSocket::disconnected, raw, onClosed);
  QObject::connect(raw, &QTcpSocket::errorOccurred, raw, [&](QAbstractSocket::SocketError error) {
    // The socket is still shutting down here; its `disconnected` signal follows and runs onClosed.
    if (error == QAbstractSocket::RemoteHostClosedError && raw->state() != QAbstractSocket::UnconnectedState) return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
      onClosed();
      return;
    }
    finish(std::make_exception_ptr(ConnectionError(raw->errorString())));
  });

  // Only what earlier hops left of the limit: with 10 s in all and 4 s spent on a redirect, this
  // hop gets 6 s.
  const qint64 left = deadline.remainingTime();
  if (left == 0) {
    limit.start(0);
  } else {
    limit.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
  }
  if (secure)
    static_cast<QSslSocket *>(raw)->connectToHostEncrypted(host, port);
  else
    raw->connectToHost(host, port);

  co_await done;
  // Rethrown here, inside the coroutine, so that the failure reaches whoever awaits the task.
  if (failure) std::rethrow_exception(failure);
  co_return std::move(exchange.hop());
}

// 300 and 304 are left out, so they go back to the caller as answers.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

QCoro::Task<HttpExchange::Answer> send(HttpExchange::Request request) {
  if (request.method != "GET") throw VirelError(QStringLiteral("only GET is read this way"));
  // Started once, before the first hop, so connecting, handshakes and redirects all use up the
  // same limit.
  const QDeadlineTimer deadline(request.limit, Qt::PreciseTimer);
  qint64 received = 0;
  QUrl url = request.url;
  for (int hops = 0;; ++hops) {
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      throw VirelError(QStringLiteral("not a valid server address: %1").arg(url.toString()));
    Hop hop = co_await fetchOnce(url, request, deadline, &received);
    // A redirect past the limit is not an error but is returned with its 3xx status. If
    // kMaxRedirects were 2, those at hops 0 and 1 would be followed and a third returned.
    if (request.followRedirects && isRedirect(hop.status) && !hop.location.isEmpty() && hops < kMaxRedirects) {
      // Location may be relative: "/b" keeps the current scheme and host.
      const QUrl next = url.resolved(QUrl::fromEncoded(hop.location));
      const QString nextScheme = next.scheme();
      // Compared with the current hop's scheme, not the first one's: after a step from http to
      // https, a later step back to http is not followed, and that redirect becomes the answer.
      const bool safe = next.isValid() && !next.host().isEmpty() &&
                        (nextScheme == QLatin1String("https") ||
                         (nextScheme == QLatin1String("http") && scheme == QLatin1String("http")));
      if (safe) {
        url = next;
        continue;
      }
    }
    // bodyBytes covers this last hop only, whereas `received` also includes the bodies of followed
    // redirects.
    co_return HttpExchange::Answer{hop.status, std::move(hop.body), hop.bodyBytes};
  }
}

}  // namespace HttpFramedGet
