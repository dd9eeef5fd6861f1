/*
 * Runs PlaylistDetailController against the settings, library and song files of a ScreenEnv. A
 * playlist stores only song ids; loading the page looks them up in the library, so what is shown
 * can differ from what is stored, by ids that no song answers to and by a "server_" prefix. The
 * tests therefore check edits on both sides, the ids in settings and the rows of the page's model.
 * A page needs its services and playlist id set before load(), and its edits act on the playlist
 * that was loaded.
 */
#include "screens/playlist_detail_screen.h"
#include "support/screen_env.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

// Returns a page that is not loaded yet. It keeps pointers into env, so callers declare env first
// and the page is destroyed before it.
std::unique_ptr<PlaylistDetailController> pageFor(ScreenEnv &env, const QString &playlistId) {
  auto page = std::make_unique<PlaylistDetailController>();
  page->setSettings(&env.settings);
  page->setDownloads(&env.downloads);
  page->setLibrary(&env.library);
  page->setPlaylistId(playlistId);
  return page;
}

}  // namespace

class PlaylistDetailScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // The stored ids are tried in order, and one matches if it equals the shown id or differs by a
  // single "server_" on either side. Order beats exactness: for 7, a stored server_7 ahead of 7 is
  // taken. Only one prefix is bridged, so server_server_7 does not match 7 and the shown id comes
  // back unchanged.
  void storedIdFor_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same id") << QStringList{"a", "b"} << "b" << "b";
    QTest::newRow("stored with server_") << QStringList{"x", "server_7"} << "7" << "server_7";
    QTest::newRow("shown with server_") << QStringList{"7"} << "server_7" << "7";
    QTest::newRow("first match wins") << QStringList{"server_7", "7"} << "7" << "server_7";
    QTest::newRow("no match: the shown id") << QStringList{"a"} << "local_z" << "local_z";
    QTest::newRow("no double prefix") << QStringList{"server_server_7"} << "7" << "7";
  }
  void storedIdFor() {
    QFETCH(QStringList, stored);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(PlaylistDetailController::storedIdFor(stored, shown), expected);
  }

  // The songs are added as b, then a, so a page that sorted by title would fail here.
  void loadResolvesSongsInPlaylistOrder() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.addFile(QStringLiteral("b.mp3"));
    env.scan();
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    const QString a = env.songTitled(QStringLiteral("a")).id();
    const QString b = env.songTitled(QStringLiteral("b")).id();
    for (const QString &id : {b, QStringLiteral("unknown"), a}) await(env.settings.addSongToPlaylist(mix.id(), id));
    await(env.settings.setFavorite(a, true));
    auto page = pageFor(env, mix.id());
    await(page->load());
    QVERIFY(!page->loading());
    QCOMPARE(page->name(), QStringLiteral("Mix"));
    QCOMPARE(page->songsModel()->ids(), (QStringList{b, a}));  // the unknown id is skipped
    QVERIFY(page->songsModel()->isMarked(a));
    QVERIFY(!page->songsModel()->isMarked(b));
  }

  // The playlist holds b, an id no song answers to, a and c; the page shows b, a, c.
  void moveRowStoresTheNewOrder_data() {
    // Both numbers are rows of the shown list, and "to" is the row the song ends up on. A song
    // moved down is stored right after the one whose row it takes, a song moved up right before
    // it. Moving 0 to 1 takes b out of b, unknown, a, c and puts it after a: unknown, a, b, c.
    // Moving 2 to 1 puts c before a: b, unknown, c, a. The unknown id is never dropped. With three
    // rows, 3 is out of range.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("down past the unknown id") << 0 << 1 << QStringList{"a", "b", "c"}
                                              << QStringList{"unknown", "a", "b", "c"};
    QTest::newRow("last to first") << 2 << 0 << QStringList{"c", "b", "a"} << QStringList{"c", "b", "unknown", "a"};
    QTest::newRow("one up") << 2 << 1 << QStringList{"b", "c", "a"} << QStringList{"b", "unknown", "c", "a"};
    QTest::newRow("same place") << 1 << 1 << QStringList{"b", "a", "c"} << QStringList{"b", "unknown", "a", "c"};
    QTest::newRow("out of range") << 0 << 3 << QStringList{"b", "a", "c"} << QStringList{"b", "unknown", "a", "c"};
  }
  void moveRowStoresTheNewOrder() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, stored);
    ScreenEnv env;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) env.addFile(QString::fromLatin1(name));
    env.scan();
    // Song ids come from the scan, so the rows use titles and are translated here. The unknown id
    // maps to itself so that it can stand in a row like a title.
    QHash<QString, QString> idOf;
    for (const QString title : {"a", "b", "c"}) idOf.insert(title, env.songTitled(title).id());
    idOf.insert(QStringLiteral("unknown"), QStringLiteral("unknown"));
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongsToPlaylist(mix.id(), {idOf["b"], "unknown", idOf["a"], idOf["c"]}));
    auto page = pageFor(env, mix.id());
    auto other = pageFor(env, mix.id());  // another screen showing the same playlist
    await(page->load());
    await(other->load());
    // A snapshot of every stored value under a "playlists_" key, to tell whether a move wrote
    // anything different.
    const auto storedText = [&] {
      QString text;
      for (const QString &key : env.store->keys())
        if (key.startsWith(QLatin1String("playlists_"))) text += key + u'=' + env.store->getString(key).value_or("?");
      return text;
    };
    const QString before = storedText();
    // Makes sure the snapshot really holds the playlist; otherwise two empty texts would compare
    // equal at the end.
    QVERIFY(before.contains(idOf["b"]));

    await(page->move(from, to));
    QStringList storedIds;
    for (const QString &title : stored) storedIds.append(idOf.value(title));
    QCOMPARE(await(env.settings.getPlaylist(mix.id()))->songIds(), storedIds);
    QStringList shownIds;
    for (const QString &title : shown) shownIds.append(idOf.value(title));
    QCOMPARE(page->songsModel()->ids(), shownIds);
    await(env.library.settled());
    // The other page was not loaded again: it has to follow the change on its own.
    QTRY_COMPARE(other->songsModel()->ids(), shownIds);
    // True for the "same place" and "out of range" rows, which leave the order as it was.
    if (shown == QStringList{"b", "a", "c"})
      QCOMPARE(storedText(), before);  // nothing written
  }

  void exportWritesTheShownSongsWhereTheUserChose() {
    ScreenEnv env;
    for (const char *name : {"a.mp3", "b.mp3"}) env.addFile(QString::fromLatin1(name));
    env.scan();
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongsToPlaylist(mix.id(), {env.songTitled("b").id(), env.songTitled("a").id()}));
    // Used instead of pageFor() because it also collects the messages the page shows.
    TestSupport::ScreenUnderTest<PlaylistDetailController> page(env);
    page->setPlaylistId(mix.id());
    await(page->load());

    // A name without the extension gets it; the paths are relative to the file's folder.
    env.picker.saveAnswer = env.path(QStringLiteral("saved"));
    await(page->exportWithPicker());
    QFile file(env.path(QStringLiteral("saved.m3u8")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Playlist order, b before a. The paths begin with music/ because the list is saved one level
    // above the songs folder.
    QCOMPARE(file.readAll(), QByteArray("#EXTM3U\n#EXTINF:-1,Cihaz - b\nmusic/b.mp3\n#EXTINF:-1,Cihaz - a\nmusic/a.mp3\n"));
    QCOMPARE(page.messages.size(), 1);
    QVERIFY(page.messages.last().contains(QStringLiteral("saved.m3u8")));

    // A folder that is gone: a message, and no file.
    env.picker.saveAnswer = env.path(QStringLiteral("gone/saved.m3u8"));
    await(page->exportWithPicker());
    QCOMPARE(page.messages.size(), 2);
    // The failure has a text of its own, not the one that reports a saved file.
    QVERIFY(page.messages.last() != page.messages.first());
    QVERIFY(!QFile::exists(env.picker.saveAnswer));

    // Cancelled: nothing.
    env.picker.saveAnswer.clear();
    await(page->exportWithPicker());
    QCOMPARE(page.messages.size(), 2);
  }

  // Without a playlist, renaming must not create one and deleting must not ask for the page to
  // close.
  void missingPlaylistGivesTheEmptyViewAndActionsDoNothing() {
    ScreenEnv env;
    auto page = pageFor(env, QStringLiteral("pl_gone"));
    await(page->load());
    QVERIFY(!page->hasPlaylist());
    QCOMPARE(page->name(), QString());
    QCOMPARE(page->songsModel()->count(), 0);
    QSignalSpy close(page.get(), &PlaylistDetailController::closeRequested);
    await(page->renameTo(QStringLiteral("New")));
    await(page->deleteIt());
    QCOMPARE(close.count(), 0);
    QVERIFY(await(env.settings.getPlaylists()).isEmpty());
  }

  // The playlist holds a server song's id X; the library now has it as "server_X".
  void removingADownloadedServerSongRemovesItsStoredId() {
    ScreenEnv env;
    const QString file = env.addFile(QStringLiteral("dl.mp3"));
    // Stored under the prefixed id, while the playlist below gets the bare X, the state after a
    // server song in a playlist has been downloaded.
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("server_X"), QStringLiteral("Downloaded"),
                                              QStringLiteral("Artist"), QString(), file)));
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongToPlaylist(mix.id(), QStringLiteral("X")));
    auto page = pageFor(env, mix.id());
    await(page->load());
    QCOMPARE(page->songsModel()->ids(), QStringList{QStringLiteral("server_X")});

    // The song passed in has the id server_X but the playlist holds X. Removing by the shown id
    // alone would find nothing, so the id has to be matched as in the "shown with server_" row of
    // storedIdFor.
    await(page->remove(page->songs().first()));
    QVERIFY(await(env.settings.getPlaylist(mix.id()))->songIds().isEmpty());
    QCOMPARE(page->songsModel()->count(), 0);  // the page shows its empty view
    QVERIFY(!page->loading());
  }

  void renameReloadsAndABlankNameGetsTheDefault_data() {
    // The typed name is trimmed first: "  Road trip " becomes "Road trip", and three spaces leave
    // nothing, so the default name is used.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name") << QStringLiteral("  Road trip ") << QStringLiteral("Road trip");
    QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("Yeni Liste");
  }
  void renameReloadsAndABlankNameGetsTheDefault() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ScreenEnv env;
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    auto page = pageFor(env, mix.id());
    await(page->load());
    await(page->renameTo(typed));
    // Read without another load(): the rename's task ends only after the page has the new name.
    QCOMPARE(page->name(), shown);
  }

  void deleteClosesThePage() {
    ScreenEnv env;
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    auto page = pageFor(env, mix.id());
    await(page->load());
    // Set up before the delete, since the signal comes while that task runs.
    QSignalSpy close(page.get(), &PlaylistDetailController::closeRequested);
    await(page->deleteIt());
    QCOMPARE(close.count(), 1);
    QVERIFY(!await(env.settings.getPlaylist(mix.id())).has_value());
  }

  // Liking a song streamed from elsewhere stores its metadata first; a server song does not.
  void likeStoresMetadataOfSongsStreamedFromElsewhere_data() {
    // An empty address counts as not streamed, so nothing is stored for it, just as for the
    // server.
    QTest::addColumn<QString>("streamUrl");
    QTest::addColumn<bool>("metaStored");
    QTest::newRow("youtube") << QStringLiteral("https://youtube.example/watch?v=1") << true;
    QTest::newRow("companion server") << SettingsService::kDefaultServerAddress + QStringLiteral("/stream/1") << false;
    QTest::newRow("no address") << QString() << false;
  }
  void likeStoresMetadataOfSongsStreamedFromElsewhere() {
    QFETCH(QString, streamUrl);
    QFETCH(bool, metaStored);
    ScreenEnv env;
    // No such playlist exists and the page is not loaded: liking depends on neither.
    auto page = pageFor(env, QStringLiteral("pl_any"));
    const Song song(QStringLiteral("yt1"), QStringLiteral("Tune"), QStringLiteral("Someone"), QString(), 1000,
                    std::nullopt, streamUrl, streamUrl);
    await(page->like(song));
    QVERIFY(await(env.settings.getFavoriteIdsSet()).contains(QStringLiteral("yt1")));
    QCOMPARE(await(env.settings.getStreamedMeta()).contains(QStringLiteral("yt1")), metaStored);
    // The page keeps its own set of favourites, which has to change together with the stored one,
    // both on liking and on unliking.
    QVERIFY(page->favoriteIds().contains(QStringLiteral("yt1")));
    await(page->like(song));  // unlike
    QVERIFY(!await(env.settings.getFavoriteIdsSet()).contains(QStringLiteral("yt1")));
    QVERIFY(!page->favoriteIds().contains(QStringLiteral("yt1")));
  }

  // Both tasks outlive the page: they are started, the page is destroyed, and only then may they
  // run to their end. They must finish without touching it.
  void pageClosedMidLoadChangesNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    env.scan();
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    await(env.settings.addSongToPlaylist(mix.id(), env.songTitled(QStringLiteral("a")).id()));
    auto page = pageFor(env, mix.id());
    QSignalSpy changed(page.get(), &PlaylistDetailController::playlistChanged);
    // Made before load() starts, so that the load is held up until release().
    TestSupport::WorkerGate gate;
    QCoro::Task<> running = page->load();
    QCoro::Task<> deleting = page->deleteIt();  // the playlist is not read yet: does nothing
    // Shows that the load is still waiting, so the page really is closed in the middle of it.
    QCOMPARE(changed.count(), 0);
    // Must come before the release; otherwise the load could finish on a living page and the test
    // would prove nothing.
    page.reset();
    gate.release();
    await(std::move(running));
    await(std::move(deleting));
    // The early delete did not take effect later either, once the playlist could be read.
    QVERIFY(await(env.settings.getPlaylist(mix.id())).has_value());
  }
};

QTEST_MAIN(PlaylistDetailScreenTest)
#include "playlist_detail_screen_test.moc"
