#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "screens/settings_screen.h"
#include "support/screen_env.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using TestSupport::await;
using TestSupport::ScreenEnv;
using TestSupport::ScreenUnderTest;

namespace {

QStringList titlesOf(const SongRowsModel &rows) {
  QStringList titles;
  for (int row = 0; row < rows.count(); ++row) titles.append(rows.songAt(row).value<LocalSong>().title());
  return titles;
}

// Stores entries for files of these names in this order (the date-added order).
void addInOrder(ScreenEnv &env, const QStringList &names) {
  int n = 0;
  for (const QString &name : names) {
    const QString path = env.addFile(name + QStringLiteral(".mp3"));
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("local_%1").arg(n++), name, QStringLiteral("Cihaz"), QString(), path)));
  }
}

QStringList titlesOf(const QList<LocalSong> &songs) {
  QStringList titles;
  for (const LocalSong &song : songs) titles.append(song.title());
  return titles;
}

SongRowsModel &rowsOf(HomeScreenController &home) { return *home.localSongsModel(); }
// The songs a screen plays from, in the order it shows.
QList<LocalSong> songsOf(const HomeScreenController &home) { return home.localSongs(); }
QList<LocalSong> songsOf(const DownloadsScreenController &downloads) { return downloads.songs(); }
SongRowsModel &rowsOf(DownloadsScreenController &downloads) { return *downloads.songsModel(); }
QCoro::Task<> loadOf(HomeScreenController &home) { return home.load(); }
QCoro::Task<> loadOf(DownloadsScreenController &downloads) { return downloads.reload(); }

// Local songs of these ids (space-separated), titled with the id and `version`, so that a row
// whose song came from another read can be told from one that stayed.
QList<LocalSong> songsOf(const QString &ids, const QString &version) {
  QList<LocalSong> songs;
  for (const QString &id : ids.split(u' ', Qt::SkipEmptyParts))
    songs.append(LocalSong(id, id + version, {}, {}, QStringLiteral("/m/%1.mp3").arg(id)));
  return songs;
}

// The ids and titles a view holds when it follows only the model's signals.
struct Replay {
  explicit Replay(SongRowsModel &model) : model(model) {
    read();
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { read(); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
      rows.remove(first, last - first + 1);
      removed += last - first + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
      for (int row = first; row <= last; ++row) rows.insert(row, rowAt(row));
      inserted += last - first + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &from, const QModelIndex &to) {
      for (int row = from.row(); row <= to.row(); ++row) rows[row] = rowAt(row);
    });
  }
  QString rowAt(int row) const { return model.idAt(row) + u'=' + model.songAt(row).value<LocalSong>().title(); }
  void read() {
    rows.clear();
    for (int row = 0; row < model.count(); ++row) rows.append(rowAt(row));
  }
  QStringList shown() const {
    QStringList now;
    for (int row = 0; row < model.count(); ++row) now.append(rowAt(row));
    return now;
  }
  SongRowsModel &model;
  QStringList rows;
  int removed = 0;
  int inserted = 0;
};

