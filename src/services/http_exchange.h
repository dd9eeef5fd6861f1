#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// One HTTP request and its whole answer, for every request the program makes (the companion
// server's JSON and song downloads alike).
//
// The transfers run on a network thread of their own, never on the caller's thread nor on the
// shared workers. Exactly one request is sent: redirects are not followed unless asked (a 3xx is
// an answer like any other) and nothing is retried. The time limit covers the whole exchange,
// headers and body, up to the last body byte. A body ends only where its framing says: a
// connection that closes before the announced length or before the last chunk of a chunked
// body is a ConnectionError, never a shorter body. The system's proxy settings (the proxy
// environment variables) are honoured. Each exchange ends with one debug line of virel.http: the
// method, the path (never the query, the headers or the body), the status or the failure, the time.
namespace HttpExchange {

struct Request {
  QByteArray method = "GET";  // "GET" or "POST"
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;  // sent with POST only
  std::chrono::milliseconds limit{10000};
  // The largest body accepted; checked as the bytes arrive, so a body that never ends stops
  // here rather than filling memory.
  qint64 maxBodyBytes = 64ll << 20;
  // When set, the body of a 200 answer is handed over piece by piece as it arrives instead of
  // being kept in Answer::body (the body of any other status is dropped). Answering false
  // stops the request with a FileError. It is called on the network thread, one piece at a
  // time, while the caller waits for the answer; the piece is valid during the call only.
  std::function<bool(const QByteArray &piece)> sink;
  // For a body that cannot tell by itself whether it arrived whole (a song file, unlike a JSON
  // document): the request asks for the bytes as they are (uncompressed) and a closed connection
  // after the answer; a 200 answer that announces neither its length nor chunks fails as soon as
  // its headers have arrived, any other status of that kind ends with its headers.
  bool requireKnownEnd = false;
  // Redirects are answers like any other unless this is set; then they are followed up to
  // kMaxRedirects and never from https to http (such a redirect is returned as the answer it is).
  bool followRedirects = false;
};

inline constexpr int kMaxRedirects = 20;

struct Answer {
  int status = 0;
  QByteArray body;
  qint64 bodyBytes = 0;  // the body's size, also when it went to the sink
};

// How much of an answer the network thread reads at a time.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

// Sends `request` and completes with the answer, whatever its status. Throws
//  - TimeoutError when the limit passes before the answer is complete (headers included),
//  - ConnectionError when the server cannot be reached or the connection breaks, when fewer
//    body bytes arrive than the answer announced, and for a malformed answer (not HTTP, or
//    headers longer than HttpAnswerHead::kMaxHeaderBytes, refused as soon as they pass it),
//  - DecodeError when the body grows past maxBodyBytes (the request is aborted at once),
//  - FileError when the sink refuses a piece,
//  - VirelError for an address that is not an absolute http(s) URL, a header holding a line
//    break, and other client errors (also once the network has been ended at exit).
// Completes on the calling thread, which must run an event loop. Destroying the task while the
// request is under way ends the transfer at once; the sink is not called after that.
QCoro::Task<Answer> send(Request request);

// Appends a piece of an answer's body, growing its room by doubling: a long answer arrives in
// many small pieces, and growing by each piece would copy the whole body again and again.
void appendGrowing(QByteArray &body, QByteArrayView piece);

// The network for the program's lifetime: made at start, before any other thread exists, and
// ended at exit, which ends every transfer still under way (their callers are not resumed).
// Without one (tests, tools), the network starts with the first request and ends at exit.
class NetworkLifetime {
 public:
  NetworkLifetime();
  ~NetworkLifetime();
  NetworkLifetime(const NetworkLifetime &) = delete;
  NetworkLifetime &operator=(const NetworkLifetime &) = delete;
};

}  // namespace HttpExchange
