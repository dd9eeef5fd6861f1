#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <boost/json.hpp>

#include <memory>

// The stand-in companion server as a child process on a free loopback port, with its test
// fault switches on. Every wait is bounded.
class CompanionServer {
 public:
  struct Options {
    QString songsDir;     // none: no songs
    QString dataDir;      // none: a temporary folder owned by this object
    QString catalogFile;  // none: the online search answers 503
    bool pathIds = false; // ids are the files' paths below songsDir ("Album/my song.mp3")
    quint16 port = 0;     // 0: a free one
    // The password hash's cost. The server's own (slow on purpose) is for a test of the
    // stored hash; every other test gets a cheap one: the hash is not what it tests, and a
    // loaded machine would otherwise spend seconds of a request's time limit on it.
    int hashRounds = 1000;  // 0: the server's own
  };

  CompanionServer();
  ~CompanionServer();

  // Starts the server and waits until /api/health answers. False (with a warning) on failure.
  bool start(const Options &options);
  bool start() { return start(Options()); }
  // Ends the process (its port then refuses connections).
  void stop();

  quint16 port() const { return m_port; }
  // "http://127.0.0.1:<port>"
  QString address() const;
  QString dataDir() const { return m_dataDir; }

  // Replaces the active faults (see the server's --help and faults.h for the members).
  bool setFaults(const boost::json::array &faults);
  bool setFault(const boost::json::object &fault) { return setFaults(boost::json::array{fault}); }
  // No faults, held answers released, request log cleared.
  bool reset();
  // The requests received since the last reset, oldest first: objects with "method", "path",
  // "target", "headers" (lower-case names) and "body".
  boost::json::array requests();

  // A GET (or POST when `body` is given) straight to the server, for checks; status -1 when
  // there was no answer.
  struct Answer {
    int status = -1;
    QByteArray body;
    QByteArray contentRange;
  };
  Answer fetch(const QString &pathAndQuery, const QByteArray &rangeHeader = {});
  // Any request, with extra headers (for example "Authorization").
  Answer request(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
                 const QList<QPair<QByteArray, QByteArray>> &headers = {});

  // A loopback port on which nothing listens (connections are refused).
  static quint16 closedPort();
  // The server program, or an empty text when it was not built.
  static QString programPath();

 private:

  std::unique_ptr<QProcess> m_process;
  std::unique_ptr<QTemporaryDir> m_ownData;
  QString m_dataDir;
  quint16 m_port = 0;
};