template <typename Controller>
void checkOrderRemembered() {
  ScreenEnv env;
  addInOrder(env, {QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Alpha")});
  {
    ScreenUnderTest<Controller> screen(env);
    await(loadOf(*screen.controller));
    QCOMPARE(screen->sortOrder(), QStringLiteral("added"));
    QCOMPARE(titlesOf(rowsOf(*screen.controller)), QStringList({"Beta", "Gamma", "Alpha"}));
    screen->chooseSortOrder(QStringLiteral("title"));
    QTRY_COMPARE(titlesOf(rowsOf(*screen.controller)), QStringList({"Alpha", "Beta", "Gamma"}));
    QCOMPARE(titlesOf(songsOf(*screen.controller)), QStringList({"Alpha", "Beta", "Gamma"}));
  }
  // The next screen of this profile shows the same order; another profile its own.
  ScreenUnderTest<Controller> again(env);
  await(loadOf(*again.controller));
  QCOMPARE(again->sortOrder(), QStringLiteral("title"));
  QCOMPARE(titlesOf(rowsOf(*again.controller)), QStringList({"Alpha", "Beta", "Gamma"}));
  env.switchProfile(QStringLiteral("Other"));
  addInOrder(env, {QStringLiteral("Zulu"), QStringLiteral("Alpha")});
  await(loadOf(*again.controller));
  QCOMPARE(again->sortOrder(), QStringLiteral("added"));
  // In the order the songs came into this profile's library (the switch's walk brought the
  // folder's files, then these two came).
  const QStringList stored = titlesOf(await(env.settings.getLocalSongs()));
  QVERIFY(stored.indexOf(QStringLiteral("Zulu")) >= 0);
  QCOMPARE(titlesOf(rowsOf(*again.controller)), stored);
}

}  // namespace

class SongListsTest : public QObject {
  Q_OBJECT

 private slots:
  // The chosen order is kept per profile and the stored order stays the default.
  void homeRemembersItsOrder() { checkOrderRemembered<HomeScreenController>(); }
  void downloadsRemembersItsOrder() { checkOrderRemembered<DownloadsScreenController>(); }

  // A re-read shown as the change it makes: the rows equal those of a list made anew, a view
  // that follows the signals shows them (and the new details of the rows kept), and only the
  // rows between the kept ones at the start and the end go or come; a list whose rows nearly
  // all change is shown anew.
  void rowsChangeAsARebuildShowsThem_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("beforePositions");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QList<int>>("afterPositions");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<bool>("anew");
    const QList<int> stored;
    QStringList hundred, otherHundred;
    for (int i = 0; i < 100; ++i) {
      hundred.append(QStringLiteral("s%1").arg(i));
      otherHundred.append(QStringLiteral("o%1").arg(i));
    }
    QStringList oneGone = hundred;
    oneGone.removeAt(57);
    QTest::newRow("the same ids") << "a b c" << stored << "a b c" << stored << 0 << 0 << false;
    QTest::newRow("one added at the end") << "a b c" << stored << "a b c d" << stored << 0 << 1 << false;
    QTest::newRow("one added at the start") << "a b c" << stored << "z a b c" << stored << 0 << 1 << false;
    QTest::newRow("one added in the middle") << "a b c" << stored << "a x b c" << stored << 0 << 1 << false;
    QTest::newRow("one gone from the middle") << "a b c d" << stored << "a c d" << stored << 1 << 0 << false;
    QTest::newRow("the first gone") << "a b c" << stored << "b c" << stored << 1 << 0 << false;
    QTest::newRow("the last gone") << "a b c" << stored << "a b" << stored << 1 << 0 << false;
    QTest::newRow("one in place of another") << "a b c" << stored << "a x c" << stored << 0 << 0 << false;
    QTest::newRow("two in place of one") << "a b c" << stored << "a x y c" << stored << 0 << 1 << false;
    QTest::newRow("a repeated id gone") << "a b b b c" << stored << "a b b c" << stored << 1 << 0 << false;
    QTest::newRow("from none") << "" << stored << "a b" << stored << 0 << 2 << false;
    QTest::newRow("to none") << "a b" << stored << "" << stored << 2 << 0 << false;
    QTest::newRow("in another order") << "a b c" << stored << "a b c" << QList<int>{2, 1, 0} << 0 << 0 << false;
    QTest::newRow("added in a chosen order") << "c a b" << QList<int>{1, 2, 0} << "c a b d" << QList<int>{1, 2, 3, 0}
                                             << 0 << 1 << false;
    QTest::newRow("one gone from a long list") << hundred.join(u' ') << stored << oneGone.join(u' ') << stored << 1 << 0
                                               << false;
    QTest::newRow("every row of a long list other") << hundred.join(u' ') << stored << otherHundred.join(u' ') << stored
                                                    << 0 << 0 << true;
  }
  void rowsChangeAsARebuildShowsThem() {
    QFETCH(QString, before);
    QFETCH(QList<int>, beforePositions);
    QFETCH(QString, after);
    QFETCH(QList<int>, afterPositions);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(bool, anew);
    SongRowsModel rows;
    rows.setLocalSongs(songsOf(before, QStringLiteral(" (1)")), beforePositions);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Replay view(rows);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    const SongRowsModel::Rows next{songsOf(after, QStringLiteral(" (2)")), afterPositions, {}};
    rows.show(next, await(rows.changeTo(next)));  // found on a worker, as the screens do

    SongRowsModel rebuilt;
    rebuilt.setLocalSongs(next.localSongs, next.positions);
    QCOMPARE(rows.ids(), rebuilt.ids());
    QCOMPARE(Replay(rows).shown(), Replay(rebuilt).shown());
    QCOMPARE(view.rows, view.shown());  // every row the view holds shows its new song
    QCOMPARE(resets.count() > 0, anew);
    if (!anew) {
      QCOMPARE(view.removed, removed);
      QCOMPARE(view.inserted, inserted);
    }
  }

  // A change found before the rows changed otherwise is found anew when it is shown.
  void aChangeFoundBeforeOtherRowsIsFoundAnew() {
    SongRowsModel rows;
    rows.setLocalSongs(songsOf(QStringLiteral("a b c d"), {}));
    const SongRowsModel::Rows next{songsOf(QStringLiteral("a c d e"), {}), {}, {}};
    const SongRowsModel::Change change = await(rows.changeTo(next));
    rows.removeRowsOf(QStringLiteral("a"));
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Replay view(rows);
    rows.show(next, change);
    QCOMPARE(rows.ids(), QStringList({"a", "c", "d", "e"}));
    QCOMPARE(view.rows, view.shown());
  }

  // Rows shown through positions in a list: each row is the song at its position, marks and
  // removals go by the row's song, and removing the last row leaves none (not the whole list).
  void rowsThroughPositions() {
    QList<LocalSong> songs;
    for (const char *id : {"a", "b", "c", "d"})
      songs.append(LocalSong(QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), {}, {}, {}));
    SongRowsModel rows;
    rows.setLocalSongs(songs, {2, 0, 3, 1});
    QCOMPARE(rows.ids(), QStringList({"c", "a", "d", "b"}));
    QCOMPARE(titlesOf(rows), QStringList({"C", "A", "D", "B"}));
    QCOMPARE(titlesOf(rows.shownLocalSongs()), QStringList({"C", "A", "D", "B"}));
    rows.setMarked({QStringLiteral("d")});
    QVERIFY(rows.data(rows.index(2), SongRowsModel::MarkedRole).toBool());
    QVERIFY(!rows.data(rows.index(3), SongRowsModel::MarkedRole).toBool());
    for (const char *id : {"a", "d", "b"}) rows.removeRowsOf(QString::fromLatin1(id));
    QCOMPARE(rows.ids(), QStringList{"c"});
    rows.removeRowsOf(QStringLiteral("c"));
    QCOMPARE(rows.count(), 0);
    QVERIFY(rows.shownLocalSongs().isEmpty());
    rows.setLocalSongs(songs);  // no positions: as stored
    QCOMPARE(rows.ids(), QStringList({"a", "b", "c", "d"}));
  }

  // Another songs folder: its songs are listed; "Use default" brings the first folder's songs
  // back with their likes; no file of either folder moved.
  void choosingTheSongsFolder() {
    ScreenEnv env;
    const QString homeSong = env.addFile(QStringLiteral("At Home.mp3"));
    ScreenUnderTest<HomeScreenController> home(env);
    await(home->load());
    QCOMPARE(titlesOf(*home->localSongsModel()), QStringList{"At Home"});
    const QString likedId = home->localSongs().first().id();
    await(home->setFavorite(likedId));

    const QString other = env.path(QStringLiteral("nas/music"));
    QVERIFY(QDir().mkpath(other + QStringLiteral("/Album")));
    TestSupport::writeFile(other + QStringLiteral("/Album/Elsewhere.flac"), QByteArray("fLaC"));
    env.picker.folderAnswer = other;
    ScreenUnderTest<SettingsScreenController> settings(env);
    await(settings->load());
    QVERIFY(settings->canChooseMusicFolder());
    QVERIFY(!settings->musicFolderChosen());
    await(settings->chooseMusicFolder());
    QVERIFY(settings->musicFolderChosen());
    QCOMPARE(settings->songsFolderText(), other);
    QCOMPARE(settings.messages.value(0), QStringLiteral("Music folder set: \"%1\"").arg(other));

    await(home->load());
    QCOMPARE(titlesOf(*home->localSongsModel()), QStringList{"Elsewhere"});

    await(settings->useDefaultMusicFolder());
    QVERIFY(!settings->musicFolderChosen());
    await(home->load());
    QCOMPARE(titlesOf(*home->localSongsModel()), QStringList{"At Home"});
    QCOMPARE(home->localSongs().first().id(), likedId);
    QVERIFY(home->likedIds().contains(likedId));
    QVERIFY(QFile::exists(homeSong));
    QVERIFY(QFile::exists(other + QStringLiteral("/Album/Elsewhere.flac")));
  }

  // Cancelling the dialog changes nothing; without a folder dialog the choice is not offered.
  void cancelledOrNoDialog() {
    ScreenEnv env;
    ScreenUnderTest<SettingsScreenController> settings(env);
    await(settings->load());
    env.picker.folderAnswer.clear();
    await(settings->chooseMusicFolder());
    QVERIFY(!settings->musicFolderChosen());
    QVERIFY(!env.store->contains(QStringLiteral("music_directory")));
    env.picker.noFolderDialog = true;
    QVERIFY(!settings->canChooseMusicFolder());
  }
};

QTEST_MAIN(SongListsTest)
#include "song_lists_test.moc"
