/*
 * Accepts loopback connections with plain sockets, reads one request from each and hands the
 * connection to the test's behaviour. One thread accepts and starts a worker per connection, so
 * the behaviour can run on several threads at once and must guard what it shares. m_mutex protects
 * the workers, the open descriptors and the request log. Socket waits are short polls that come
 * back to m_stopping, which lets the destructor end and join the threads.
 */
#include "support/hostile_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

QByteArray HostileHttpServer::Connection::target() const {
  const qsizetype lineEnd = m_request.indexOf("\r\n");
  const QList<QByteArray> parts = m_request.left(lineEnd).split(' ');
  // "GET /api/songs HTTP/1.1" splits into three parts, and part 1 is "/api/songs". value() gives
  // an empty array when the line has no second part.
  return parts.value(1);
}

bool HostileHttpServer::Connection::send(const QByteArray &bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    if (m_stopping->load()) return false;
    pollfd p{m_fd, POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) continue;  // a slow reader: look at the stop flag again
    // The socket may take fewer bytes than offered, so `done` carries the progress. MSG_NOSIGNAL
    // turns a vanished client into an error return; the default SIGPIPE would end the test
    // program.
    const ssize_t written = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

bool HostileHttpServer::Connection::pause(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (m_stopping->load()) return false;
    // Sleeps in slices of at most 20 ms, so a long pause still notices the stop flag quickly.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
  }
  return !m_stopping->load();
}

void HostileHttpServer::Connection::reset() {
  // With a zero linger time, close() drops unsent data and sends the reset. That close happens in
  // serve(), after the behaviour returns.
  linger option{1, 0};  // closing now sends a reset
  ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  m_reset = true;
}

HostileHttpServer::HostileHttpServer(Behaviour behaviour) : m_behaviour(std::move(behaviour)) {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(m_listenFd, 64) != 0 ||
      ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    ::close(m_listenFd);
    // m_port is still -1 here, so isListening() answers false, and no thread was started.
    m_listenFd = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { acceptLoop(); });
}

HostileHttpServer::~HostileHttpServer() {
  m_stopping = true;
  // The acceptor goes first: once it has ended, no new worker or descriptor can join the lists
  // taken below.
  if (m_acceptor.joinable()) m_acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_mutex);
    // Wakes workers and makes their reads and writes fail. serve() removes and closes a descriptor
    // under this same lock, so a number listed here still belongs to its connection.
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
    workers = std::move(m_workers);
  }
  // Joined without the lock, since serve() needs it to finish.
  for (std::thread &worker : workers) worker.join();
  if (m_listenFd >= 0) ::close(m_listenFd);
}

QString HostileHttpServer::url(const QString &path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QList<QByteArray> HostileHttpServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

// The blank line follows `extraHeaders` directly, so each header in it must end with its own
// "\r\n".
QByteArray HostileHttpServer::answer(int status, const QByteArray &body, const QByteArray &contentType,
                                     const QByteArray &extraHeaders) {
  return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
         "\r\n" + body;
}

void HostileHttpServer::acceptLoop() {
  while (!m_stopping) {
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(m_mutex);
    m_open.push_back(fd);
    m_workers.emplace_back([this, fd] { serve(fd); });
  }
}

void HostileHttpServer::serve(int fd) {
  Connection connection(fd, &m_stopping);
  // The head, then as much body as it announces.
  QByteArray &request = connection.m_request;
  char buffer[16384];
  // Stays -1 until the head is complete, then holds the full request size: a head of 60 bytes, the
  // 4-byte blank line and a body of 10 give 74.
  qsizetype wanted = -1;
  while (!m_stopping) {
    if (wanted < 0) {
      const qsizetype headEnd = request.indexOf("\r\n\r\n");
      if (headEnd >= 0) {
        qsizetype bodyLength = 0;
        for (const QByteArray &line : request.left(headEnd).split('\n')) {
          // 15 is the length of "content-length:". Trimming also removes the "\r" that splitting
          // at "\n" leaves behind.
          if (line.toLower().startsWith("content-length:")) bodyLength = line.mid(15).trimmed().toLongLong();
        }
        wanted = headEnd + 4 + bodyLength;
      }
    }
    if (wanted >= 0 && request.size() >= wanted) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, got);
  }
  {
    std::lock_guard lock(m_mutex);
    m_requests.append(request);
  }
  // A client that leaves before its head is complete is logged but gets no answer. With a complete
  // head the behaviour runs even if the body was cut short.
  if (!m_stopping && wanted >= 0) m_behaviour(connection);
  std::lock_guard lock(m_mutex);
  m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
  // An orderly end of the stream would spoil a requested reset, so it is left out then.
  if (!connection.m_reset) ::shutdown(fd, SHUT_WR);
  ::close(fd);
}
