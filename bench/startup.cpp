// Cold start to the first frame drawn: the player with a stored library of 10,000 songs
// against a bare Qt Quick window started the same way, in the same run. Peak memory of both.
#include "app/bench_hooks.h"
#include "first_frame.h"
#include "models/json_form.h"
#include "models/local_song.h"
#include "services/preference_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSongs = 10000;
constexpr int kRuns = 5;

// The floor: the smallest Qt Quick window, timed the same way.
int runBare(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
    import QtQuick
    Window { width: 1100; height: 760; visible: true; color: "#121212"
      Rectangle { anchors.fill: parent; anchors.margins: 40; radius: 8; color: "#181818" } }
  )");
  auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
  if (!window) return 1;
  BenchHooks::quitAfterFirstFrame(window);
  return app.exec();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && qstrcmp(argv[1], "--bare") == 0) return runBare(argc, argv);

  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const QString music = work.filePath(QStringLiteral("music"));
  const QString data = work.filePath(QStringLiteral("data"));
  QDir().mkpath(music);
  QDir().mkpath(data);

  // A stored library of 10,000 songs (real, empty files).
  {
    PreferenceStore store(QDir(data).filePath(QStringLiteral("preferences.sqlite")));
    boost::json::array library;
    for (int i = 0; i < kSongs; ++i) {
      const QString path = QDir(music).filePath(QStringLiteral("song %1.mp3").arg(i));
      QFile(path).open(QIODevice::WriteOnly);
      library.emplace_back(LocalSong(QStringLiteral("local_%1").arg(i), QStringLiteral("song %1").arg(i),
                                     QStringLiteral("Cihaz"), QString(), path)
                               .toJson());
    }
    store.setString(QStringLiteral("local_songs_default"), JsonForm::serialize(library));
    store.setBool(QStringLiteral("library_migrated_v2"), true);
    store.setString(QStringLiteral("music_directory"), music);
    store.flush();
  }

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VIREL_DATA_DIR"), data);
  env.insert(QStringLiteral("VIREL_MUSIC_DIR"), music);
  env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));
  env.insert(QStringLiteral("VIREL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));

  const QString player = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/virel-music"));
  std::vector<double> appTimes, bareTimes, appRss, bareRss;
  for (int run = 0; run < kRuns; ++run) {
    const Sample a = timeStart(player, {}, env);
    const Sample b = timeStart(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, env);
    std::printf("run %d: app %.3f s %.1f MB, bare %.3f s %.1f MB\n", run, a.seconds, a.rssMb, b.seconds, b.rssMb);
    appTimes.push_back(a.seconds);
    bareTimes.push_back(b.seconds);
    appRss.push_back(a.rssMb);
    bareRss.push_back(b.rssMb);
  }
  const double appT = median(appTimes), bareT = median(bareTimes), appM = median(appRss), bareM = median(bareRss);
  std::printf("RESULT startup app_first_frame_s=%.3f bare_first_frame_s=%.3f ratio=%.2f app_rss_mb=%.1f bare_rss_mb=%.1f rss_ratio=%.2f\n",
              appT, bareT, bareT > 0 ? appT / bareT : -1, appM, bareM, bareM > 0 ? appM / bareM : -1);
  return 0;
}
