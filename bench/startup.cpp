// Cold start of the player with a stored library against a bare Qt Quick window started the
// same way, in the same run: the time to the first frame drawn and the memory at that frame,
// then the resident memory of both at rest, 10 s after start with the Home tab on screen.
// Usage: bench_startup [SONGS] (default 2,000). It runs on the platform QT_QPA_PLATFORM names:
// offscreen by default, or under a private X server (xvfb-run -a with QT_QPA_PLATFORM=xcb
// and LIBGL_ALWAYS_SOFTWARE=1) to draw with software OpenGL as a display without a GPU does.
#include "harness/bench_hooks.h"
#include "bare_window.h"
#include "first_frame.h"
#include "models/json_form.h"
#include "models/local_song.h"
#include "services/preference_store.h"
#include "programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDefaultSongs = 2000;
constexpr int kRuns = 5;
constexpr int kRestRuns = 3;
constexpr int kRestMs = 10000;

// A field of /proc/PID/status in kB ("VmRSS"), or -1.
long statusKb(qint64 pid, const char *field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray name = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Resident memory of `program` 10 s after it was started, in MB; -1 when it ended before.
double restingRssMb(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, args);
  if (!process.waitForStarted(10000)) return -1;
  QThread::msleep(kRestMs);
  const long kb = process.state() == QProcess::Running ? statusKb(process.processId(), "VmRSS") : -1;
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(10000);
  }
  return kb < 0 ? -1 : kb / 1024.0;
}

double ratio(double a, double b) { return b > 0 ? a / b : -1; }

}  // namespace

int main(int argc, char **argv) {
  // The floor: the smallest Qt Quick window, timed the same way (quitting after its first frame
  // only when the measurement asks for it, as the player does).
  if (argc > 1 && (qstrcmp(argv[1], "--bare") == 0 || qstrcmp(argv[1], "--bare-hold") == 0))
    return runBareWindow(argc, argv);

  QCoreApplication app(argc, argv);
  const int songs = argc > 1 ? std::max(0, QByteArray(argv[1]).toInt()) : kDefaultSongs;
  QTemporaryDir work;
  const QString music = work.filePath(QStringLiteral("music"));
  const QString data = work.filePath(QStringLiteral("data"));
  QDir().mkpath(music);
  QDir().mkpath(data);

  // A stored library (real, empty files).
  {
    PreferenceStore store(QDir(data).filePath(QStringLiteral("preferences.sqlite")));
    boost::json::array library;
    for (int i = 0; i < songs; ++i) {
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
  QProcessEnvironment firstFrameEnv = env;
  firstFrameEnv.insert(QStringLiteral("VIREL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));

  // The first frames are timed by the harness program's hook; the memory at rest is the released
  // program's own.
  const QString harness = harnessProgram();
  const QString player = releasedProgram();
  const QString self = QCoreApplication::applicationFilePath();
  std::vector<double> appTimes, bareTimes, appRss, bareRss, appRest, bareRest;
  for (int run = 0; run < kRuns; ++run) {
    const Sample a = timeStart(harness, {}, firstFrameEnv);
    const Sample b = timeStart(self, {QStringLiteral("--bare")}, firstFrameEnv);
    std::printf("run %d: first frame: app %.3f s %.1f MB, bare %.3f s %.1f MB\n", run, a.seconds, a.rssMb, b.seconds,
                b.rssMb);
    std::fflush(stdout);
    appTimes.push_back(a.seconds);
    bareTimes.push_back(b.seconds);
    appRss.push_back(a.rssMb);
    bareRss.push_back(b.rssMb);
  }
  for (int run = 0; run < kRestRuns; ++run) {
    const double a = restingRssMb(player, {}, env);
    const double b = restingRssMb(self, {QStringLiteral("--bare-hold")}, env);
    std::printf("run %d: at rest: app %.1f MB, bare %.1f MB\n", run, a, b);
    std::fflush(stdout);
    appRest.push_back(a);
    bareRest.push_back(b);
  }
  const double appT = median(appTimes), bareT = median(bareTimes), appM = median(appRss), bareM = median(bareRss);
  const double appR = median(appRest), bareR = median(bareRest);
  std::printf("RESULT startup platform=%s songs=%d app_first_frame_s=%.3f bare_first_frame_s=%.3f first_frame_ratio=%.2f "
              "app_first_frame_rss_mb=%.1f bare_first_frame_rss_mb=%.1f first_frame_rss_ratio=%.2f "
              "app_rest_rss_mb=%.1f bare_rest_rss_mb=%.1f rss_ratio=%.2f\n",
              qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toUtf8().constData(), songs, appT,
              bareT, ratio(appT, bareT), appM, bareM, ratio(appM, bareM), appR, bareR, ratio(appR, bareR));
  return 0;
}
