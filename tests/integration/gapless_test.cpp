// Two songs that are one continuous tone join without a gap through the engine: the gapless
// benchmark's measurement, with a looser bound, so that a regression fails here.
#include "support/gapless_join.h"

#include <QTemporaryDir>
#include <QTest>

class GaplessTest : public QObject {
  Q_OBJECT

 private slots:
  void consecutiveSongsJoinWithoutAGap_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("dropped");  // samples left out at the join
    QTest::addColumn<double>("fromMs");
    QTest::addColumn<double>("toMs");
    QTest::newRow("flac") << "flac" << 0 << 0.0 << 0.5;
    QTest::newRow("mp3 with its gapless tags") << "mp3" << 0 << 0.0 << 3.0;
    // The measurement itself: a millisecond left out is found.
    QTest::newRow("flac missing a millisecond") << "flac" << 44 << 0.9 << 1.1;
  }
  void consecutiveSongsJoinWithoutAGap() {
    QFETCH(QString, format);
    QFETCH(int, dropped);
    QFETCH(double, fromMs);
    QFETCH(double, toMs);
    QTemporaryDir dir;
    QString error;
    const auto pair = GaplessJoin::makePair(dir.path(), format, &error, dropped);
    QVERIFY2(pair, qPrintable(error));
    const QString wav = dir.filePath(QStringLiteral("out.wav"));
    QVERIFY2(GaplessJoin::render(*pair, wav, &error), qPrintable(error));
    const auto join = GaplessJoin::measure(wav, *pair, &error);
    QVERIFY2(join, qPrintable(error));
    QVERIFY2(join->gapMs >= fromMs && join->gapMs <= toMs, qPrintable(QStringLiteral("gap %1 ms (silence %2 ms, shift %3 ms)")
                                                    .arg(join->gapMs).arg(join->silenceMs).arg(join->shiftMs)));
  }
};

QTEST_GUILESS_MAIN(GaplessTest)
#include "gapless_test.moc"
