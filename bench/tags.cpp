// Folder sync with song details from tags against a bare recursive walk of the same tree, in
// the same run: 10,000 real encoded files (copies of one small tone per format — mp3, flac,
// ogg, opus, m4a — each with tags of its own). Measured: the first sync of a fresh library
// (the files' bytes in the page cache), a second sync with nothing changed (no tag may be
// read again), the bare walk, and the longest step of the UI thread during the first sync.

#include "bare_walk.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "stall_probe.h"
#include "support/audio_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

TagLib::String text(const QString &value) { return TagLib::String(value.toStdString(), TagLib::String::UTF8); }

// artist/album folders of tagged copies of the tones.
bool makeTree(const QString &root) {
  const QStringList formats{"mp3", "flac", "ogg", "opus", "m4a"};
  QStringList tones;
  for (const QString &format : formats) {
    QString error;
    const QString tone = AudioFixtures::tone(format, 1.0, QStringLiteral("bench"), &error);
    if (tone.isEmpty()) {
      std::fprintf(stderr, "no %s tone: %s\n", qPrintable(format), qPrintable(error));
      return false;
    }
    tones.append(tone);
  }
  for (int i = 0; i < kFiles; ++i) {
    const int artist = i / 200, album = (i / 20) % 10, track = i % 20 + 1;
    const QString folder = root + QStringLiteral("/Artist %1/Album %2").arg(artist).arg(album);
    if (!QDir().mkpath(folder)) return false;
    const QString format = formats[i % formats.size()];
    const QString path = folder + QStringLiteral("/%1 - Track.%2").arg(track, 2, 10, QLatin1Char('0')).arg(format);
    if (!QFile::copy(tones[i % tones.size()], path)) return false;
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef file(name.constData());
    if (file.isNull()) return false;
    TagLib::PropertyMap tags;
    tags.replace("TITLE", TagLib::StringList(text(QStringLiteral("Song %1").arg(i))));
    tags.replace("ARTIST", TagLib::StringList(text(QStringLiteral("Artist %1").arg(artist))));
    tags.replace("ALBUM", TagLib::StringList(text(QStringLiteral("Album %1-%2").arg(artist).arg(album))));
    tags.replace("TRACKNUMBER", TagLib::StringList(text(QString::number(track))));
    tags.replace("DATE", TagLib::StringList(text(QString::number(1990 + artist % 30))));
    file.file()->setProperties(tags);
    if (!file.save()) return false;
  }
  return true;
}

// Reads every file once, so the first sync meets a warm cache as the bare walk does.
void warmCache(const QString &root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(QFile::encodeName(root).toStdString(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
    QFile file(QFile::decodeName(QByteArray::fromStdString(it->path().native())));
    if (file.open(QIODevice::ReadOnly)) file.readAll();
  }
}

struct Run {
  double seconds = 0;
  qsizetype added = 0;
  double stallMs = 0;
};

Run timedSync(DownloadService &service) {
  StallProbe probe;
  probe.start();
  QElapsedTimer timer;
  timer.start();
  const QList<LocalSong> added = QCoro::waitFor(service.scanFolder());
  Run run{timer.nsecsElapsed() / 1e9, added.size(), 0};
  probe.stop();
  run.stallMs = probe.maxGapMs();
  return run;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString root = dir.filePath(QStringLiteral("music"));
  std::fprintf(stderr, "making %d tagged files...\n", kFiles);
  if (!makeTree(root)) return 1;
  qputenv("VIREL_MUSIC_DIR", root.toUtf8());
  warmCache(root);
  const double walk = bestBareWalkSeconds(root);

  // First syncs of a fresh library (best of three fresh stores; the longest UI step of all).
  Run first{1e9, 0, 0};
  std::unique_ptr<PreferenceStore> kept;
  for (int round = 0; round < 3; ++round) {
    auto store = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs-%1.sqlite").arg(round)));
    PreferenceStore::setInstance(store.get());
    SettingsService settings(store.get());
    QCoro::waitFor(settings.setSongDetailsFromTags(true));
    DownloadService service(settings);
    const Run run = timedSync(service);
    std::fprintf(stderr, "  first sync %d: %.3f s, %lld added, longest UI step %.1f ms\n", round, run.seconds,
                 qlonglong(run.added), run.stallMs);
    const double stall = std::max(first.stallMs, run.stallMs);
    if (run.seconds < first.seconds) first = run;
    first.stallMs = stall;
    kept = std::move(store);
  }

  // Nothing changed (best of three).
  SettingsService settings(kept.get());
  DownloadService service(settings);
  Run resync{1e9, 0, 0};
  for (int round = 0; round < 3; ++round) {
    const Run run = timedSync(service);
    if (run.seconds < resync.seconds) resync = run;
  }
  const QList<LocalSong> songs = QCoro::waitFor(settings.getLocalSongs());
  qsizetype tagged = 0;
  for (const LocalSong &song : songs) tagged += song.title().startsWith(QLatin1String("Song ")) ? 1 : 0;
  PreferenceStore::setInstance(nullptr);
  std::fprintf(stderr, "songs %lld, with their tags' titles %lld; second sync added %lld\n", qlonglong(songs.size()),
               qlonglong(tagged), qlonglong(resync.added));
  if (first.added != kFiles || tagged != kFiles || resync.added != 0) return 1;

  std::printf("RESULT tags files=%d first_sync_s=%.3f resync_s=%.3f bare_walk_s=%.3f files_per_s=%.0f max_ui_stall_ms=%.1f\n",
              kFiles, first.seconds, resync.seconds, walk, kFiles / first.seconds, first.stallMs);
  return 0;
}
