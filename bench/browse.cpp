// Browsing a big library: SONGS songs (100,000 unless given) with details, about one album of
// twelve songs and one artist of thirty-three, a share of compilations, several artists and
// genres. Measured, the program's own code over the library held in memory:
//   - group_ms: making every group (albums, artists, genres) on a worker, and ui_block_ms, the
//     longest block of the user-interface thread meanwhile (a 1 ms timer's longest gap);
//   - open_album_ms / open_artist_ms: the worst of 50 album and 50 artist pages shown (the
//     page's controller finding its group and filling its rows, on the UI thread);
//   - sort_floor_ms: the library's songs sorted by album (SongOrder, the same name comparison
//     the grouping makes), the floor the grouping stands on.
// Usage: bench_browse [SONGS].

#include "screens/group_page.h"
#include "services/download_service.h"
#include "services/library.h"
#include "services/music_groups.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/song_order.h"
#include "services/task_wait.h"
#include "phrases.h"
#include "stall_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QList<LocalSong> library(int count) {
  Phrases phrases(26);
  QRandomGenerator &random = phrases.random();
  const auto phrase = [&](int words) { return phrases.next(words); };
  const int artistCount = std::max(1, count * 3 / 100);
  const int albumCount = std::max(1, count * 8 / 100);
  QStringList artists, albums, genres;
  for (int i = 0; i < artistCount; ++i) artists.append(phrase(2) + QStringLiteral(" %1").arg(i));
  for (int i = 0; i < albumCount; ++i) albums.append(phrase(3) + QStringLiteral(" %1").arg(i));
  for (int i = 0; i < 40; ++i) genres.append(phrase(1) + QStringLiteral(" %1").arg(i));
  QList<LocalSong> songs;
  songs.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int album = i % albumCount;
    SongDetails details;
    details.title = phrase(3) + QStringLiteral(" %1").arg(i);
    // One album in twenty is a compilation (an artist per song, no album artist).
    const bool compilation = album % 20 == 0;
    const QString artist = artists[compilation ? random.bounded(artistCount) : album % artistCount];
    if (i % 25 == 0)
      SongDetails::setValues({artist, artists[random.bounded(artistCount)]}, &details.artist, &details.artists);
    else
      details.artist = artist;
    if (!compilation && album % 3 == 0) details.albumArtist = artist;
    if (i % 50 != 0) details.album = albums[album];
    details.genre = genres[album % genres.size()];
    details.track = (i / albumCount) % 14 + 1;
    details.disc = album % 10 == 0 ? (i / albumCount) % 2 + 1 : 1;
    details.year = 1960 + album % 60;
    details.lengthMs = 200000;
    songs.append(LocalSong(QStringLiteral("local_%1").arg(i), QStringLiteral("file %1").arg(i), QString(), QString(),
                           QStringLiteral("/music/%1/%2/%3.mp3")
                               .arg(compilation ? QStringLiteral("Various") : artist, albums[album])
                               .arg(i))
                     .withDetails(details)
                     .showingDetails());
  }
  return songs;
}

double msSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
  QTemporaryDir dir;
  PreferenceStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
  PreferenceStore::setInstance(&store);
  SettingsService settings;
  DownloadService downloads(settings);
  ProfileService profiles(&store);
  waitForTask(profiles.load());
  Library shared(settings, downloads, &profiles);
  LibraryGroups groups(shared, nullptr);

  const QList<LocalSong> songs = library(count);
  StallProbe probe;
  probe.start();
  QElapsedTimer timer;
  timer.start();
  bool made = false;
  QObject::connect(&groups, &LibraryGroups::changed, [&] { made = true; });
  waitForTask(groups.group(songs), std::chrono::minutes(5));
  spinUntil([&] { return made; });
  const double groupMs = msSince(timer);
  probe.stop();
  const MusicGroups::Groups &all = groups.groups();

  GroupPageController page;
  page.setGroups(&groups);
  const auto worstOf = [&](const QString &kind, qsizetype size, const std::function<void(int)> &key) {
    double worst = 0;
    for (int k = 0; k < 50 && size > 0; ++k) {
      const int index = int(qsizetype(k) * size / 50);
      page.setKind(kind);
      key(index);
      QElapsedTimer shown;
      shown.start();
      page.show();
      worst = std::max(worst, msSince(shown));
    }
    return worst;
  };
  const double albumMs = worstOf(QStringLiteral("album"), all.albums.size(), [&](int index) {
    page.setName(all.albums[index].title);
    page.setArtist(all.albums[index].artist);
    page.setVariousArtists(all.albums[index].variousArtists);
  });
  const double artistMs = worstOf(QStringLiteral("artist"), all.artists.size(), [&](int index) {
    page.setName(all.artists[index].name);
  });

  QElapsedTimer floorTimer;
  floorTimer.start();
  const QList<int> sorted = SongOrder::positions(songs, QStringLiteral("album"), true);
  const double floorMs = msSince(floorTimer);
  Q_UNUSED(sorted);

  std::printf("RESULT browse songs=%lld albums=%lld artists=%lld genres=%lld group_ms=%.1f ui_block_ms=%.1f "
              "open_album_ms=%.2f open_artist_ms=%.2f sort_floor_ms=%.1f\n",
              qlonglong(songs.size()), qlonglong(all.albums.size()), qlonglong(all.artists.size()),
              qlonglong(all.genres.size()), groupMs, probe.maxGapMs(), albumMs, artistMs, floorMs);
  return 0;
}
