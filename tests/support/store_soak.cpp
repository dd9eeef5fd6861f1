/*
 * Runs the same executable in two roles: run() starts it again as a writer, kills it, then opens
 * the store it left and checks the keys. The writer prints the write numbers it has flushed; run()
 * gathers them in `durable` and compares them with the number writeOf() recovers from the stored
 * value. The store file and `durable` carry over from trial to trial, so a later kill can also
 * reveal the loss of an older write. Both roles share valueFor(), and writeOf() must change along
 * with it.
 */
#include "support/store_soak.h"

#include "services/preference_store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <optional>

namespace StoreSoak {

namespace {

constexpr const char *kWriterFlag = "--store-soak-writer";

// Key k holds: k < 20 short texts; 20..29 large texts (up to the size limit); 30..39 lists;
// 40..49 integers; 50..54 doubles; the rest booleans. Every value written for key k is
// valueFor(k, n) for the write number n, which grows with every write of every run, so a
// stored value tells which write it came from.
QString payload(int k, qint64 n, int length) {
  // The letters run through the alphabet from (n + k) % 26 on: k = 1, n = 27, length 3 gives
  // "cde". n must not be negative, or the remainder could fall below 'a'.
  QString text(length, Qt::Uninitialized);
  QChar *out = text.data();
  for (int i = 0; i < length; ++i) out[i] = QChar(char16_t(u'a' + (n + k + i) % 26));
  return text;
}

int textLength(int k, qint64 n, int maxBytes) {
  if (k < 20) return int(n % 50);
  const int largest = std::max(1, maxBytes - 100);  // the header "k|n|" fits in the rest
  if (k == 20) return largest;                      // one key always holds the largest value
  // With maxBytes 1100, largest is 1000 and write 12 gets 95028 % 1000 = 28 letters.
  return int((n * 7919) % largest);
}

PreferenceStore::Value valueFor(int k, qint64 n, int maxBytes) {
  if (k < 30) return QStringLiteral("%1|%2|").arg(k).arg(n) + payload(k, n, textLength(k, n, maxBytes));
  if (k < 40) {
    QStringList list;
    for (int i = 0; i <= n % 20; ++i) list.append(QStringLiteral("%1:%2:%3").arg(k).arg(n).arg(i));
    return list;
  }
  // The last two digits name the key, so k has to stay below 100: write 1000003 of key 41 is
  // 100000341.
  if (k < 50) return qint64(n * 100 + k);
  // k / 64 is exact in binary and below 1, so floor() gets n back: write 3 of key 52 is 3.8125.
  if (k < 55) return double(n) + k / 64.0;
  return bool(n % 2);
}

bool mayBeRemoved(int k) { return k % 3 == 0; }

// The write number a stored value came from, or none when it is none of the values written
// for key k (torn). Booleans carry no number: -1.
std::optional<qint64> writeOf(int k, const PreferenceStore::Value &value, int maxBytes) {
  qint64 n = -1;
  if (k < 30) {
    const QString *text = std::get_if<QString>(&value);
    if (!text) return std::nullopt;
    const QStringList parts = text->section(u'|', 0, 1).split(u'|');
    if (parts.size() != 2 || parts[0].toInt() != k) return std::nullopt;
    n = parts[1].toLongLong();
  } else if (k < 40) {
    const QStringList *list = std::get_if<QStringList>(&value);
    if (!list || list->isEmpty()) return std::nullopt;
    n = list->first().section(u':', 1, 1).toLongLong();
  } else if (k < 50) {
    const qint64 *v = std::get_if<qint64>(&value);
    if (!v || *v % 100 != k) return std::nullopt;
    n = *v / 100;
  } else if (k < 55) {
    const double *v = std::get_if<double>(&value);
    if (!v) return std::nullopt;
    n = qint64(std::floor(*v));
  } else {
    return std::holds_alternative<bool>(value) ? std::optional<qint64>(-1) : std::nullopt;
  }
  // So far only the number was parsed. Building the whole value again and comparing it catches a
  // cut or mixed payload, and also a garbled number, which parses as 0 and then does not match.
  if (!(valueFor(k, n, maxBytes) == value)) return std::nullopt;
  return n;
}

}  // namespace

bool isWriterCall(int argc, char **argv) { return argc >= 6 && qstrcmp(argv[1], kWriterFlag) == 0; }

// The writer: writes until killed (at most two minutes). After every flush it prints the
// writes now on disk: "D k=n ..." (n negative, -(n+1), for a removal at write n).
int writerMain(int argc, char **argv) {
  const QString file = QString::fromLocal8Bit(argv[2]);
  const qint64 seed = QByteArray(argv[3]).toLongLong();
  const int keys = QByteArray(argv[4]).toInt();
  const int maxBytes = QByteArray(argv[5]).toInt();
  PreferenceStore store(file);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  QRandomGenerator random{quint32(seed)};
  QHash<int, qint64> pending;
  QElapsedTimer clock;
  clock.start();
  // The seed is the trial number, so trial 3 counts from 3000000. Numbers keep growing over the
  // trials as long as one writer makes fewer than a million writes. The time limit ends a writer
  // whose parent has gone.
  for (qint64 n = seed * 1000000; clock.elapsed() < 120000; ++n) {
    const int k = int(random.bounded(keys));
    if (mayBeRemoved(k) && n % 11 == 0) {
      store.remove(QStringLiteral("k%1").arg(k));
      // The offset keeps a removal at write 0 apart from a value written at 0; a removal at write
      // 1000010 is noted as -1000011.
      pending.insert(k, -(n + 1));
    } else {
      store.setValue(QStringLiteral("k%1").arg(k), valueFor(k, n, maxBytes));
      pending.insert(k, n);
    }
    if (n % 8 == 0) {
      // The flush comes before the report: a kill in between leaves a write on disk unreported,
      // which the checks allow, whereas the other order could claim a write that never got there.
      store.flush();
      QByteArray line("D");
      for (auto it = pending.cbegin(); it != pending.cend(); ++it) line += ' ' + QByteArray::number(it.key()) + '=' + QByteArray::number(it.value());
      line += '\n';
      std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
      // Hands the line to the pipe at once; text left in the stdio buffer would die with the
      // process.
      std::fflush(stdout);
      pending.clear();
    }
  }
  return 0;
}

Result run(const Options &options) {
  Result result;
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("data"));
  QDir().mkpath(data);
  const QString file = data + QStringLiteral("/preferences.sqlite");
  QRandomGenerator random(QRandomGenerator::global()->generate());
  QHash<int, qint64> durable;  // per key: the last write known to be on disk
  const auto problem = [&](const QString &text) {
    if (result.problems.size() < 10) result.problems.append(text);
  };

