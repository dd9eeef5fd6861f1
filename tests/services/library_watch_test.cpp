/*
 * Writes single keys into a PreferenceStore in a temporary directory and counts, with signal
 * spies, which of the three LibraryWatch signals follow. The main test is table-driven: a row
 * names a key and the signals expected for it, and the counts are read after a short wait because
 * the news comes only once the event loop runs. A second test covers the fallback profile and the
 * switch to no store.
 */
#include "services/library_watch.h"
#include "services/preference_store.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// What each write to the store tells the screens, for the active profile "p1".
class LibraryWatchTest : public QObject {
  Q_OBJECT

 private slots:
  void whatAWriteTells_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("songs");
    QTest::addColumn<bool>("likes");
    QTest::addColumn<bool>("playlists");
    QTest::newRow("library") << "local_songs_p1" << true << false << false;
    QTest::newRow("song details setting") << "song_details_from_tags" << true << false << false;
    QTest::newRow("likes") << "favorite_songs_p1" << false << true << false;
    QTest::newRow("playlists") << "playlists_p1" << false << false << true;
    QTest::newRow("streamed songs' details") << "streamed_songs_meta_p1" << false << true << true;
    QTest::newRow("another profile's likes") << "favorite_songs_p2" << false << false << false;
    // playlists_p10 begins with playlists_p1, so a watch that compared only the beginning of the
    // key would tell of playlists here.
    QTest::newRow("a profile whose id extends the active one") << "playlists_p10" << false << false << false;
    QTest::newRow("downloaded songs' details") << "downloaded_songs_meta_p1" << false << false << false;
    QTest::newRow("server address") << "server_address" << false << false << false;
  }

  void whatAWriteTells() {
    QFETCH(QString, key);
    QFETCH(bool, songs);
    QFETCH(bool, likes);
    QFETCH(bool, playlists);
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    store.setString(QStringLiteral("active_profile"), QStringLiteral("p1"));
    LibraryWatch watch;
    watch.watch(&store);
    QSignalSpy songsTold(&watch, &LibraryWatch::songsChanged);
    QSignalSpy likesTold(&watch, &LibraryWatch::likesChanged);
    QSignalSpy playlistsTold(&watch, &LibraryWatch::playlistsChanged);
    store.setString(key, QStringLiteral("[]"));
    // A second write to the same key in the same turn: together with the one above it may lead to
    // one signal, not two.
    store.remove(key);
    QCOMPARE(songsTold.count(), 0);  // told after the writes of this turn, not during them
    QTest::qWait(20);
    // Two writes in one turn: told once.
    QCOMPARE(songsTold.count(), int(songs));
    QCOMPARE(likesTold.count(), int(likes));
    QCOMPARE(playlistsTold.count(), int(playlists));
  }

  // Without an active profile the "default" profile's keys are the active ones; a store no
  // longer watched tells nothing.
  void defaultProfileAndUnwatching() {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    LibraryWatch watch;
    watch.watch(&store);
    QSignalSpy likesTold(&watch, &LibraryWatch::likesChanged);
    store.setStringList(QStringLiteral("favorite_songs_default"), {QStringLiteral("a")});
    QTRY_COMPARE(likesTold.count(), 1);
    watch.watch(nullptr);
    store.setStringList(QStringLiteral("favorite_songs_default"), {QStringLiteral("b")});
    // The count is 1 already, so QTRY_COMPARE would pass at once; a fixed wait gives a wrong
    // second signal time to show.
    QTest::qWait(20);
    QCOMPARE(likesTold.count(), 1);
  }
};

QTEST_GUILESS_MAIN(LibraryWatchTest)
#include "library_watch_test.moc"
