// What the player costs a machine, each figure against its floor built here from the same
// toolkit and engine, all under one private X display drawn by software OpenGL:
// - cold start to the first frame, against a bare Qt Quick window (median of runs);
// - resident memory 10 s after the start on Home with a library of 2,000 songs, against the
//   bare window 10 s after its start;
// - CPU seconds over 30 s of one song playing with the window shown, against libmpv alone
//   playing the same file (the middle of five runs each, taken in turns), and the frames
//   drawn per second meanwhile;
// - frames drawn over 30 s of playing with the window minimised;
// - voluntary context switches per second (wake-ups) with the song paused, window shown.
// Under this display the program draws with the toolkit's CPU renderer (OpenGL would draw in
// software); the bare window keeps the toolkit's default, and is also measured drawn by the CPU
// renderer, for comparison, on a line of its own.
#include "bare_mpv.h"
#include "bare_window.h"
#include "first_frame.h"
#include "process_use.h"
#include "stored_library.h"
#include "programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSongs = 2000;
constexpr int kFirstFrameRuns = 3;
constexpr int kMemoryAfterMs = 10000;
constexpr int kPlayMs = 30000;
constexpr int kPausedMs = 15000;
constexpr int kPlayingRuns = 5;
constexpr int kToneSeconds = 300;  // longer than any measured stretch, as a song is

// A private X server on a display number nobody uses; stopped with the benchmark.
class PrivateDisplay {
 public:
  bool start() {
    for (int number = 90 + int(QCoreApplication::applicationPid() % 100); number < 400; ++number) {
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
      if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
      m_name = QStringLiteral(":%1").arg(number);
      m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      m_server.setStandardOutputFile(QProcess::nullDevice());
      m_server.start(QStringLiteral("Xvfb"), {m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
      if (!m_server.waitForStarted(5000)) return false;
      for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i) QThread::msleep(50);
      if (QFileInfo::exists(socket) && m_server.state() == QProcess::Running) return true;
      m_server.kill();
      m_server.waitForFinished(2000);
    }
    return false;
  }
  ~PrivateDisplay() {
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) m_server.kill();
  }
  QString name() const { return m_name; }

 private:
  QProcess m_server;
  QString m_name;
};

double ratio(double a, double b) { return b > 0 ? a / b : -1; }

