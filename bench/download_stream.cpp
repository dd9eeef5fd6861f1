// A 256 MB download over loopback: DownloadService (streamed to a side file, flushed, renamed,
// recorded) against the floor of the same bytes read from the socket and dropped, in the same
// run; and the peak memory of each, which must not grow with the size of the body.

#include "app/bench_hooks.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr qint64 kBytes = 256ll << 20;

void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Answers every connection with kBytes of body (announced), then closes.
class Server {
 public:
  Server() {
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
      const QByteArray piece(256 * 1024, 'a');
      for (;;) {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0 || m_stop) return;
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                QByteArray::number(kBytes) + "\r\nConnection: close\r\n\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        for (qint64 sent = 0; sent < kBytes; sent += piece.size())
          if (::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) <= 0) break;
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
  int port = 0;

 private:
  int m_fd = -1;
  std::atomic_bool m_stop{false};
  std::thread m_thread;
};

// The floor: the same body read from a socket and dropped.
double floorSeconds(int port) {
  QElapsedTimer clock;
  clock.start();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(quint16(port));
  ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  const char request[] = "GET /a.mp3 HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, request, sizeof request - 1, 0);
  static char buffer[256 * 1024];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
  return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  qputenv("VIREL_MUSIC_DIR", dir.filePath(QStringLiteral("music")).toUtf8());
  qputenv("VIREL_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
  PreferenceStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
  PreferenceStore::setInstance(&store);
  SettingsService settings(&store);
  DownloadService downloads(settings);
  downloads.setDownloadTimeout(std::chrono::minutes(5));
  Server server;

  const double floor = floorSeconds(server.port);
  resetPeak();
  const long baseKb = BenchHooks::peakRssKb();
  QElapsedTimer clock;
  clock.start();
  const QString address = QStringLiteral("http://127.0.0.1:%1/api/download/big.mp3").arg(server.port);
  const Song song(QStringLiteral("big"), QStringLiteral("Big"), QString(), QString(), 0, std::nullopt, address, address);
  QString file;
  try {
    file = waitForTask(downloads.download(song), std::chrono::minutes(5));
  } catch (const std::exception &e) {
    std::printf("download failed: %s\n", e.what());
    return 1;
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  const long growthMb = (BenchHooks::peakRssKb() - baseKb) / 1024;
  const qint64 size = QFileInfo(file).size();
  PreferenceStore::setInstance(nullptr);
  std::printf("RESULT download_stream mb=%lld download_s=%.2f floor_s=%.2f ratio=%.1f peak_growth_mb=%ld\n",
              size >> 20, seconds, floor, floor > 0 ? seconds / floor : 0.0, growthMb);
  return size == kBytes ? 0 : 1;
}
