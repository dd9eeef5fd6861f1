#include "support/gapless_join.h"

#include "platform/mpv_audio_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace GaplessJoin {

namespace {

bool run(const QString &program, const QStringList &args, QString *error) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    if (error) *error = program + QStringLiteral(": ") + QString::fromUtf8(process.readAllStandardError());
    return false;
  }
  return true;
}

// Runs the event loop until `done` or `ms` passed.
bool waitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The first channel of a 16-bit PCM WAV file, as samples (the data chunk read to the end of the
// file, whatever its header says: an output not closed cleanly still counts).
std::vector<double> readWav(const QString &path, int *channels) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const qsizetype fmt = bytes.indexOf("fmt ");
  const qsizetype data = bytes.indexOf("data");
  if (fmt < 0 || data < 0 || fmt + 24 > bytes.size()) return {};
  *channels = qFromLittleEndian<quint16>(bytes.constData() + fmt + 10);
  const int bits = qFromLittleEndian<quint16>(bytes.constData() + fmt + 22);
  if (bits != 16 || *channels < 1) return {};
  std::vector<double> samples;
  const qsizetype frame = 2 * *channels;
  for (qsizetype at = data + 8; at + frame <= bytes.size(); at += frame)
    samples.push_back(qFromLittleEndian<qint16>(bytes.constData() + at) / 32768.0);
  return samples;
}

// Phase of the tone over samples [from, to) (a whole number of periods), in radians.
double phaseAt(const std::vector<double> &x, qint64 from, qint64 to) {
  const double w = 2 * M_PI * kToneHz / kRate;
  double i = 0, q = 0;
  for (qint64 n = from; n < to; ++n) {
    i += x[n] * std::cos(w * double(n));
    q += x[n] * std::sin(w * double(n));
  }
  return std::atan2(q, i);
}

}  // namespace

std::optional<Pair> makePair(const QString &dir, const QString &format, QString *error, int dropped) {
  const QString whole = QDir(dir).filePath(QStringLiteral("whole.wav"));
  const QString a = QDir(dir).filePath(QStringLiteral("a.wav"));
  const QString b = QDir(dir).filePath(QStringLiteral("b.wav"));
  Pair pair;
  pair.splitSample = kRate + 12345;  // 1.28 s: inside an mp3 frame and a flac block
  const QString split = QString::number(pair.splitSample) + u's';
  if (!run(QStringLiteral("sox"), {"-n", "-r", QString::number(kRate), "-c", "1", "-b", "16", whole, "synth", "3",
                                   "sine", QString::number(kToneHz), "vol", "0.5"}, error) ||
      !run(QStringLiteral("sox"), {whole, a, "trim", "0", split}, error) ||
      !run(QStringLiteral("sox"), {whole, b, "trim", QString::number(pair.splitSample + dropped) + u's'}, error))
    return std::nullopt;
  pair.first = QDir(dir).filePath(QStringLiteral("a.") + format);
  pair.second = QDir(dir).filePath(QStringLiteral("b.") + format);
  for (const auto &[in, out] : {std::pair{a, pair.first}, std::pair{b, pair.second}}) {
    const bool made = format == u"flac" ? run(QStringLiteral("flac"), {"--silent", "-f", "-o", out, in}, error)
                                        : run(QStringLiteral("lame"), {"--quiet", "-b", "192", in, out}, error);
    if (!made) return std::nullopt;
  }
  return pair;
}

bool render(const Pair &pair, const QString &wav, QString *error) {
  const QByteArray output = qgetenv("VIREL_AUDIO_OUTPUT");
  qputenv("VIREL_AUDIO_OUTPUT", "file:" + QFile::encodeName(wav));
  auto player = std::make_unique<MpvAudioPlayer>();
  player->prepare();  // the engine takes its output from the environment now
  qputenv("VIREL_AUDIO_OUTPUT", output);
  bool completed = false;
  QObject::connect(player.get(), &AudioPlayer::playbackEventOccurred, player.get(),
                   [&](const PlaybackEvent &event) { completed = completed || event.processingState == ProcessingState::Completed; });
  // What each awaited step ended with (shared: a step that outlives its wait writes here).
  struct Outcome {
    bool done = false;
    QString failure;
  };
  QString failure;
  auto step = [&](QCoro::Task<> task) {
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
      try {
        co_await std::move(t);
      } catch (const PlayerError &e) {
        o->failure = e.message();
      }
      o->done = true;
    }(std::move(task), outcome);
    if (!waitFor([&] { return outcome->done; }, 30000)) return false;
    failure = outcome->failure;
    return failure.isEmpty();
  };
  const bool ok = step(player->setSources({AudioSource::file(pair.first), AudioSource::file(pair.second)}, 0)) &&
                  step(player->play()) && waitFor([&] { return completed; }, 60000);
  const QString why = failure;
  step(player->dispose());
  player.reset();
  MpvAudioPlayer::waitForReleases(std::chrono::milliseconds(5000));
  if (!ok && error) *error = why.isEmpty() ? QStringLiteral("the songs did not play to their end") : why;
  return ok;
}

std::optional<Join> measure(const QString &wav, const Pair &pair, QString *error) {
  int channels = 1;
  const std::vector<double> x = readWav(wav, &channels);
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  // Where the tone starts in the output; the join lies the first half's length after it.
  qint64 start = 0;
  while (start < qint64(x.size()) && std::abs(x[start]) < 0.05 * peak) ++start;
  const qint64 join = start + pair.splitSample;
  const qint64 period = kRate / kToneHz;
  const qint64 around = kRate / 20;  // 50 ms either side
  if (peak < 0.1 || join - around < 0 || join + around + 8 * period > qint64(x.size())) {
    QFile file(wav);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
    if (error)
      *error = QStringLiteral("the output holds no tone long enough (%1 samples, %2 bytes, starting %3)")
                   .arg(x.size())
                   .arg(QFileInfo(wav).size())
                   .arg(QString::fromLatin1(head.toHex(' ')));
    return std::nullopt;
  }
  Join result;
  // The longest near-silent stretch around the join (a tone passes zero in a sample or two).
  qint64 run = 0, longest = 0;
  for (qint64 n = join - around; n < join + around; ++n) {
    run = std::abs(x[n]) < 0.02 * peak ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  result.silenceMs = longest > 2 ? 1000.0 * double(longest) / kRate : 0.0;
  // The tone's step across the join: its phase over whole periods before and after.
  const qint64 after = join + qint64(result.silenceMs * kRate / 1000.0) + period;
  double shift = phaseAt(x, after, after + 8 * period) - phaseAt(x, join - 9 * period, join - period);
  shift = std::remainder(shift, 2 * M_PI);
  result.shiftMs = std::abs(shift) / (2 * M_PI * kToneHz) * 1000.0;
  result.gapMs = result.silenceMs > 0 ? result.silenceMs : result.shiftMs;
  return result;
}

}  // namespace GaplessJoin
