// Gapless playback: a continuous tone split into two files (flac, and mp3 with its encoder
// delay and padding tags) played one after the other through the program's engine into a WAV
// file; the silence or jump found at the join, in milliseconds (the floor is 0).
#include "support/gapless_join.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  double gaps[2] = {-1, -1};
  const char *formats[2] = {"flac", "mp3"};
  for (int i = 0; i < 2; ++i) {
    const QString dir = work.filePath(QLatin1String(formats[i]));
    QDir().mkpath(dir);
    QString error;
    const auto pair = GaplessJoin::makePair(dir, QLatin1String(formats[i]), &error);
    const QString wav = QDir(dir).filePath(QStringLiteral("out.wav"));
    const auto join = pair && GaplessJoin::render(*pair, wav, &error) ? GaplessJoin::measure(wav, *pair, &error)
                                                                     : std::nullopt;
    if (!join) {
      std::printf("%s: %s\n", formats[i], qPrintable(error));
      continue;
    }
    std::printf("%s: silence %.3f ms, tone shifted by %.3f ms at the join\n", formats[i], join->silenceMs, join->shiftMs);
    gaps[i] = join->gapMs;
  }
  std::printf("RESULT gapless flac_gap_ms=%.3f mp3_gap_ms=%.3f\n", gaps[0], gaps[1]);
  return 0;
}
