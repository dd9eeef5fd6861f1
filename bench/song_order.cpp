// Sorting the library for Home and Downloads: 100,000 songs with details (titles, artists and
// albums in English and Turkish spellings, a share of them without album or track number),
// sorted by each order in each language, against std::sort of the same titles by plain
// code-unit comparison (the floor: no collation at all).

#include "services/song_order.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSongs = 100000;

QList<LocalSong> library() {
  static const char *const words[] = {"Işık", "ılık", "İpek", "iz", "Çağ", "Ömer", "Şarkı", "Güz", "The", "Love",
                                      "Night", "Road", "Blue", "Zeki", "Ağaç", "Deniz", "Fire", "Sun", "Rain", "Üzüm"};
  QRandomGenerator random(26);
  const auto phrase = [&](int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i) parts.append(QString::fromUtf8(words[random.bounded(20)]));
    return parts.join(u' ');
  };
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

double bestMs(const std::function<void()> &work) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer timer;
    timer.start();
    work();
    best = std::min(best, timer.nsecsElapsed() / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QList<LocalSong> songs = library();
  double worst = 0;
  QString worstWhat;
  for (const bool english : {true, false}) {
    for (const char *order : {"title", "artist", "album"}) {
      qsizetype count = 0;
      const double ms = bestMs([&] { count = SongOrder::sorted(songs, QString::fromLatin1(order), english).size(); });
      std::printf("%s, %s: %.1f ms (%lld songs)\n", order, english ? "English" : "Turkish", ms, qlonglong(count));
      if (ms > worst) {
        worst = ms;
        worstWhat = QStringLiteral("%1_%2").arg(QLatin1String(order), english ? QStringLiteral("en") : QStringLiteral("tr"));
      }
    }
  }
  const double floor = bestMs([&] {
    QStringList titles;
    titles.reserve(songs.size());
    for (const LocalSong &song : songs) titles.append(song.title());
    std::sort(titles.begin(), titles.end());
  });
  std::printf("RESULT song_order songs=%d worst_ms=%.1f worst=%s plain_sort_ms=%.1f\n", kSongs, worst,
              qPrintable(worstWhat), floor);
  return 0;
}
