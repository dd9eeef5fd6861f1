// Two hostile answers over loopback, each against its floor in the same run:
//  - a song list of 20 MB holding 6.7 million empty objects: the peak memory of reading it
//    (ServerApi::fetchSongs, refused at the song limit) against the answer's own size;
//  - a download answered with 4 GiB that announces neither a length nor chunks: the time until
//    the download is refused against the time of a download answered 404 with no body.

#include "harness/bench_hooks.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/server_api.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "loopback_bench.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr qint64 kListBytes = 20ll << 20;
constexpr qint64 kDownloadBytes = 4ll << 30;

using LoopbackBench::sendAll;

// The song list: {"songs":[{},{},...,{}]} of exactly kListBytes.
void songList(int fd) {
  const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(kListBytes) + "\r\nConnection: close\r\n\r\n{\"songs\":[";
  if (!sendAll(fd, head)) return;
  const QByteArray piece = QByteArray("{},").repeated(21845);
  qint64 sent = 10;
  while (sent + piece.size() < kListBytes - 4) {
    if (!sendAll(fd, piece)) return;
    sent += piece.size();
  }
  sendAll(fd, QByteArray(int(kListBytes - 4 - sent), ' ') + "{}]}");
}

// 4 GiB of body that ends only with the connection.
void unframedDownload(int fd) {
  if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n")) return;
  QByteArray piece(256 * 1024, 'a');
  piece.replace(0, 3, "ID3");
  for (qint64 sent = 0; sent < kDownloadBytes; sent += piece.size())
    if (!sendAll(fd, piece)) return;
}

void notFound(int fd) { sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"); }

double secondsOf(const std::function<void()> &work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  auto privateStore = std::make_unique<LoopbackBench::PrivateStore>();
  SettingsService settings(&privateStore->store);

  // The song list.
  LoopbackBench::Server lists(songList);
  ServerApi::Limits limits;
  limits.songs = std::chrono::minutes(2);
  LoopbackBench::resetPeak();
  const long baseKb = BenchHooks::peakRssKb();
  bool refused = false;
  const double listSeconds = secondsOf([&] {
    try {
      waitForTask(ServerApi(limits).fetchSongs(lists.url(QString())), std::chrono::minutes(2));
    } catch (const std::exception &) {
      refused = true;
    }
  });
  const double growthMb = (BenchHooks::peakRssKb() - baseKb) / 1024.0;

  // The download.
  DownloadService downloads(settings);
  downloads.setDownloadTimeout(std::chrono::minutes(5));
  const auto fetch = [&](const LoopbackBench::Server &server) {
    const QString address = server.url(QStringLiteral("/api/download/big"));
    const Song song(QStringLiteral("big"), QStringLiteral("Big"), QString(), QString(), 0, std::nullopt, address, address);
    try {
      waitForTask(downloads.download(song), std::chrono::minutes(5));
    } catch (const std::exception &) {
    }
  };
  LoopbackBench::Server missing(notFound);
  LoopbackBench::Server unframed(unframedDownload);
  const double floorSeconds = secondsOf([&] { fetch(missing); });
  const double refuseSeconds = secondsOf([&] { fetch(unframed); });
  privateStore.reset();

  std::printf("RESULT hostile_answers list_mb=%lld list_refused=%d list_s=%.2f list_peak_growth_mb=%.0f "
              "list_growth_ratio=%.2f unframed_gib=%lld refuse_s=%.3f floor_s=%.3f refuse_ratio=%.1f\n",
              kListBytes >> 20, refused ? 1 : 0, listSeconds, growthMb, growthMb / double(kListBytes >> 20),
              kDownloadBytes >> 30, refuseSeconds, floorSeconds, floorSeconds > 0 ? refuseSeconds / floorSeconds : 0.0);
  return refused ? 0 : 1;
}
