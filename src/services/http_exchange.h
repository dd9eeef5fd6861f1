#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// One HTTP request and its whole answer, for the services that talk to the companion server.
//
// Exactly one request is sent: redirects are not followed (a 3xx is an answer like any other)
// and nothing is retried. The time limit covers the whole exchange up to the last body byte
// and is a real timer that aborts the request.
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
  // stops the request with a FileError.
  std::function<bool(const QByteArray &piece)> sink;
  // For a body that cannot tell by itself whether it arrived whole (GET only): the answer is
  // read and framed by HttpFramedGet, so a connection cut before the announced length or the
  // last chunk is a ConnectionError, and a body that ends only with the connection fails.
  bool requireKnownEnd = false;
  // Redirects are answers like any other unless this is set; then the network stack follows
  // them as far as it allows (never from https to http).
  bool followRedirects = false;
  // The manager to send with; none: manager().
  QNetworkAccessManager *network = nullptr;
};

struct Answer {
  int status = 0;
  QByteArray body;
  qint64 bodyBytes = 0;  // the body's size, also when it went to the sink
};

// How much the network stack may hold of an answer that has not been read yet.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

// Sends `request` and completes with the answer, whatever its status. Throws
//  - TimeoutError when the limit passes before the answer is complete (headers included),
//  - ConnectionError when the server cannot be reached or the connection breaks, and when
//    fewer body bytes arrive than the answer announced,
//  - DecodeError when the body grows past maxBodyBytes (the request is aborted at once),
//  - FileError when the sink refuses a piece,
//  - VirelError for an address that is not an absolute http(s) URL and other client errors.
// Completes on the calling (UI) thread.
QCoro::Task<Answer> send(Request request);

// Appends a piece of an answer's body, growing its room by doubling: a long answer arrives in
// many small pieces, and growing by each piece would copy the whole body again and again.
void appendGrowing(QByteArray &body, const QByteArray &piece);

// The network manager shared by the services of the calling thread.
QNetworkAccessManager *manager();

}  // namespace HttpExchange
