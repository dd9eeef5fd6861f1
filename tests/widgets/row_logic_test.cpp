/*
 * Checks the small decisions behind song rows and the mini player: which download sign to show,
 * how far the progress bar is, which volume icon and cover to use, and whether a row is
 * highlighted. The functions take plain values and keep no state, so each test is a table of
 * inputs with the expected answer, and the rows concentrate on limits and on which condition wins.
 */
#include "widgets/row_logic.h"

#include <QTest>

class RowLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void downloadState_data() {
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("action");
    QTest::addColumn<QString>("expected");
    // The conditions are ranked: downloaded beats downloading, which beats an offered action. With
    // all three true only "downloaded" is answered, so a row never shows two signs.
    QTest::newRow("downloaded and downloading: check only") << true << true << true << "downloaded";
    QTest::newRow("downloading") << false << true << true << "downloading";
    QTest::newRow("action offered") << false << false << true << "button";
    QTest::newRow("nothing") << false << false << false << "none";
  }
  void downloadState() {
    QFETCH(bool, downloaded);
    QFETCH(bool, downloading);
    QFETCH(bool, action);
    QFETCH(QString, expected);
    QCOMPARE(RowLogic::downloadState(downloaded, downloading, action), expected);
  }

  void progress_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("expected");
    // Without a positive duration the answer is 0 whatever the position is, which also keeps the
    // division by zero away.
    QTest::newRow("no duration") << qint64(500) << qint64(0) << 0.0;
    QTest::newRow("negative duration") << qint64(500) << qint64(-3) << 0.0;
    QTest::newRow("half") << qint64(1500) << qint64(3000) << 0.5;
    // 4000 / 3000 would be about 1.33; the result is held between 0 and 1, so the bar cannot run
    // past its end. The next row checks the lower limit.
    QTest::newRow("beyond the end") << qint64(4000) << qint64(3000) << 1.0;
    QTest::newRow("negative position") << qint64(-10) << qint64(3000) << 0.0;
  }
  void progress() {
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(double, expected);
    QCOMPARE(RowLogic::progress(position, duration), expected);
  }

  void volumeIcon_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("icon");
    QTest::newRow("0") << 0.0 << "volume_off";
    QTest::newRow("negative") << -0.2 << "volume_off";
    // The limit belongs to the louder icon: 0.49 still gives "volume_down", 0.5 already
    // "volume_up". Zero and anything below it count as off.
    QTest::newRow("0.49") << 0.49 << "volume_down";
    QTest::newRow("0.5") << 0.5 << "volume_up";
    QTest::newRow("1") << 1.0 << "volume_up";
  }
  void volumeIcon() {
    QFETCH(double, volume);
    QFETCH(QString, icon);
    QCOMPARE(RowLogic::volumeIcon(volume), icon);
  }

  void miniPlayerCover_data() {
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QString>("expected");
    // For a local file the path itself is the cover source. A remote stream's address is not used
    // that way: without a cover the answer is empty.
    QTest::newRow("local file") << "/m/a.mp3" << "" << "/m/a.mp3";
    QTest::newRow("remote with cover") << "http://h/s/1" << "http://h/c/1" << "http://h/c/1";
    QTest::newRow("remote without cover") << "https://h/s/1" << "" << "";
    // An empty stream does not count as a local file, so the given cover is used.
    QTest::newRow("empty stream") << "" << "http://h/c" << "http://h/c";
  }
  void miniPlayerCover() {
    QFETCH(QString, stream);
    QFETCH(QString, cover);
    QFETCH(QString, expected);
    QCOMPARE(RowLogic::miniPlayerCoverSource(stream, cover), expected);
  }

  void highlightNeedsIdAndPlaying() {
    QVERIFY(RowLogic::highlighted(QStringLiteral("a"), QStringLiteral("a"), true));
    QVERIFY(!RowLogic::highlighted(QStringLiteral("a"), QStringLiteral("a"), false));  // paused
    QVERIFY(!RowLogic::highlighted(QStringLiteral("a"), QStringLiteral("b"), true));
    // Two empty ids are equal, so comparing them alone would highlight a row without an id while
    // no song is current.
    QVERIFY(!RowLogic::highlighted(QString(), QString(), true));  // nothing current
  }
};

// Needs no display: only a core application is created, as nothing here draws or opens a window.
QTEST_GUILESS_MAIN(RowLogicTest)
#include "row_logic_test.moc"
