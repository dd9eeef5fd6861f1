/*
 * Serves a folder through httplib on a background thread. The port is bound before that thread
 * starts, so url() is usable once the constructor returns with isListening() true.
 */
#include "support/loopback_http_server.h"

#include <httplib.h>

#include <chrono>

LoopbackHttpServer::LoopbackHttpServer(const QString &folder) : m_server(std::make_unique<httplib::Server>()) {
  m_server->set_mount_point("/", folder.toStdString());
  // Runs on httplib's own threads, which is why the counter is atomic.
  m_server->set_logger([this](const httplib::Request &, const httplib::Response &) { ++m_requests; });
  m_port = m_server->bind_to_any_port("127.0.0.1");
  if (m_port <= 0) return;
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // stop() only ends a server that is already listening: wait for that (bounded).
  for (int i = 0; i < 5000 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Makes listen_after_bind() return; without it the join would wait forever.
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
}

QString LoopbackHttpServer::url(const QString &name) const {
  return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
}