// The run with the middle CPU time (a failed run counts as failed).
Measured middleRun(std::vector<Measured> runs) {
  for (const Measured &run : runs)
    if (!run.ok) return run;
  std::sort(runs.begin(), runs.end(), [](const Measured &a, const Measured &b) { return a.cpuSeconds < b.cpuSeconds; });
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return runBareWindow(argc, argv);
  if (argc > 3 && std::strcmp(argv[1], "--bare-mpv") == 0) return runBareMpv(argv[2], std::atoi(argv[3]), true);

  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  useFoldersIn(work);
  makeNumberedSongs(work, kSongs);
  QDir().mkpath(work.filePath(QStringLiteral("data")));
  {
    PreferenceStore store(work.filePath(QStringLiteral("data/preferences.sqlite")));
    PreferenceStore::setInstance(&store);
    StoredLibrary library(&store);  // Home opens on this library, already stored
    store.flush();
    PreferenceStore::setInstance(nullptr);
  }
  const QString song = work.filePath(QStringLiteral("tone.mp3"));  // outside the songs folder
  if (!encodeTone(song, kToneSeconds)) return 1;

  PrivateDisplay display;
  if (!display.start()) {
    std::fprintf(stderr, "could not start a private X display (Xvfb is needed)\n");
    return 1;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display.name());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
  env.remove(QStringLiteral("QT_QUICK_BACKEND"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  if (!env.contains(QStringLiteral("VIREL_AUDIO_OUTPUT"))) env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));

  // The runs a hook times or steers (first frame, playing, minimised, paused) start the harness
  // program; the memory after start is the released program's own.
  const QString harness = harnessProgram();
  const QString player = releasedProgram();
  const QString self = QCoreApplication::applicationFilePath();

  // Start-up: the first frame, and the memory once settled on Home.
  QProcessEnvironment firstFrame = env;
  firstFrame.insert(QStringLiteral("VIREL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  std::vector<double> appTimes, bareTimes;
  for (int run = 0; run < kFirstFrameRuns; ++run) {
    appTimes.push_back(timeStart(harness, {}, firstFrame).seconds);
    bareTimes.push_back(timeStart(self, {QStringLiteral("--bare")}, firstFrame).seconds);
  }
  const double appFirst = median(appTimes), bareFirst = median(bareTimes);
  const long appRss = residentKbAfter(player, {}, env, kMemoryAfterMs);
  const long bareRss = residentKbAfter(self, {QStringLiteral("--bare")}, env, kMemoryAfterMs);
  std::printf("first frame: app %.3f s, bare %.3f s; resident after %d s: app %.1f MB, bare %.1f MB\n", appFirst,
              bareFirst, kMemoryAfterMs / 1000, appRss / 1024.0, bareRss / 1024.0);
  // Where OpenGL draws in software the program draws with the toolkit's CPU renderer; the bare
  // window drawn the same way, for comparison (the floors above stay the toolkit's default).
  {
    QProcessEnvironment cpuFirst = firstFrame, cpuEnv = env;
    cpuFirst.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    cpuEnv.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    std::vector<double> cpuTimes;
    for (int run = 0; run < kFirstFrameRuns; ++run)
      cpuTimes.push_back(timeStart(self, {QStringLiteral("--bare")}, cpuFirst).seconds);
    const double cpuFirstFrame = median(cpuTimes);
    const long cpuRss = residentKbAfter(self, {QStringLiteral("--bare")}, cpuEnv, kMemoryAfterMs);
    std::printf("bare window with the CPU renderer: first frame %.3f s, resident %.1f MB; app against it: "
                "first frame %.2f, resident %.2f\n",
                cpuFirstFrame, cpuRss / 1024.0, ratio(appFirst, cpuFirstFrame), ratio(double(appRss), double(cpuRss)));
  }

  // Playing, shown.
  QProcessEnvironment playing = env;
  playing.insert(QStringLiteral("VIREL_BENCH_PLAY"), song);
  playing.insert(QStringLiteral("VIREL_BENCH_MEASURE_MS"), QString::number(kPlayMs));
  const int limit = kPlayMs + 90000;
  // A few tenths of a CPU second each, moved by whatever else the machine does: the program and
  // the bare engine take turns, and the middle run of each counts.
  std::vector<Measured> shownRuns, bareRuns;
  for (int run = 0; run < kPlayingRuns; ++run) {
    shownRuns.push_back(measureRun(harness, {}, playing, limit));
    bareRuns.push_back(measureRun(self, {QStringLiteral("--bare-mpv"), song, QString::number(kPlayMs)}, env, limit));
  }
  const Measured shown = middleRun(shownRuns), bare = middleRun(bareRuns);
  std::printf("playing %.1f s: app %.3f CPU s, %d frames, %ld wake-ups; bare engine %.3f CPU s, %ld wake-ups "
              "(middle of %d runs each; app",
              shown.seconds, shown.cpuSeconds, shown.frames, shown.wakeups, bare.cpuSeconds, bare.wakeups, kPlayingRuns);
  for (const Measured &run : shownRuns) std::printf(" %.3f", run.cpuSeconds);
  std::printf(", engine");
  for (const Measured &run : bareRuns) std::printf(" %.3f", run.cpuSeconds);
  std::printf(")\n");

  // Playing, minimised.
  QProcessEnvironment minimised = playing;
  minimised.insert(QStringLiteral("VIREL_BENCH_MINIMISE"), QStringLiteral("1"));
  const Measured hidden = measureRun(harness, {}, minimised, limit);
  std::printf("playing minimised %.1f s: %.3f CPU s, %d frames\n", hidden.seconds, hidden.cpuSeconds, hidden.frames);

  // Paused, shown.
  QProcessEnvironment paused = playing;
  paused.insert(QStringLiteral("VIREL_BENCH_PAUSE"), QStringLiteral("1"));
  paused.insert(QStringLiteral("VIREL_BENCH_MEASURE_MS"), QString::number(kPausedMs));
  const Measured idle = measureRun(harness, {}, paused, kPausedMs + 90000);
  std::printf("paused %.1f s: %.3f CPU s, %d frames, %ld wake-ups\n", idle.seconds, idle.cpuSeconds, idle.frames,
              idle.wakeups);

  if (!shown.ok || !bare.ok || !hidden.ok || !idle.ok) {
    std::fprintf(stderr, "a run did not report its measurement\n");
    return 1;
  }
  std::printf("RESULT light first_frame_ratio=%.2f rss_ratio=%.2f playing_cpu_ratio=%.2f playing_frames_per_s=%.2f "
              "minimised_frames=%d idle_wakeups_per_s=%.2f\n",
              ratio(appFirst, bareFirst), ratio(double(appRss), double(bareRss)),
              ratio(shown.cpuSeconds, bare.cpuSeconds), shown.seconds > 0 ? shown.frames / shown.seconds : -1,
              hidden.frames, idle.seconds > 0 ? idle.wakeups / idle.seconds : -1);
  return 0;
}
