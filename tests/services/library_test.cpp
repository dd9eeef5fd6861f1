// The library shared by every screen: each change, whoever made it, is read once and told once;
// every screen that shows the song follows at once; a read that a profile switch overtook
// changes nothing.
#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "screens/search_screen.h"
#include "services/library.h"
#include "support/screen_env.h"

#include <QSignalSpy>
#include <QTest>

using TestSupport::await;
using TestSupport::ScreenEnv;
using TestSupport::ScreenUnderTest;

namespace {

struct Spies {
  QSignalSpy songs;
  QSignalSpy likes;
  QSignalSpy playlists;
  explicit Spies(Library &library)
      : songs(&library, &Library::songsChanged),
        likes(&library, &Library::likesChanged),
        playlists(&library, &Library::playlistsChanged) {}
  void clear() {
    songs.clear();
    likes.clear();
    playlists.clear();
  }
};

}  // namespace

class LibraryTest : public QObject {
  Q_OBJECT

 private slots:
  // A change made anywhere (through the services, not the library) is read once and told once,
  // under the part it belongs to.
  void eachChangeIsToldOnce_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("playlists");
    QTest::newRow("a playlist made") << QStringLiteral("playlist") << 0 << 1;
    QTest::newRow("a song removed") << QStringLiteral("remove") << 1 << 0;
    QTest::newRow("two writes in one turn") << QStringLiteral("two") << 0 << 1;
    QTest::newRow("song details shown") << QStringLiteral("details") << 1 << 0;
  }
  void eachChangeIsToldOnce() {
    QFETCH(QString, change);
    QFETCH(int, songs);
    QFETCH(int, playlists);
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.addFile(QStringLiteral("b.mp3"));
    env.scan();
    await(env.library.settled());
    QCOMPARE(env.library.songCount(), 2);
    Spies spies(env.library);
    if (change == QLatin1String("playlist")) {
      await(env.settings.createPlaylist(QStringLiteral("Mix")));
    } else if (change == QLatin1String("remove")) {
      await(env.settings.removeLocalSong(env.library.songs().first().id()));
    } else if (change == QLatin1String("two")) {
      const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
      await(env.settings.addSongToPlaylist(mix.id(), env.library.songs().first().id()));
    } else {
      await(env.settings.setSongDetailsFromTags(true));
    }
    await(env.library.settled());
    QCOMPARE(spies.songs.count(), songs);
    QCOMPARE(spies.playlists.count(), playlists);
    if (change == QLatin1String("remove")) QCOMPARE(env.library.songCount(), 1);
    if (change == QLatin1String("two")) QCOMPARE(env.library.playlists().first().songIds().size(), 1);
  }

  // A like through the library shows on every screen before the call returns and is told once;
  // the store's own news of it afterwards tells nothing more.
  void aLikeReachesEveryScreenAtOnce() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    ScreenUnderTest<HomeScreenController> home(env);
    ScreenUnderTest<DownloadsScreenController> downloads(env);
    ScreenUnderTest<SearchScreenController> search(env);
    await(home->load(false));
    await(downloads->reload());
    await(search->load(false));
    const QString id = env.library.songs().first().id();
    Spies spies(env.library);
    QSignalSpy one(&env.library, &Library::likeChanged);

    QCoro::Task<> liking = env.library.setLiked(id, true);
    QVERIFY(home->localSongsModel()->isMarked(id));
    QCOMPARE(home->favoritesModel()->count(), 1);
    QVERIFY(downloads->songsModel()->isMarked(id));
    QVERIFY(search->likedIds().contains(id));
    await(std::move(liking));
    await(env.library.settled());
    QCOMPARE(one.count(), 1);
    QCOMPARE(spies.likes.count(), 1);
    QVERIFY(await(env.settings.getFavoriteIdsSet()).contains(id));

    // Unliked elsewhere in the program (the store written directly): every screen follows.
    await(env.settings.setFavorite(id, false));
    await(env.library.settled());
    QVERIFY(!home->localSongsModel()->isMarked(id));
    QCOMPARE(home->favoritesModel()->count(), 0);
    QVERIFY(!downloads->songsModel()->isMarked(id));
    QVERIFY(!search->likedIds().contains(id));
  }

  // A change that began under one profile (a song's removal, its work held on the worker) and
  // ended after a switch, and the read of its news, touch nothing of the new profile: the
  // library holds the new profile's songs and playlists, never a mix.
  void aReadOvertakenByASwitchTouchesNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    await(env.settings.createPlaylist(QStringLiteral("First's")));
    await(env.library.settled());
    {
      TestSupport::WorkerGate gate;  // the removal's work waits on its worker
      QCoro::Task<> removal = env.settings.removeLocalSong(env.library.songs().first().id());
      QTest::qWait(50);
      env.switchProfile(QStringLiteral("Other"));
      gate.release();
      await(std::move(removal));
    }
    await(env.library.settled());
    QTRY_VERIFY_WITH_TIMEOUT(!env.library.isBusy(), 20000);
    QVERIFY(env.library.playlists().isEmpty());
    QStringList held, stored;
    for (const LocalSong &song : env.library.songs()) held.append(song.id());
    for (const LocalSong &song : await(env.settings.getLocalSongs())) stored.append(song.id());
    QCOMPARE(held, stored);
  }
};

QTEST_MAIN(LibraryTest)
#include "library_test.moc"
