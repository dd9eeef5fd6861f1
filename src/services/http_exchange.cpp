#include "services/http_exchange.h"

#include "foundation/errors.h"
#include "services/http_framed_get.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace HttpExchange {

namespace {

bool isConnectionFailure(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
      return true;
    default:
      return false;
  }
}

// Qt reports many statuses as errors too (400 as a protocol error, 401 as an authentication
// error, 5xx as server errors). When an answer with a status arrived and no transport failure
// happened, it is an answer like any other.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  return isConnectionFailure(error) || error == QNetworkReply::OperationCanceledError;
}

}  // namespace

void appendGrowing(QByteArray &body, const QByteArray &piece) {
  if (body.capacity() - body.size() < piece.size())
    body.reserve(std::max<qsizetype>(2 * body.capacity(), body.size() + piece.size()));
  body += piece;
}

QNetworkAccessManager *manager() {
  // One manager per thread, owned by the application object when there is one on this thread.
  static thread_local QPointer<QNetworkAccessManager> shared;
  if (!shared) {
    QCoreApplication *app = QCoreApplication::instance();
    shared = new QNetworkAccessManager(app && app->thread() == QThread::currentThread() ? app : nullptr);
    shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  return shared;
}

QCoro::Task<Answer> send(Request request) {
  const QUrl &url = request.url;
  const QString scheme = url.scheme();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty()) {
    throw VirelError(QStringLiteral("not a valid server address: %1").arg(url.toString()));
  }
  // A body that must be known whole is read and framed here rather than by the network manager,
  // which takes a chunked answer cut in the middle of a chunk as complete.
  if (request.requireKnownEnd) co_return co_await HttpFramedGet::send(std::move(request));

  QNetworkRequest networkRequest(url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                      : QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  for (const auto &[name, value] : request.headers) networkRequest.setRawHeader(name, value);
  // Each exchange has a network stack of its own: an answer whose headers never end holds the
  // stack's thread reading byte by byte for as long as the server sends, and that must not
  // stall every other request. Afterwards the stack is released, unless the time limit ended
  // the exchange: then its thread may still be held, and releasing it would wait for that
  // thread on this one, so it is left to end by itself.
  QNetworkAccessManager *network = request.network;
  bool keepStack = false;
  if (!network) {
    network = new QNetworkAccessManager();
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  const auto releaseStack = qScopeGuard([&] {
    if (network != request.network && !keepStack) network->deleteLater();
  });

  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
      request.method == "GET" ? network->get(networkRequest) : network->post(networkRequest, request.body),
      [](QNetworkReply *r) {
        // Nothing may reach this frame's locals once it is gone, even if the caller dropped
        // the task while the request was under way.
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        r->abort();
        r->deleteLater();
      });

  // The network stack buffers at most this much unread; every byte is read (and counted
  // against the cap) as soon as it arrives.
  reply->setReadBufferSize(kReadBufferBytes);

  bool timedOut = false;
  bool tooLarge = false;
  bool sinkFailed = false;
  bool stopped = false;  // one of the above: the rest of the answer is dropped
  QByteArray body;
  qint64 received = 0;
  const auto stop = [&] {
    stopped = true;
    body.clear();
    // Aborting from inside the reply's own signal upsets it; abort from the event loop.
    QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
  };
  const auto take = [&] {
    if (stopped) {
      reply->skip(reply->bytesAvailable());
      return;
    }
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty()) return;
    received += piece.size();
    if (received > request.maxBodyBytes) {
      tooLarge = true;
      stop();
      return;
    }
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (!request.sink) {
      appendGrowing(body, piece);
    } else if (!ok) {
      // The caller of a streamed answer needs only the status of a failed one.
    } else if (!request.sink(piece)) {
      sinkFailed = true;
      stop();
    }
  };
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5% early
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
    timedOut = true;
    stopped = true;
    keepStack = true;
    reply->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
  timer.start(request.limit);

  co_await reply.get();
  timer.stop();

  if (timedOut) {
    throw TimeoutError(QStringLiteral("no complete answer from %1 within %2 ms")
                           .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                           .arg(request.limit.count()));
  }
  if (!stopped) take();  // whatever arrived with the end of the reply
  if (tooLarge) {
    throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxBodyBytes));
  }
  if (sinkFailed) throw FileError(QStringLiteral("the answer from %1 could not be stored").arg(url.host()));
  const QNetworkReply::NetworkError error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (error != QNetworkReply::NoError && !(status.isValid() && !isTransportFailure(error))) {
    if (isConnectionFailure(error)) throw ConnectionError(reply->errorString());
    throw VirelError(reply->errorString());
  }
  // A connection that closes early can end a reply without an error: the announced length
  // decides (it counts the bytes on the wire, so not for a compressed body).
  const bool compressed = !reply->rawHeader("Content-Encoding").isEmpty() &&
                          reply->rawHeader("Content-Encoding").trimmed().toLower() != "identity";
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  if (!compressed && announced.isValid() && announced.toLongLong() != received) {
    throw ConnectionError(
        QStringLiteral("the answer was cut off after %1 of %2 bytes").arg(received).arg(announced.toLongLong()));
  }
  co_return Answer{status.toInt(), body, received};
}

}  // namespace HttpExchange
