// The position the user sees between the engine's readings, without the engine: each row is a
// run of playback changes and readings, each at its own time, as the player hands them over.
// After every change a reading is asked for, as the player does (and its timer for the next
// reading stops when the clock stands); a reading answers the one under way, and one thrown
// away (taken before a change) is asked for again.

#include "platform/position_clock.h"

#include <QTest>

using namespace std::chrono_literals;
using Ms = PositionClock::Ms;

namespace {

struct Run {
  PositionClock clock;
  QList<qint64> told;
  qint64 nextReading = -1;  // when the last reading asked for the next one, or -1
  int thrownAway = 0;

  void ask() {
    if (clock.wantReading()) clock.readingSent();
  }

  // One step: "name[=value]@ms", e.g. "play@0", "read=1000@20", "read=none@5", "speed=2@300".
  void step(const QString &text) {
    const QStringList at = text.split(QLatin1Char('@'));
    QVERIFY2(at.size() == 2, qPrintable(text));
    const auto now = PositionClock::Time{} + 1h + Ms{at[1].toLongLong()};
    const QStringList nameValue = at[0].split(QLatin1Char('='));
    const QString name = nameValue[0];
    const QString value = nameValue.value(1);
    if (name == QLatin1String("read")) {
      const auto reading = value == QLatin1String("none") ? std::nullopt : std::optional(Ms{value.toLongLong()});
      const PositionClock::Taken taken = clock.take(reading, now);
      if (taken.askAgain) {
        ++thrownAway;
        ask();
        return;
      }
      if (taken.tell) told.append(taken.position.count());
      nextReading = taken.nextReadingIn ? taken.nextReadingIn->count() : -1;
      return;
    }
    if (name == QLatin1String("seek")) return clock.seekSent(Ms{value.toLongLong()});
    if (name == QLatin1String("refused")) return clock.seekRefused();
    if (name == QLatin1String("duration")) return clock.setDuration(Ms{value.toLongLong()});
    if (name == QLatin1String("open") || name == QLatin1String("close")) clock.setOpen(name == QLatin1String("open"), now);
    else if (name == QLatin1String("play") || name == QLatin1String("pause")) clock.setPlaying(name == QLatin1String("play"), now);
    else if (name == QLatin1String("wait") || name == QLatin1String("data")) clock.setWaitingForData(name == QLatin1String("wait"), now);
    else if (name == QLatin1String("speed")) clock.setSpeed(value.toDouble(), now);
    else if (name == QLatin1String("start")) clock.sourceStarting(now);
    else if (name == QLatin1String("restart")) clock.restarted(now);
    else QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(text)));
    if (!clock.running()) nextReading = -1;  // the player stops its reading timer
    ask();  // something changed: a fresh reading
  }
};

}  // namespace

class PositionClockTest : public QObject {
  Q_OBJECT

 private slots:
  void positionBetweenReadings_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<qint64>("at");        // when the position is looked at
    QTest::addColumn<qint64>("position");  // what it is then
    QTest::addColumn<QList<qint64>>("told");
    QTest::addColumn<qint64>("nextReading");  // -1: none asked for (the clock stands)
    QTest::addColumn<int>("thrownAway");

    using L = QList<qint64>;
    // Playing from the start: the reading after each change is in.
    const QString playing = QStringLiteral("open@0 read=0@0 play@0 read=0@0 ");

    // Playing and pausing.
    QTest::newRow("playing it runs on from the reading, not from the wall clock")
        << playing + "read=980@1000" << 1500LL << 1480LL << L{0} << 35LL << 0;
    QTest::newRow("the next reading is due just past the next whole second")
        << playing + "read=1300@1300" << 1300LL << 1300LL << L{0, 1300} << 715LL << 0;
    QTest::newRow("paused it stands where it was held") << playing + "pause@800" << 3000LL << 800LL << L{0} << -1LL << 0;
    QTest::newRow("a reading taken paused stands")
        << playing + "pause@800 read=780@810" << 5000LL << 780LL << L{0} << -1LL << 0;
    QTest::newRow("nothing open: it does not run") << "play@0 read=500@0" << 2000LL << 500LL << L{500} << -1LL << 0;
    QTest::newRow("the source ended: it stops") << playing + "close@600" << 2000LL << 600LL << L{0} << -1LL << 0;
    QTest::newRow("waiting for data holds it, data lets it run")
        << playing + "wait@400 read=400@410 data@1400 read=400@1410" << 1910LL << 900LL << L{0} << 615LL << 0;
    QTest::newRow("never past the end")
        << "duration=3000@0 " + playing + "read=2500@2500" << 5000LL << 3000LL << L{0, 2500} << 515LL << 0;
    QTest::newRow("no position reads as the start and is a jump")
        << playing + "read=none@500" << 700LL << 200LL << L{0, 0} << 1015LL << 0;

