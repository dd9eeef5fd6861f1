/*
 * Runs the companion server as a child process and talks to it over loopback HTTP. start()
 * launches the program, learns the port from its standard output and then polls /api/health;
 * request() builds its URL from that m_port, so calls need a successful start() before them and no
 * stop() in between. fetch(), setFaults(), reset() and requests() are thin layers over request(),
 * which blocks its caller in a local event loop until the reply or a time limit.
 */
#include "support/companion_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace json = boost::json;

namespace {
// Bounds the launch of the process and then, counted afresh, the wait for its address and health
// answer together.
constexpr int kStartWaitMs = 20000;
constexpr int kRequestWaitMs = 15000;
}  // namespace

CompanionServer::CompanionServer() = default;

CompanionServer::~CompanionServer() { stop(); }

QString CompanionServer::programPath() {
#ifdef VIREL_COMPANION_SERVER_PATH
  return QStringLiteral(VIREL_COMPANION_SERVER_PATH);
#else
  return QString();
#endif
}

quint16 CompanionServer::closedPort() {
  QTcpServer probe;
  // Port 0 lets the system choose a free port. It must be read before close(), because a closed
  // QTcpServer reports 0.
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 9;  // discard port: nothing there
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

QString CompanionServer::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

bool CompanionServer::start(const Options &options) {
  // Besides ending an earlier child, this sets m_port back to 0, which the check after the output
  // loop takes as "no address seen".
  stop();
  if (programPath().isEmpty()) {
    qWarning("the companion server was not built");
    return false;
  }
  m_dataDir = options.dataDir;
  if (m_dataDir.isEmpty()) {
    // Replacing the object deletes the folder of an earlier run. stop() leaves the folder alone,
    // so a test can pass dataDir() back in the options and restart over the same data.
    m_ownData = std::make_unique<QTemporaryDir>();
    m_dataDir = m_ownData->path();
  }
  QStringList args{QStringLiteral("--port"), QString::number(options.port), QStringLiteral("--data"), m_dataDir,
                   QStringLiteral("--test-faults")};
  if (!options.songsDir.isEmpty()) args << QStringLiteral("--songs") << options.songsDir;
  if (!options.catalogFile.isEmpty()) args << QStringLiteral("--yt-catalog") << options.catalogFile;
  if (options.pathIds) args << QStringLiteral("--path-ids");
  if (options.hashRounds > 0) args << QStringLiteral("--hash-rounds") << QString::number(options.hashRounds);

  m_process = std::make_unique<QProcess>();
  // Standard output is searched for the address, while standard error stays apart for the warning
  // when none appears.
  m_process->setProcessChannelMode(QProcess::SeparateChannels);
  m_process->setProgram(programPath());
  m_process->setArguments(args);
#ifdef Q_OS_LINUX
  // The server ends with the test, even when the test crashes.
  m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
  m_process->start();
  if (!m_process->waitForStarted(kStartWaitMs)) {
    qWarning("the companion server did not start: %s", qPrintable(m_process->errorString()));
    return false;
  }
  // The server prints its address once it accepts connections (port 0: it picks a free one).
  const QRegularExpression listening(QStringLiteral(R"(listening on http://127\.0\.0\.1:(\d+))"));
  // Output is collected across reads because the line can arrive in pieces.
  QByteArray out;
  // Both loops below share this deadline: if the address takes 15 s to appear, health checks may
  // begin for 5 s more.
  QDeadlineTimer deadline(kStartWaitMs);
  while (!deadline.hasExpired()) {
    m_process->waitForReadyRead(100);
    out += m_process->readAllStandardOutput();
    const auto match = listening.match(QString::fromUtf8(out));
    if (match.hasMatch()) {
      m_port = quint16(match.captured(1).toUInt());
      break;
    }
    // Checked after reading, so the last output of a child that has already exited is still
    // searched. An early exit ends the wait at once.
    if (m_process->state() == QProcess::NotRunning) break;
  }
  if (m_port == 0) {
    qWarning("the companion server did not come up: %s", m_process->readAllStandardError().constData());
    return false;
  }
  while (!deadline.hasExpired()) {
    // A refused connection gives status -1 and any other failure its own status; both lead to
    // another try after 50 ms.
    if (fetch(QStringLiteral("/api/health")).status == 200) return true;
    QThread::msleep(50);
  }
  qWarning("the companion server does not answer /api/health");
  return false;
}

void CompanionServer::stop() {
  if (!m_process) return;
  if (m_process->state() != QProcess::NotRunning) {
    // Asks politely first, so the server can finish its work, and kills it only after 5 s without
    // an exit.
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
      m_process->kill();
      m_process->waitForFinished(5000);
    }
  }
  m_process.reset();
  m_port = 0;
}

// Only the exact method "GET" is sent as a GET, without the body; any other value goes out as a
// POST. The call runs an event loop, so timers and signals of the test's own objects can fire
// before it returns.
CompanionServer::Answer CompanionServer::request(const QByteArray &method, const QString &pathAndQuery,
                                                 const QByteArray &body,
                                                 const QList<QPair<QByteArray, QByteArray>> &headers) {
  QNetworkAccessManager manager;
  QNetworkRequest networkRequest(QUrl(address() + pathAndQuery));
  // A redirect comes back as the answer itself, so a test sees the 302 and not the page behind it.
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  // Set after the JSON content type, so a caller's own Content-Type replaces it.
  for (const auto &[name, value] : headers) networkRequest.setRawHeader(name, value);
  QNetworkReply *reply = method == "GET" ? manager.get(networkRequest) : manager.post(networkRequest, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The loop is the timer's context object, so a timer still pending when this method returns
  // cannot reach the destroyed loop.
  QTimer::singleShot(kRequestWaitMs, &loop, &QEventLoop::quit);
  // A reply that has already finished would not emit finished() again, and the loop would then
  // sleep until the timer.
  if (!reply->isFinished()) loop.exec();
  Answer answer;
  if (reply->isFinished()) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error such as 503 keeps its number. The attribute is missing when no HTTP response
    // came, as with a refused connection; a timeout also leaves the default -1.
    answer.status = status.isValid() ? status.toInt() : -1;
    answer.body = reply->readAll();
    answer.contentRange = reply->rawHeader("Content-Range");
  } else {
    reply->abort();
  }
  delete reply;
  return answer;
}

CompanionServer::Answer CompanionServer::fetch(const QString &pathAndQuery, const QByteArray &rangeHeader) {
  if (rangeHeader.isEmpty()) return request("GET", pathAndQuery);
  return request("GET", pathAndQuery, {}, {{QByteArrayLiteral("Range"), rangeHeader}});
}

bool CompanionServer::setFaults(const json::array &faults) {
  const std::string body = json::serialize(json::object{{"faults", faults}});
  return request("POST", QStringLiteral("/__test/faults"), QByteArray::fromStdString(body)).status == 200;
}

bool CompanionServer::reset() {
  return request("POST", QStringLiteral("/__test/reset"), QByteArrayLiteral("{}")).status == 200;
}

// An unreachable server, invalid JSON and an object without "requests" all give an empty array,
// the same result as an empty log.
json::array CompanionServer::requests() {
  const Answer answer = fetch(QStringLiteral("/__test/requests"));
  boost::system::error_code error;
  json::value value = json::parse(std::string_view(answer.body.constData(), size_t(answer.body.size())), error);
  if (error || !value.is_object() || !value.as_object().contains("requests")) return {};
  return value.as_object().at("requests").as_array();
}
