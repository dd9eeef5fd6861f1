#include "services/http_exchange.h"

#include "foundation/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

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

  QNetworkRequest networkRequest(url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  for (const auto &[name, value] : request.headers) networkRequest.setRawHeader(name, value);

  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
      request.method == "GET" ? manager()->get(networkRequest) : manager()->post(networkRequest, request.body),
      [](QNetworkReply *r) {
        // Nothing may reach this frame's locals once it is gone, even if the caller dropped
        // the task while the request was under way.
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        r->abort();
        r->deleteLater();
      });

  bool timedOut = false;
  bool tooLarge = false;
  QByteArray body;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5% early
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
    timedOut = true;
    reply->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
    if (tooLarge) {
      reply->skip(reply->bytesAvailable());
      return;
    }
    body += reply->readAll();
    if (body.size() > request.maxBodyBytes) {
      tooLarge = true;
      body.clear();
      // Aborting from inside the reply's own signal upsets it; abort from the event loop.
      QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    }
  });
  timer.start(request.limit);

  co_await reply.get();
  timer.stop();

  if (timedOut) {
    throw TimeoutError(QStringLiteral("no complete answer from %1 within %2 ms")
                           .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                           .arg(request.limit.count()));
  }
  if (tooLarge) {
    throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxBodyBytes));
  }
  const QNetworkReply::NetworkError error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (error != QNetworkReply::NoError && !(status.isValid() && !isTransportFailure(error))) {
    if (isConnectionFailure(error)) throw ConnectionError(reply->errorString());
    throw VirelError(reply->errorString());
  }
  body += reply->readAll();
  if (body.size() > request.maxBodyBytes) {
    throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(request.maxBodyBytes));
  }
  co_return Answer{status.toInt(), body};
}

}  // namespace HttpExchange
