// Sorting the library for Home and Downloads: 100,000 songs with details (titles, artists and
// albums in English and Turkish spellings, a share of them without album or track number),
// sorted by each order in each language, against std::sort of the same titles by plain
// code-unit comparison (the floor: no collation at all).
//
// Each order is timed over the whole path a screen takes: from the stored list to the positions
// of its songs in the order (SongOrder::positions, on a worker: texts, keys, comparisons), then
// into the rows the list view shows (SongRowsModel::setLocalSongs, on the interface thread),
// up to the rows shown before them being let go. worst_ms is the slowest order's whole path;
// sort_ms and rows_ms are its two parts.

#include "phrases.h"
#include "services/song_order.h"
#include "widgets/song_rows_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSongs = 100000;

QList<LocalSong> library() {
  Phrases phrases(26);
  QRandomGenerator &random = phrases.random();
  const auto phrase = [&](int count) { return phrases.next(count); };
  QStringList artists, albums;
  for (int i = 0; i < 2000; ++i) artists.append(phrase(2) + QStringLiteral(" %1").arg(i));
  for (int i = 0; i < 8000; ++i) albums.append(phrase(3) + QStringLiteral(" %1").arg(i));
  QList<LocalSong> songs;
  songs.reserve(kSongs);
  for (int i = 0; i < kSongs; ++i) {
    SongDetails details;
    details.title = phrase(3) + QStringLiteral(" %1").arg(i);
    details.artist = artists[random.bounded(artists.size())];
    if (i % 10 != 0) details.album = albums[random.bounded(albums.size())];
    if (i % 7 != 0) details.track = random.bounded(1, 20);
    details.disc = 1;
    songs.append(LocalSong(QStringLiteral("local_%1").arg(i), QStringLiteral("file %1").arg(i), QStringLiteral("Cihaz"),
                           QString(), QStringLiteral("/music/%1.mp3").arg(i))
                     .withDetails(details)
                     .showingDetails());
  }
  return songs;
}

// The best of three rounds of `work`, which reports the times of its parts (in ms) through
// its argument.
struct Times {
  double sort = 0;
  double rows = 0;
  double total() const { return sort + rows; }
};

Times best(const std::function<void(Times &)> &work) {
  Times best{1e9, 1e9};
  for (int round = 0; round < 3; ++round) {
    Times times;
    work(times);
    if (times.total() < best.total()) best = times;
  }
  return best;
}

double msSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QList<LocalSong> songs = library();
  SongRowsModel rows;
  rows.setLocalSongs(songs);  // shown in stored order, as before a first sort
  Times worst;
  QString worstWhat;
  for (const bool english : {true, false}) {
    for (const char *order : {"title", "artist", "album"}) {
      qsizetype count = 0;
      const Times times = best([&](Times &times) {
        QElapsedTimer timer;
        timer.start();
        const QList<int> positions = SongOrder::positions(songs, QString::fromLatin1(order), english);
        times.sort = msSince(timer);
        timer.restart();
        rows.setLocalSongs(songs, positions);
        count = rows.count();
        times.rows = msSince(timer);
      });
      std::printf("%s, %s: %.1f ms (sort %.1f ms, rows %.1f ms; %lld songs)\n", order, english ? "English" : "Turkish",
                  times.total(), times.sort, times.rows, qlonglong(count));
      if (times.total() > worst.total()) {
        worst = times;
        worstWhat = QStringLiteral("%1_%2").arg(QLatin1String(order), english ? QStringLiteral("en") : QStringLiteral("tr"));
      }
    }
  }
  const double floor = best([&](Times &times) {
                         QElapsedTimer timer;
                         timer.start();
                         QStringList titles;
                         titles.reserve(songs.size());
                         for (const LocalSong &song : songs) titles.append(song.title());
                         std::sort(titles.begin(), titles.end());
                         times.sort = msSince(timer);
                       }).sort;
  std::printf("RESULT song_order songs=%d worst_ms=%.1f worst=%s sort_ms=%.1f rows_ms=%.1f plain_sort_ms=%.1f\n",
              kSongs, worst.total(), qPrintable(worstWhat), worst.sort, worst.rows, floor);
  return 0;
}