  for (int trial = 1; trial <= options.trials; ++trial) {
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kWriterFlag), file, QString::number(trial), QString::number(options.keys),
                  QString::number(options.maxValueBytes)});
    if (!writer.waitForStarted(30000)) {
      ++result.failedStarts;
      problem(QStringLiteral("trial %1: the writer did not start").arg(trial));
      continue;
    }
    QDeadlineTimer ready(60000);
    while (!writer.canReadLine() && !ready.hasExpired() && writer.state() == QProcess::Running) writer.waitForReadyRead(200);
    if (!writer.canReadLine() || writer.readLine() != "ready\n") {
      ++result.failedStarts;
      problem(QStringLiteral("trial %1: the writer could not open the store").arg(trial));
      writer.kill();
      writer.waitForFinished(30000);
      continue;
    }
    // Reads what the writer reports meanwhile, then kills it at a random moment.
    QByteArray reports;
    QDeadlineTimer killAt(int(random.bounded(20, 600)));
    while (!killAt.hasExpired()) {
      // Reading during the wait keeps the pipe from filling up, which would block the writer.
      writer.waitForReadyRead(int(std::max<qint64>(1, killAt.remainingTime())));
      reports += writer.readAllStandardOutput();
    }
    writer.kill();  // SIGKILL
    // The process must be gone before the store is opened below, and its output is complete only
    // then.
    writer.waitForFinished(30000);
    reports += writer.readAllStandardOutput();
    // Only whole lines count: a report is printed after its writes were on disk.
    for (const QByteArray &line : reports.left(reports.lastIndexOf('\n') + 1).split('\n')) {
      if (!line.startsWith("D")) continue;
      for (const QByteArray &pair : line.mid(1).trimmed().split(' ')) {
        const qsizetype eq = pair.indexOf('=');
        // Later reports replace earlier ones, so each key ends at its newest reported write.
        if (eq > 0) durable.insert(pair.left(eq).toInt(), pair.mid(eq + 1).toLongLong());
      }
    }
    ++result.trials;

    {
      // This block closes the store again before the program below is started over the same file.
      PreferenceStore store(file);
      if (!store.isPersistent() || !QDir(data).entryList({QStringLiteral("*unreadable*")}).isEmpty()) {
        ++result.failedStarts;
        problem(QStringLiteral("trial %1: the store did not open cleanly").arg(trial));
      }
      for (int k = 0; k < options.keys; ++k) {
        const std::optional<PreferenceStore::Value> value = store.value(QStringLiteral("k%1").arg(k));
        const bool known = durable.contains(k);
        const qint64 onDisk = durable.value(k);
        if (!value) {
          // A key that may be removed can rightly be missing: a removal after the last report may
          // have reached the disk before the kill. For the other keys, absence after a known write
          // is a loss.
          if (known && onDisk >= 0 && !mayBeRemoved(k)) {
            ++result.lost;
            problem(QStringLiteral("trial %1: k%2 is missing after write %3 was on disk").arg(trial).arg(k).arg(onDisk));
          }
          continue;
        }
        const std::optional<qint64> written = writeOf(k, *value, options.maxValueBytes);
        if (!written) {
          ++result.torn;
          problem(QStringLiteral("trial %1: k%2 holds a value that was never written").arg(trial).arg(k));
          continue;
        }
        if (*written < 0 || !known) continue;  // a boolean, or nothing known yet
        // A reported removal sets a floor too: -1000011 turns back into 1000010, and an older
        // value showing up again means the removal was undone. A number above the floor is fine,
        // as that write came after the last report.
        const qint64 floor = onDisk >= 0 ? onDisk : -onDisk - 1;
        if (*written < floor) {
          ++result.lost;
          problem(QStringLiteral("trial %1: k%2 holds write %3 although write %4 was on disk").arg(trial).arg(k).arg(*written).arg(floor));
        }
      }
    }

    if (options.programEvery > 0 && !options.program.isEmpty() &&
        (trial % options.programEvery == 0 || trial == options.trials)) {
      QProcess program;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("VIREL_DATA_DIR"), data);
      env.insert(QStringLiteral("VIREL_MUSIC_DIR"), dir.filePath(QStringLiteral("music")));
      env.insert(QStringLiteral("VIREL_APP_DIR"), dir.filePath(QStringLiteral("app")));
      env.insert(QStringLiteral("VIREL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
      env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));
      if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      program.setProcessEnvironment(env);
      program.setProcessChannelMode(QProcess::SeparateChannels);
      program.start(options.program, {});
      const bool finished = program.waitForFinished(180000);
      const QByteArray out = program.readAllStandardOutput();
      // An exit code of 0 is not enough: the output must also contain FIRST_FRAME. A program that
      // could not be started shows up here as not finished.
      if (!finished || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 || !out.contains("FIRST_FRAME")) {
        if (!finished) {
          program.kill();
          program.waitForFinished(30000);
        }
        ++result.failedStarts;
        problem(QStringLiteral("trial %1: the program did not start over the store: %2")
                    .arg(trial)
                    .arg(QString::fromLocal8Bit(program.readAllStandardError().right(400))));
      }
    }
  }
  return result;
}

}  // namespace StoreSoak
