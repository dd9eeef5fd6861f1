#pragma once

// Pieces the network benchmarks share: a loopback server answering from a thread of its own,
// the peak-memory reset, and a private store with its data and songs folders.

#include "services/preference_store.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace LoopbackBench {

// Starts a new peak measurement (the kernel resets the peak to the current size).
inline void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

inline bool sendAll(int fd, const QByteArray &bytes) {
  return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Reads each connection's request and answers it by calling `answer` with the socket, then
// closes it; one connection at a time.
class Server {
 public:
  explicit Server(std::function<void(int)> answer) : m_answer(std::move(answer)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_fd, 8);
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      for (;;) {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0 || m_stop) return;
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        m_answer(client);
        ::close(client);
      }
    });
  }
  ~Server() {
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_thread.join();
  }
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
  int port = 0;

 private:
  std::function<void(int)> m_answer;
  int m_fd = -1;
  std::atomic_bool m_stop{false};
  std::thread m_thread;
};

// A private store, the process-wide one while it lives, over data and songs folders of its own.
class PrivateStore {
 public:
  PrivateStore() {
    qputenv("VIREL_MUSIC_DIR", m_dir.filePath(QStringLiteral("music")).toUtf8());
    qputenv("VIREL_DATA_DIR", m_dir.filePath(QStringLiteral("data")).toUtf8());
    PreferenceStore::setInstance(&store);
  }
  ~PrivateStore() { PreferenceStore::setInstance(nullptr); }

 private:
  QTemporaryDir m_dir;

 public:
  PreferenceStore store{m_dir.filePath(QStringLiteral("preferences.sqlite"))};
};

}  // namespace LoopbackBench
