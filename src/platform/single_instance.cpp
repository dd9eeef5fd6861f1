#include "platform/single_instance.h"

#include "foundation/log.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr quint32 kMagic = 0x5649524d;  // "VIRM"
constexpr quint32 kVersion = 1;
constexpr char kAnswer = 'k';
// A request of more files than this is refused.
constexpr qsizetype kMaxFiles = 100000;

}  // namespace

SingleInstance::SingleInstance(QString dataDir, QObject *parent) : QObject(parent), m_dataDir(std::move(dataDir)) {}

SingleInstance::~SingleInstance() {
  if (m_server) m_server->close();
  // The lock file is removed by the lock's own destructor.
}

QString SingleInstance::lockPath() const { return QDir(m_dataDir).filePath(QLatin1String(kLockName)); }

QString SingleInstance::serverName() const {
  // One name per data folder (and per user), so that test runs and profiles of different
  // users never meet.
  QByteArray key = QFileInfo(m_dataDir).absoluteFilePath().toUtf8();
#if defined(Q_OS_WIN)
  key += '\n' + qEnvironmentVariable("USERNAME").toUtf8();
#endif
  const QString name = QStringLiteral("virel-music-") +
                       QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
#if defined(Q_OS_UNIX)
  // The per-user runtime folder (mode 0700) keeps the socket away from other users.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) return QDir(runtime).filePath(name + QStringLiteral(".socket"));
#endif
  return name;
}

SingleInstance::Role SingleInstance::acquire() {
  if (m_server) return Role::Primary;
  QDir().mkpath(m_dataDir);
  m_lock = std::make_unique<QLockFile>(lockPath());
  // Held for the whole run: never stale by age, only when its process is gone.
  m_lock->setStaleLockTime(std::chrono::milliseconds{0});
  if (!m_lock->tryLock(std::chrono::milliseconds{0})) {
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error == QLockFile::LockFailedError) return Role::Secondary;
    return Role::Unguarded;
  }

  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = serverName();
  // A socket left by a killed run: ours to clear, as the lock is ours.
  QLocalServer::removeServer(name);
  if (!m_server->listen(name)) {
    // Without the socket, later starts cannot reach this one; they still see the lock and
    // never open the store.
    qCWarning(lcUi, "cannot listen for later starts on %s: %s", qPrintable(name), qPrintable(m_server->errorString()));
  }
  connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
  return Role::Primary;
}

bool SingleInstance::forwardToPrimary(const QStringList &files, std::chrono::milliseconds limit) {
  QByteArray request;
  {
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << quint32(files.size());
    for (const QString &file : files) out << file;
  }
  const QDeadlineTimer deadline(limit);
  const QString name = serverName();
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(std::min<qint64>(1000, deadline.remainingTime())))) {
      // The running program may not listen yet: it took the lock a moment ago.
      QThread::msleep(100);
      continue;
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAnswer;
  }
  return false;
}

void SingleInstance::onConnection() {
  while (QLocalSocket *socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    socket->setReadBufferSize(kMaxRequestBytes + 1);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never finishes its request is dropped.
    QTimer::singleShot(std::chrono::seconds(15), socket, [socket] { socket->abort(); });
  }
}

void SingleInstance::onReadable(QLocalSocket *socket) {
  if (socket->bytesAvailable() > kMaxRequestBytes) {
    socket->abort();
    return;
  }
  QDataStream in(socket);
  in.setVersion(QDataStream::Qt_6_0);
  in.startTransaction();
  quint32 magic = 0;
  quint32 version = 0;
  in >> magic >> version;
  if (in.status() == QDataStream::Ok && (magic != kMagic || version != kVersion)) {
    socket->abort();
    return;
  }
  // The count is checked before anything is made for it.
  quint32 count = 0;
  in >> count;
  if (in.status() == QDataStream::Ok && count > quint32(kMaxFiles)) {
    socket->abort();
    return;
  }
  QStringList files;
  for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    QString file;
    in >> file;
    files.append(file);
  }
  if (in.status() == QDataStream::ReadPastEnd) {
    in.rollbackTransaction();
    return;
  }
  if (!in.commitTransaction()) {
    socket->abort();
    return;
  }
  socket->putChar(kAnswer);
  socket->flush();
  socket->disconnectFromServer();
  deliver(files);
}

void SingleInstance::deliver(const QStringList &files) {
  if (!m_delivering) {
    m_kept.append(files);
    return;
  }
  emit activated(files);
}

void SingleInstance::startDelivering() {
  if (m_delivering) return;
  m_delivering = true;
  const QList<QStringList> kept = std::exchange(m_kept, {});
  for (const QStringList &files : kept) emit activated(files);
}