    // Speed changes.
    QTest::newRow("the time so far ran at the old speed")
        << playing + "speed=2@1000" << 1500LL << 2000LL << L{0} << 1015LL << 0;
    QTest::newRow("at double speed the next second comes sooner")
        << playing + "speed=2@1000 read=1000@1000" << 1250LL << 1500LL << L{0, 1000} << 515LL << 0;
    QTest::newRow("at speed zero it stands")
        << playing + "speed=0@500 read=500@500" << 3000LL << 500LL << L{0} << -1LL << 0;

    // Late readings: the engine's reading lags a little behind the clock as the sound begins.
    QTest::newRow("a late reading within the tolerance is no jump and not told in the same second")
        << playing + "read=1000@1000 read=1300@1500" << 1600LL << 1400LL << L{0, 1000} << 715LL << 0;
    QTest::newRow("a reading far from the clock is a jump, told in the same second")
        << playing + "read=1000@1000 read=1600@1100" << 1100LL << 1600LL << L{0, 1000, 1600} << 415LL << 0;
    QTest::newRow("a reading in the next second is told")
        << playing + "read=1990@1990 read=2005@2005" << 2005LL << 2005LL << L{0, 1990, 2005} << 1010LL << 0;
    QTest::newRow("a reading a little back is told")
        << "open@0 read=2000@0 read=1900@10" << 10LL << 1900LL << L{2000, 1900} << -1LL << 0;
    QTest::newRow("a change while a reading is under way throws that reading away")
        << "open@0 read=0@0 play@0 pause@400 read=100@410 read=400@420" << 2000LL << 400LL << L{0} << -1LL << 1;

    // Seeks.
    QTest::newRow("a seek while paused reads as the place sought")
        << "open@0 read=0@0 seek=3000@5 restart@10 read=2950@20" << 1000LL << 3000LL << L{0, 3000} << -1LL << 0;
    QTest::newRow("a seek while paused past the end reads as the end")
        << "duration=2000@0 open@0 read=0@0 seek=3000@5 restart@10 read=1950@20" << 30LL << 2000LL << L{0, 2000} << -1LL
        << 0;
    QTest::newRow("a reading from before a seek is thrown away and asked again")
        << "open@0 seek=3000@5 restart@10 read=0@15 read=2960@20" << 20LL << 3000LL << L{3000} << -1LL << 1;
    QTest::newRow("no position during a paused seek reads as the start")
        << "open@0 read=0@0 seek=3000@5 restart@10 read=none@20" << 20LL << 0LL << L{0} << -1LL << 0;
    QTest::newRow("playing after a paused seek reads the engine again")
        << "open@0 read=0@0 seek=3000@5 restart@10 read=2950@20 play@100 read=3020@110" << 610LL << 3520LL
        << L{0, 3000} << 995LL << 0;
    QTest::newRow("a seek while playing is read as the engine reads it")
        << playing + "seek=3000@100 restart@120 read=2990@130" << 130LL << 2990LL << L{0, 2990} << 25LL << 0;
    QTest::newRow("a refused seek leaves the readings as they are")
        << "open@0 read=0@0 seek=3000@5 refused@6 restart@10 read=1000@20" << 20LL << 1000LL << L{0, 1000} << -1LL << 0;
    QTest::newRow("another source ends a paused seek")
        << "open@0 read=0@0 seek=3000@5 restart@10 read=2950@20 start@30 read=0@40" << 40LL << 0LL << L{0, 3000, 0}
        << -1LL << 0;
  }

  void positionBetweenReadings() {
    QFETCH(QString, steps);
    QFETCH(qint64, at);
    Run run;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      run.step(step);
      if (QTest::currentTestFailed()) return;
    }
    QTEST(qint64(run.clock.at(PositionClock::Time{} + 1h + Ms{at}).count()), "position");
    QTEST(run.told, "told");
    QTEST(run.nextReading, "nextReading");
    QTEST(run.thrownAway, "thrownAway");
  }
};

QTEST_GUILESS_MAIN(PositionClockTest)
#include "position_clock_test.moc"
