#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>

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
  qint64 maxBodyBytes = 64ll << 20;
};

struct Answer {
  int status = 0;
  QByteArray body;
};

// Sends `request` and completes with the answer, whatever its status. Throws
//  - TimeoutError when the limit passes before the answer is complete,
//  - ConnectionError when the server cannot be reached or the connection breaks,
//  - DecodeError when the body grows past maxBodyBytes (the request is aborted at once),
//  - VirelError for an address that is not an absolute http(s) URL and other client errors.
// Completes on the calling (UI) thread.
QCoro::Task<Answer> send(Request request);

// The network manager shared by the services of the calling thread.
QNetworkAccessManager *manager();

}  // namespace HttpExchange
