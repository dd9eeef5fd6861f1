// CPU seconds of the player playing one local file for 20 s with its window shown and the mini
// player moving, against a bare libmpv program playing the same file the same way.
#include "bare_mpv.h"
#include "programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>

namespace {

// Shorter than the 30-second test file, so neither player reaches the end of the song while it is
// being measured.
constexpr int kPlayMs = 20000;

// Adds user and system time. RUSAGE_CHILDREN covers only children that have ended and been waited
// for, and its total keeps growing over the life of this process, so a single run is the
// difference between two readings.
double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The reading taken first cancels out the CPU time of earlier children, such as the encoders. Runs
// must not overlap, or one would be charged for the other.
double runMeasured(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
  const double before = childrenCpuSeconds();
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, args);
  // Waiting also reaps the child, which is what adds its time to the total. The limit is 20000 +
  // 60000 ms, leaving a minute for startup and exit.
  process.waitForFinished(kPlayMs + 60000);
  return childrenCpuSeconds() - before;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2 && std::strcmp(argv[1], "--bare-mpv") == 0) return runBareMpv(argv[2], kPlayMs, false);
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const QString file = work.filePath(QStringLiteral("song.mp3"));
  if (!encodeTone(file, 30)) return 1;  // a 30-second song
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VIREL_DATA_DIR"), work.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("VIREL_MUSIC_DIR"), work.filePath(QStringLiteral("music")));
  env.insert(QStringLiteral("VIREL_BENCH_PLAY"), file);
  env.insert(QStringLiteral("VIREL_QUIT_AFTER_MS"), QString::number(kPlayMs));
  if (!env.contains(QStringLiteral("VIREL_AUDIO_OUTPUT"))) env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));

  const QString player = harnessProgram();  // it plays the song at start and quits on time
  const double appCpu = runMeasured(player, {}, env);
  const double floorCpu = runMeasured(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-mpv"), file}, env);
  std::printf("RESULT playback_cpu app_cpu_s=%.2f floor_cpu_s=%.2f ratio=%.2f\n", appCpu, floorCpu,
              floorCpu > 0 ? appCpu / floorCpu : -1);
  return 0;
}
