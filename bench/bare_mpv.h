#pragma once

// The engine's floor for the playing benchmarks: a test song made by the real encoders, and
// libmpv alone playing it the way the player does (no video, no configuration, the same
// audio output), started as a child of the benchmark.

#include <QProcess>
#include <QString>

#include <mpv/client.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A stereo mp3 tone of `seconds` at `path`; false (with a line on stderr) when sox or lame
// are missing.
inline bool encodeTone(const QString &path, int seconds) {
  const QString command =
      QStringLiteral("sox -n -r 44100 -c 2 -t wav - synth %1 sine 440 vol 0.2 | lame --quiet - '%2'").arg(seconds).arg(path);
  if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) == 0) return true;
  std::fprintf(stderr, "could not encode the test file (sox and lame are needed)\n");
  return false;
}

// Plays `file` for `playMs` after it has begun and ends. With `announce`, prints
// "MEASURE_START" when the sound begins and "MEASURE_END" when the time is up, as the
// player's benchmark hooks do.
inline int runBareMpv(const char *file, int playMs, bool announce) {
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
  if (announce) {
    for (;;) {  // until the sound begins
      const mpv_event *event = mpv_wait_event(mpv, 10);
      if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) break;
      if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) return 1;
    }
    std::printf("MEASURE_START\n");
    std::fflush(stdout);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(playMs));
  if (announce) {
    std::printf("MEASURE_END\n");
    std::fflush(stdout);
  }
  mpv_terminate_destroy(mpv);
  return 0;
}

}  // namespace
