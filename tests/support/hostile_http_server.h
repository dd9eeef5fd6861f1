#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A loopback HTTP server that answers however a test tells it to, byte by byte: bodies that
// never end, headers that never end, resets in the middle of a body, broken chunking. Each
// connection runs on a thread of its own; the request head (and a POST body with a length)
// is read first, then the behaviour writes whatever it likes. Everything stops when the
// server is destroyed.
class HostileHttpServer {
 public:
  class Connection {
   public:
    // The request as received: the head ("GET /x HTTP/1.1\r\n...") and the body.
    const QByteArray &request() const { return m_request; }
    // The request's path and query ("/api/songs").
    QByteArray target() const;
    // Writes all of `bytes`; false once the client is gone or the server stops.
    bool send(const QByteArray &bytes);
    // Waits, ending early when the server stops; false then.
    bool pause(int ms);
    // Ends the connection with a reset instead of an orderly close.
    void reset();

   private:
    friend class HostileHttpServer;
    Connection(int fd, const std::atomic_bool *stopping) : m_fd(fd), m_stopping(stopping) {}
    int m_fd;
    const std::atomic_bool *m_stopping;
    QByteArray m_request;
    bool m_reset = false;
  };
  using Behaviour = std::function<void(Connection &)>;

  explicit HostileHttpServer(Behaviour behaviour);
  ~HostileHttpServer();
  HostileHttpServer(const HostileHttpServer &) = delete;
  HostileHttpServer &operator=(const HostileHttpServer &) = delete;

  bool isListening() const { return m_port > 0; }
  // "http://127.0.0.1:<port>" followed by `path`.
  QString url(const QString &path = QString()) const;
  // The requests received so far, each as its head and body.
  QList<QByteArray> requests() const;

  // Ready-made answers.
  static QByteArray answer(int status, const QByteArray &body,
                           const QByteArray &contentType = QByteArrayLiteral("application/json"),
                           const QByteArray &extraHeaders = {});

 private:
  void acceptLoop();
  void serve(int fd);

  Behaviour m_behaviour;
  int m_listenFd = -1;
  int m_port = -1;
  std::atomic_bool m_stopping{false};
  std::thread m_acceptor;
  mutable std::mutex m_mutex;
  std::vector<std::thread> m_workers;
  std::vector<int> m_open;  // connection descriptors still open
  QList<QByteArray> m_requests;
};
