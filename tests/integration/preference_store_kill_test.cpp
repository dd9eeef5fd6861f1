// The short version of the store kill soak (scripts/bench store_kill runs the long one): a
// writer process is killed with SIGKILL at random moments; after each kill every key holds one
// of the values written for it, no write the writer saw on disk is lost, and the real program
// starts over the killed store.

#include "support/store_soak.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

class PreferenceStoreKillTest : public QObject {
  Q_OBJECT

 private slots:
  void everyKeyIsOldOrNewAfterSigkill() {
    StoreSoak::Options options;
    options.trials = 30;
    options.keys = 60;
    options.maxValueBytes = 256 * 1024;
    options.programEvery = 15;
    options.program = QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music-harness");
    if (!QFileInfo::exists(options.program)) options.program.clear();
    const StoreSoak::Result result = StoreSoak::run(options);
    for (const QString &problem : result.problems) qWarning("%s", qPrintable(problem));
    QCOMPARE(result.trials, options.trials);
    QCOMPARE(result.torn, 0);
    QCOMPARE(result.lost, 0);
    QCOMPARE(result.failedStarts, 0);
    QVERIFY2(!options.program.isEmpty(), "the program was not built next to the test");
  }
};

int main(int argc, char **argv) {
  if (StoreSoak::isWriterCall(argc, argv)) return StoreSoak::writerMain(argc, argv);
  QCoreApplication app(argc, argv);
  PreferenceStoreKillTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "preference_store_kill_test.moc"
