#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running program per data folder. The first start takes a lock file in the data folder
// and listens on a local socket; a later start finds the lock taken, hands its command-line
// files to the running program over the socket and leaves, before it opens the store. A lock
// left by a killed process is recognised (its process is gone) and taken over.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    Primary,    // this process holds the lock and listens
    Secondary,  // another live process holds it
    Unguarded,  // no lock can be made here (a read-only data folder): runs without the guard
  };

  static constexpr const char *kLockName = "virel-music.lock";
  // A request larger than this is not read.
  static constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;

  explicit SingleInstance(QString dataDir, QObject *parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock and starts listening when no live process holds it.
  Role acquire();
  // For a second start: asks the running program to come to the front and open `files`.
  // True when it answered; waits at most `limit` for it (it may still be starting).
  bool forwardToPrimary(const QStringList &files, std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Requests that arrive before this are kept and then delivered; later ones at once.
  void startDelivering();

  // The local socket's name (a path on Unix, a pipe name on Windows).
  QString serverName() const;
  QString lockPath() const;

 signals:
  // Another start asked to be shown, with the files it was given (maybe none).
  void activated(const QStringList &files);

 private:
  void onConnection();
  void onReadable(QLocalSocket *socket);
  void deliver(const QStringList &files);

  QString m_dataDir;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer *m_server = nullptr;
  bool m_delivering = false;
  QList<QStringList> m_kept;
};
