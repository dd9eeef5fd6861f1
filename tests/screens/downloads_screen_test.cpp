#include "foundation/workers.h"
#include "models/json_form.h"
#include "screens/downloads_screen.h"
#include "support/screen_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

QStringList idsOf(const QList<LocalSong> &songs) {
  QStringList ids;
  for (const LocalSong &song : songs) ids.append(song.id());
  return ids;
}

using Screen = TestSupport::ScreenUnderTest<DownloadsScreenController>;

}  // namespace

class DownloadsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // First showing with new files: the stored songs first, then the message, then all songs.
  void firstShowListsStoredSongsThenTheNewOnes() {
    ScreenEnv env;
    env.addFile(QStringLiteral("old.mp3"));
    env.scan();
    env.addFile(QStringLiteral("new1.mp3"));
    env.addFile(QStringLiteral("new2.ogg"));
    Screen screen(env);
    QList<int> counts;  // the list size each time a reload ended
    connect(screen.controller.get(), &DownloadsScreenController::loadingChanged, this, [&] {
      if (!screen->loading()) counts.append(screen->songs().size());
    });
    screen->start();
    QVERIFY(screen->scanning());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->scanning() && !screen->loading() && screen->songs().size() == 3, 20000);
    QCOMPARE(screen.messages, QStringList{QStringLiteral("2 songs added")});
    QCOMPARE(counts.first(), 1);
    QCOMPARE(counts.last(), 3);

    // Scanning again with nothing new says nothing.
    await(screen->scan());
    QCOMPARE(screen.messages.size(), 1);
    QCOMPARE(screen->songs().size(), 3);
  }

  // Reloads that overlap may end in any order: the list shows what the reload started last
  // read, never the older list of an earlier reload that happened to end after it.
  void anEarlierReloadEndingLastDoesNotUndoALaterOne() {
    ScreenEnv env;
    const QString key = SettingsService::kLocalSongsPrefix + env.profiles.active()->id();
    // A large stored library whose files are gone: slow to read, and it reads as empty.
    boost::json::array gone;
    for (int i = 0; i < 100000; ++i)
      gone.emplace_back(LocalSong(QStringLiteral("local_%1").arg(i), QStringLiteral("Gone"), QString(), QString(),
                                  QDir(env.musicDir()).filePath(QStringLiteral("gone%1.mp3").arg(i)))
                            .toJson());
    env.store->setString(key, JsonForm::serialize(gone));
    Screen screen(env);
    {
      TestSupport::WorkerGate gate;  // both reads start together when it opens
      screen->startReload();         // reads the large list
      const QString path = env.addFile(QStringLiteral("here.mp3"));
      env.store->setString(key, JsonForm::serialize(boost::json::array{
                                    LocalSong(QStringLiteral("local_here"), QStringLiteral("Here"), QString(), QString(), path)
                                        .toJson()}));
      screen->startReload();  // reads the one song that is there
    }
    Workers::pool().waitForDone();  // both reads have ended; their results wait to be shown
    QTRY_VERIFY_WITH_TIMEOUT(!screen->loading(), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(screen->songs().size(), 1);
  }

  void importTellsWhatItAdded_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("two files") << 2 << false << QStringList{QStringLiteral("2 songs added")};
    QTest::newRow("cancelled") << 0 << false << QStringList();
    QTest::newRow("failed") << 0 << true << QStringList{QStringLiteral("Import error")};
  }
  void importTellsWhatItAdded() {
    QFETCH(int, files);
    QFETCH(bool, fail);
    QFETCH(QStringList, messages);
    ScreenEnv env;
    QTemporaryDir outside;
    for (int i = 0; i < files; ++i) {
      const QString path = outside.filePath(QStringLiteral("picked%1.mp3").arg(i));
      TestSupport::writeFile(path, "ID3");
      env.picker.answer.append(QUrl::fromLocalFile(path));
    }
    env.picker.fail = fail;
    Screen screen(env);
    QSignalSpy importing(screen.controller.get(), &DownloadsScreenController::importingChanged);
    await(screen->import());
    QCOMPARE(importing.count(), 2);  // set, then cleared
    QVERIFY(!screen->importing());
    QCOMPARE(screen.messages, messages);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->loading(), 20000);  // the reload it started
    QCOMPARE(screen->songs().size(), files);
  }

  void likeChangesTheHeartInPlace() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    Screen screen(env);
    await(screen->reload());
    const QString id = screen->songs().first().id();
    QSignalSpy loading(screen.controller.get(), &DownloadsScreenController::loadingChanged);
    QSignalSpy rows(screen->songsModel(), &QAbstractItemModel::dataChanged);
    await(screen->like(id));
    QVERIFY(screen->likedIds().contains(id));
    QVERIFY(screen->songsModel()->isMarked(id));
    QCOMPARE(rows.count(), 1);
    QVERIFY(await(env.settings.getFavoriteIdsSet()).contains(id));
    await(screen->like(id));
    QVERIFY(!screen->likedIds().contains(id));
    QVERIFY(!await(env.settings.getFavoriteIdsSet()).contains(id));
    QCOMPARE(loading.count(), 0);
  }

  void deleteRemovesFileEntryAndReferences() {
    ScreenEnv env;
    const QString path = env.addFile(QStringLiteral("a.mp3"));
    env.addFile(QStringLiteral("b.mp3"));
    env.scan();
    const LocalSong a = env.songTitled(QStringLiteral("a"));
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongToPlaylist(mix.id(), a.id()));
    await(env.settings.setFavorite(a.id(), true));
    Screen screen(env);
    await(screen->reload());
    QCOMPARE(screen->songs().size(), 2);

    await(screen->remove(a.id()));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->loading() && screen->songs().size() == 1, 20000);
    QVERIFY(!QFile::exists(path));
    QVERIFY(await(env.settings.getPlaylist(mix.id()))->songIds().isEmpty());
    QVERIFY(!await(env.settings.getFavoriteIdsSet()).contains(a.id()));
  }

  // A reload that finishes after a profile switch is dropped: only the new profile's songs show.
  void profileSwitchDuringReloadShowsOnlyTheNewProfile() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();  // into the first profile's library
    Screen screen(env);
    screen->start();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->loading() && !screen->scanning(), 20000);
    QCOMPARE(screen->songs().size(), 1);

    TestSupport::WorkerGate gate;
    QCoro::Task<> old = screen->reload();
    env.switchProfile(QStringLiteral("Other"));  // notifies: the screen reloads
    gate.release();
    await(std::move(old));
    // The new profile's library: the songs folder walked into it, whatever the first one held.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->loading() && !screen->busy() && !env.library.isBusy(), 20000);
    QCOMPARE(screen->songsModel()->ids(), idsOf(await(env.settings.getLocalSongs())));
  }

  // A reload that a profile switch overtook never shows the first profile's songs: what shows
  // in the end is the new profile's library.
  void overtakenReloadShowsTheNewProfile() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    env.addFile(QStringLiteral("b.mp3"));  // in the first profile's library only after its next walk
    Screen screen(env);
    TestSupport::WorkerGate gate;
    QCoro::Task<> old = screen->reload();
    env.switchProfile(QStringLiteral("Other"));
    gate.release();
    await(std::move(old));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->loading(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(screen->songsModel()->ids(), idsOf(await(env.settings.getLocalSongs())), 20000);
  }

  void screenDestroyedMidScanShowsNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    Screen screen(env);
    TestSupport::WorkerGate gate;
    QCoro::Task<> scan = screen->scan();
    QCoro::Task<> reload = screen->reload();
    screen.controller.reset();
    gate.release();
    await(std::move(scan));
    await(std::move(reload));
    QVERIFY2(screen.messages.isEmpty(), qPrintable(screen.messages.join('|')));
    QCOMPARE(await(env.settings.getLocalSongs()).size(), 1);  // the scan's work stays
  }
};

QTEST_MAIN(DownloadsScreenTest)
#include "downloads_screen_test.moc"
