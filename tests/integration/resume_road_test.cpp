// Playing on where the user left off, through the program's own window: a listener queues
// songs from the Downloads tab, sets shuffle, repeat and the volume, pauses, and quits; the
// next start shows the same queue, song, position, volume and modes, paused, and Space plays
// on from there. And the real program killed during playback loses at most a few seconds.

#include "foundation/errors.h"
#include "models/json_form.h"
#include "models/local_song.h"
#include "services/playback_memory.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

// Three songs of twenty seconds in the songs folder, named so that they list in this order.
bool makeLibrary(const QString &folder) {
  if (!QDir().mkpath(folder)) return false;
  int n = 0;
  for (const QString name : {"Alpha", "Bravo", "Charlie"}) {
    const QString tone = AudioFixtures::tone(QStringLiteral("ogg"), 20.0, QStringLiteral("resume-%1").arg(n++));
    if (tone.isEmpty() || !QFile::copy(tone, QDir(folder).filePath(name + QStringLiteral(".ogg")))) return false;
  }
  return true;
}

QStringList titles(const QList<Song> &songs) {
  QStringList list;
  for (const Song &song : songs) list.append(song.title());
  return list;
}

// The row of `list` that shows the song titled `title` (-1 when none).
int rowTitled(QQuickItem *list, const QString &title) {
  for (int row = 0; row < list->property("count").toInt(); ++row) {
    QQuickItem *item = rowOf(list, row);
    if (item && item->property("song").value<LocalSong>().title() == title) return row;
  }
  return -1;
}

QQuickItem *downloadsList(QQuickWindow *window) {
  return named(named(window->contentItem(), QStringLiteral("downloadsScreen")), QStringLiteral("downloadsList"));
}

}  // namespace

class ResumeRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void queueSongPositionVolumeAndModesSurviveARestart() {
    TestSupport::LibraryEnv env;
    QVERIFY2(makeLibrary(env.musicDir()), "the encoder could not make the fixtures");
    QStringList queued;
    qint64 leftAt = 0;
    {
      ProgramWindow program(env.store.get());
      QVERIFY(program.open());
      PlayerService &player = *program.root().player();
      QVERIFY(openTab(program.window(), 2));
      QTRY_VERIFY_WITH_TIMEOUT(downloadsList(program.window()) && rowOf(downloadsList(program.window()), 2), 30000);
      QQuickItem *list = downloadsList(program.window());

      // Bravo plays; Alpha is queued to play next, with the message saying so.
      QVERIFY(rowTitled(list, QStringLiteral("Bravo")) >= 0 && rowTitled(list, QStringLiteral("Alpha")) >= 0);
      click(rowOf(list, rowTitled(list, QStringLiteral("Bravo"))));
      QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kPlayMs);
      QCOMPARE(player.current()->title(), QStringLiteral("Bravo"));
      const QStringList listed = titles(player.upNext());
      QVERIFY(chooseFromRowMenu(list, rowTitled(list, QStringLiteral("Alpha")), QStringLiteral("Play next")));
      QStringList expected = listed;
      expected.insert(listed.indexOf(QStringLiteral("Bravo")) + 1, QStringLiteral("Alpha"));
      QTRY_COMPARE_WITH_TIMEOUT(titles(player.upNext()), expected, kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("\"Alpha\" plays next")), kStepMs);

      // The full-screen player: shuffle on, repeat one.
      program.root().requestOpenPlayer();
      QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("shuffleButton")) && settled(program.window()), kStepMs);
      click(program.item(QStringLiteral("shuffleButton")));
      QTRY_VERIFY_WITH_TIMEOUT(player.shuffle(), kStepMs);
      click(program.item(QStringLiteral("repeatButton")));
      QTRY_COMPARE_WITH_TIMEOUT(player.repeatMode(), QStringLiteral("one"), kStepMs);
      QCOMPARE(player.current()->title(), QStringLiteral("Bravo"));
      program.root().setVolume(0.35);
      QTRY_COMPARE_WITH_TIMEOUT(player.volume(), 0.35, kStepMs);

      QTRY_VERIFY_WITH_TIMEOUT(player.positionMs() > 2500, kPlayMs);
      click(program.item(QStringLiteral("playerPlayButton")));
      QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), kStepMs);
      QTest::qWait(300);
      leftAt = player.positionMs();
      queued = titles(player.upNext());
    }  // the program quits

    ProgramWindow again(env.store.get());
    QVERIFY(again.open());
    PlayerService &player = *again.root().player();
    QTRY_VERIFY_WITH_TIMEOUT(player.hasCurrent() && player.upNext().size() == 4, kPlayMs);
    QCOMPARE(titles(player.upNext()), queued);
    QCOMPARE(player.current()->title(), QStringLiteral("Bravo"));
    QVERIFY(player.shuffle());
    QCOMPARE(player.repeatMode(), QStringLiteral("one"));
    QTRY_COMPARE_WITH_TIMEOUT(player.volume(), 0.35, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.positionMs() - leftAt) < 300, kPlayMs);
    QVERIFY(!player.isPlaying());

    // The mini player shows the song; Space plays on from where it was.
    QTRY_VERIFY_WITH_TIMEOUT(showing(again.content(), QStringLiteral("Bravo")), kStepMs);
    QTest::keyClick(again.window(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kPlayMs);
    QTRY_VERIFY_WITH_TIMEOUT(player.positionMs() > leftAt + 300, kPlayMs);
    QCOMPARE(player.current()->title(), QStringLiteral("Bravo"));
  }

  // The real program, killed during playback: the store opens whole, the queue reads back and
  // the remembered position is at most a few seconds behind where playing was.
  void killedDuringPlaybackLosesAtMostAFewSeconds() {
    TestSupport::LibraryEnv env;
    QVERIFY2(makeLibrary(env.musicDir()), "the encoder could not make the fixtures");
    // The program's own store in its data folder (the environment points it there).
    QVERIFY(QDir().mkpath(env.dataDir()));
    const QString storeFile = QDir(env.dataDir()).filePath(QStringLiteral("preferences.sqlite"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIREL_BENCH_PLAY"), QDir(env.musicDir()).filePath(QStringLiteral("Charlie.ogg")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music-harness"), QStringList());
    QVERIFY(program.waitForStarted(20000));

    // Watch the store from outside, as a second reader, until playing has been remembered.
    qint64 firstSeen = -1;
    QElapsedTimer clock;
    auto storedPlace = [&] {
      PreferenceStore reader(storeFile);
      return PlaybackMemory::parsePlace(reader.getString(QLatin1String(PlaybackMemory::kPlaceKey)).value_or(QString()));
    };
    QVERIFY(QTest::qWaitFor([&] {
      const qint64 at = storedPlace().positionMs;
      if (at > 0) firstSeen = at;
      return at > 0;
    }, kPlayMs));
    clock.start();
    QTest::qWait(5000);  // plays on for five seconds
    const qint64 playedTo = firstSeen + clock.elapsed();
    ::kill(pid_t(program.processId()), SIGKILL);
    QVERIFY(program.waitForFinished(10000));

    PreferenceStore after(storeFile);
    QVERIFY(after.unreadableAtOpen().isEmpty());
    PlaybackMemory::StoredQueue queue;
    try {
      const auto stored = PlaybackMemory::storedQueue(after);
      QVERIFY2(stored, "the queue was not remembered");
      queue = PlaybackMemory::parseQueue(stored->header, stored->parts);
    } catch (const DecodeError &error) {
      QFAIL(qPrintable(QStringLiteral("the remembered queue is torn: ") + error.message()));
    }
    QCOMPARE(titles(queue.songs), QStringList{QStringLiteral("Charlie")});
    const qint64 remembered =
        PlaybackMemory::parsePlace(after.getString(QLatin1String(PlaybackMemory::kPlaceKey)).value_or(QString())).positionMs;
    QVERIFY2(remembered > firstSeen && remembered <= playedTo + 500 &&
                 playedTo - remembered <= PlaybackMemory::kSaveInterval.count() + 1500,
             qPrintable(QStringLiteral("played to %1 ms, remembered %2 ms").arg(playedTo).arg(remembered)));
  }
};

QTEST_MAIN(ResumeRoadTest)
#include "resume_road_test.moc"
