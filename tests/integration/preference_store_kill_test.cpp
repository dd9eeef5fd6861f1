// A writer process is killed with SIGKILL at random moments while it writes; after each kill
// the store must open cleanly and every key must hold one of the values written for it.
// The writer is this executable re-run with "--writer FILE SEED".

#include "services/preference_store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kKeys = 60;

// Every value ever written for key k is value(k, n) for some n, so a stored value can be
// checked without knowing which write it came from.
QString payload(int k, qint64 n, int length) {
  QString text(length, Qt::Uninitialized);
  QChar *out = text.data();
  for (int i = 0; i < length; ++i) out[i] = QChar(char16_t(u'a' + (n + k + i) % 26));
  return text;
}

int textLength(int k, qint64 n) {
  if (k < 20) return int(n % 50);
  return 50000 + int((n * 7919) % 400000);  // large values: 50 kB to 450 kB of text
}

PreferenceStore::Value valueFor(int k, qint64 n) {
  if (k < 30) return QStringLiteral("%1|%2|").arg(k).arg(n) + payload(k, n, textLength(k, n));
  if (k < 40) {
    QStringList list;
    for (int i = 0; i <= n % 20; ++i) list.append(QStringLiteral("%1:%2:%3").arg(k).arg(n).arg(i));
    return list;
  }
  if (k < 50) return qint64(n * 100 + k);
  if (k < 55) return double(n) + k / 64.0;
  return bool(n % 2);
}

bool mayBeRemoved(int k) { return k % 3 == 0; }

// Answers an empty text when `value` is one of the values written for key k, else what is wrong.
QString checkValue(int k, const PreferenceStore::Value &value) {
  if (k < 30) {
    const QString *text = std::get_if<QString>(&value);
    if (!text) return QStringLiteral("not a text");
    const QStringList parts = text->split(u'|');
    if (parts.size() != 3 || parts[0].toInt() != k) return QStringLiteral("bad header");
    const qint64 n = parts[1].toLongLong();
    return valueFor(k, n) == value ? QString() : QStringLiteral("payload differs from write %1").arg(n);
  }
  if (k < 40) {
    const QStringList *list = std::get_if<QStringList>(&value);
    if (!list || list->isEmpty()) return QStringLiteral("not a list");
    const qint64 n = list->first().section(u':', 1, 1).toLongLong();
    return valueFor(k, n) == value ? QString() : QStringLiteral("list differs from write %1").arg(n);
  }
  if (k < 50) {
    const qint64 *v = std::get_if<qint64>(&value);
    return v && *v % 100 == k ? QString() : QStringLiteral("bad integer");
  }
  if (k < 55) {
    const double *v = std::get_if<double>(&value);
    return v && valueFor(k, qint64(*v)) == value ? QString() : QStringLiteral("bad double");
  }
  return std::holds_alternative<bool>(value) ? QString() : QStringLiteral("not a boolean");
}

// The child: writes forever (at most a minute) until it is killed.
int runWriter(const QString &file, qint64 seed) {
  PreferenceStore store(file);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  QRandomGenerator random{quint32(seed)};
  QElapsedTimer clock;
  clock.start();
  for (qint64 n = seed * 1000000; clock.elapsed() < 60000; ++n) {
    const int k = int(random.bounded(kKeys));
    if (mayBeRemoved(k) && n % 11 == 0)
      store.remove(QStringLiteral("k%1").arg(k));
    else
      store.setValue(QStringLiteral("k%1").arg(k), valueFor(k, n));
    if (n % 40 == 0) store.flush();  // keeps the queue from outgrowing memory
  }
  return 0;
}

}  // namespace

class PreferenceStoreKillTest : public QObject {
  Q_OBJECT

 private slots:
  void everyKeyIsOldOrNewAfterSigkill() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QElapsedTimer budget;
    budget.start();
    int kills = 0;
    int keysSeen = 0;
    for (int round = 1; round <= 30 && budget.elapsed() < 240000; ++round) {
      QProcess writer;
      writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      writer.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--writer"), file, QString::number(round)});
      QVERIFY2(writer.waitForStarted(20000), "writer did not start");
      QDeadlineTimer ready(30000);
      while (!writer.canReadLine() && !ready.hasExpired() && writer.state() == QProcess::Running)
        writer.waitForReadyRead(500);
      QVERIFY2(writer.canReadLine() && writer.readLine() == "ready\n", "writer did not open the store");
      QThread::msleep(random.bounded(20, 400));
      QCOMPARE(writer.state(), QProcess::Running);
      writer.kill();  // SIGKILL
      QVERIFY(writer.waitForFinished(20000));
      QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
      ++kills;

      PreferenceStore store(file);
      QVERIFY(store.isPersistent());
      const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("*unreadable*")});
      QVERIFY2(aside.isEmpty(), "the store file was found unreadable after a kill");
      for (const QString &key : store.keys()) {
        bool ok = false;
        const int k = key.mid(1).toInt(&ok);
        QVERIFY2(key.startsWith(u'k') && ok && k >= 0 && k < kKeys, qPrintable(key));
        const QString problem = checkValue(k, *store.value(key));
        QVERIFY2(problem.isEmpty(), qPrintable(key + QStringLiteral(": ") + problem));
      }
      keysSeen = std::max(keysSeen, int(store.keys().size()));
    }
    QVERIFY2(kills >= 10, "too few kills within the time budget");
    QVERIFY2(keysSeen > kKeys / 2, "the writer hardly wrote anything before being killed");
    qInfo("%d kills, up to %d keys checked", kills, keysSeen);
  }
};

int main(int argc, char **argv) {
  if (argc >= 4 && qstrcmp(argv[1], "--writer") == 0)
    return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
  QCoreApplication app(argc, argv);
  PreferenceStoreKillTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "preference_store_kill_test.moc"
