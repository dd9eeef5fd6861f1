// CPU seconds of the player playing one local file for 20 s with its window shown and the mini
// player moving, against a bare libmpv program playing the same file the same way.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <thread>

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

// The floor: libmpv alone, the same output, the same file, the same time.
int runBareMpv(const char *file) {
  // libmpv needs the C numeric locale; mpv_create returns null under one with another decimal
  // separator.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *mpv = mpv_create();
  if (!mpv) return 1;
  mpv_set_option_string(mpv, "vid", "no");
  mpv_set_option_string(mpv, "config", "no");
  const char *output = std::getenv("VIREL_AUDIO_OUTPUT");
  if (output && std::strcmp(output, "null") == 0) mpv_set_option_string(mpv, "ao", "null");
  if (mpv_initialize(mpv) < 0) return 1;
  const char *command[] = {"loadfile", file, nullptr};
  mpv_command(mpv, command);
  // mpv plays on its own threads, so this thread only has to keep the process alive.
  std::this_thread::sleep_for(std::chrono::milliseconds(kPlayMs));
  mpv_terminate_destroy(mpv);
  return 0;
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
  // Handled before QCoreApplication is constructed, so the floor process doesn't pay for a Qt
  // application object.
  if (argc > 2 && std::strcmp(argv[1], "--bare-mpv") == 0) return runBareMpv(argv[2]);
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  const QString file = work.filePath(QStringLiteral("song.mp3"));
  // A 30-second stereo mp3 made by the real encoders.
  if (QProcess::execute(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("sox -n -r 44100 -c 2 -t wav - synth 30 sine 440 vol 0.2 | lame --quiet - '%1'").arg(file)}) != 0) {
    std::fprintf(stderr, "could not encode the test file (sox and lame are needed)\n");
    return 1;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VIREL_DATA_DIR"), work.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("VIREL_MUSIC_DIR"), work.filePath(QStringLiteral("music")));
  env.insert(QStringLiteral("VIREL_BENCH_PLAY"), file);
  env.insert(QStringLiteral("VIREL_QUIT_AFTER_MS"), QString::number(kPlayMs));
  // An output already chosen in the environment wins; either way both runs inherit the same one.
  if (!env.contains(QStringLiteral("VIREL_AUDIO_OUTPUT"))) env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));

  const QString player = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/virel-music"));
  const double appCpu = runMeasured(player, {}, env);
  // Starts this same executable again, in its bare mode.
  const double floorCpu = runMeasured(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-mpv"), file}, env);
  std::printf("RESULT playback_cpu app_cpu_s=%.2f floor_cpu_s=%.2f ratio=%.2f\n", appCpu, floorCpu,
              floorCpu > 0 ? appCpu / floorCpu : -1);
  return 0;
}
