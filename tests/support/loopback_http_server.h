#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// A small HTTP server on 127.0.0.1 that serves the files of one folder (with byte ranges),
// on a thread of its own. Counts the requests it answers.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(const QString &folder);
  ~LoopbackHttpServer();

  bool isListening() const { return m_port > 0; }
  int port() const { return m_port; }
  // "http://127.0.0.1:<port>/<name>"
  QString url(const QString &name) const;
  int requestCount() const { return m_requests.load(); }

 private:
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  int m_port = -1;
  std::atomic<int> m_requests{0};
};
