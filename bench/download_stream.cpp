// A 256 MB download over loopback: DownloadService (streamed to a side file, flushed, renamed,
// recorded) against the floor of the same bytes read from the socket and dropped, in the same
// run; and the peak memory of each, which must not grow with the size of the body.

#include "harness/bench_hooks.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "loopback_bench.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kBytes = 256ll << 20;

// Answers with kBytes of body (announced); the body begins with an ID3 tag's header, as the
// download keeps only audio.
void bigSong(int client) {
  const QByteArray piece(256 * 1024, 'a');
  QByteArray first = piece;
  first.replace(0, 10, QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10));
  const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                          QByteArray::number(kBytes) + "\r\nConnection: close\r\n\r\n";
  if (!LoopbackBench::sendAll(client, head)) return;
  for (qint64 sent = 0; sent < kBytes; sent += piece.size())
    if (!LoopbackBench::sendAll(client, sent == 0 ? first : piece)) return;
}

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
  auto privateStore = std::make_unique<LoopbackBench::PrivateStore>();
  SettingsService settings(&privateStore->store);
  DownloadService downloads(settings);
  downloads.setDownloadTimeout(std::chrono::minutes(5));
  LoopbackBench::Server server(bigSong);

  const double floor = floorSeconds(server.port);
  LoopbackBench::resetPeak();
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
  privateStore.reset();
  std::printf("RESULT download_stream mb=%lld download_s=%.2f floor_s=%.2f ratio=%.1f peak_growth_mb=%ld\n",
              size >> 20, seconds, floor, floor > 0 ? seconds / floor : 0.0, growthMb);
  return size == kBytes ? 0 : 1;
}
