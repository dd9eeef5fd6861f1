// The Search screen's controller over the real store, folder sync and download service, with
// the stand-in companion server on loopback for the server list and the online search.

#include "screens/search_screen.h"
#include "support/companion_server.h"
#include "support/screen_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::ScreenEnv;
namespace json = boost::json;

namespace {

// Wires a controller to the services of `env` and starts nothing: the caller decides when work
// begins, through load(), start(), selectMode() or one of the loaders. The setters are given
// addresses inside `env`, so each test declares its ScreenEnv before the controller, and the
// controller is destroyed first.
std::unique_ptr<SearchScreenController> searchFor(ScreenEnv &env) {
  auto search = std::make_unique<SearchScreenController>();
  search->setSettings(&env.settings);
  search->setDownloads(&env.downloads);
  search->setProfiles(&env.profiles);
  search->setLibrary(&env.library);
  return search;
}

// Reads the rows as shown, after filtering and in list order. The same model class serves the
// library list and the two remote lists, so holdsLocalSongs() decides whether a row is read
// through localAt() or songAt().
QStringList titlesOf(SearchRowsModel *rows) {
  QStringList titles;
  for (int row = 0; row < rows->count(); ++row)
    titles.append(rows->holdsLocalSongs() ? rows->localAt(row).title() : rows->songAt(row).title());
  return titles;
}

// How many requests for `path` the server saw since its last reset.
int requestsFor(CompanionServer &server, const std::string &path) {
  // The path is compared without its query string: a request whose target is
  // "/api/yt/search?q=gece" is counted under "/api/yt/search".
  int count = 0;
  for (const json::value &request : server.requests())
    if (request.as_object().at("path").as_string() == path) ++count;
  return count;
}

// Finds a song's server id by its exact title, and gives an empty string when no title matches. It
// asks over "/api/songs" itself, so a test that counts requests to that path has to reset the
// server after calling it.
QString idOf(const QString &title, CompanionServer &server) {
  const CompanionServer::Answer answer = server.fetch(QStringLiteral("/api/songs"));
  const json::value list = json::parse(answer.body.toStdString());
  for (const json::value &song : list.as_object().at("songs").as_array())
    if (song.as_object().at("title").as_string() == title.toStdString())
      return QString::fromStdString(std::string(song.as_object().at("id").as_string()));
  return {};
}

}  // namespace

// Tests the search controller by driving its modes, text and loads, then reading its models and
// the store behind them. One server runs for the whole class and is reset before each test, while
// a test makes its own ScreenEnv and controller, so settings and songs don't carry over. Work is
// either awaited as a task or, when a call only starts it, polled for with the QTRY macros. Races
// are forced by delaying an answer on the server or by holding the worker with a gate, and then
// switching profile or starting a newer load before the first one ends.
class SearchScreenTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Declared after m_dir and so destroyed before it: the temporary folder with the served songs
  // and the catalogue outlasts the server.
  CompanionServer m_server;
  QString m_catalog;
  // The .invalid domain is reserved and resolves to no host. The address serves as a stream that
  // doesn't lie on the configured server.
  const QString m_otherHost = QStringLiteral("https://media.example.invalid/");

  // A server answering songs from a folder of three small files (each begins like an MP3 file,
  // as a download keeps only audio) and an online catalogue.
  void startServer() {
    const QString songs = m_dir.filePath(QStringLiteral("served"));
    // The file name without its extension is the title the tests look up later. Each file is 4096
    // bytes: the three of "ID3" and 4093 of filler.
    for (const QString name : {"Işık Yolu", "Northern Lights", "Ümit"})
      QVERIFY(TestSupport::writeFile(songs + u'/' + name + QStringLiteral(".mp3"), "ID3" + QByteArray(4093, 'x')));
    m_catalog = m_dir.filePath(QStringLiteral("catalog.json"));
    const std::string other = m_otherHost.toStdString();
    // The entries are chosen for the searches below: "gece" finds the first two and "sabah" the
    // third. "yt-1" and "yt-3" stream from the other host, while "yt-2" has a path on the server
    // itself, which makes it the case where a like stores no metadata.
    const json::object catalog{
        {"songs", json::array{
                      json::object{{"id", "yt-1"}, {"title", "Gece Mavisi"}, {"artist", "Deniz"},
                                   {"streamUrl", other + "yt-1"}},
                      json::object{{"id", "yt-2"}, {"title", "Gece Yarısı"}, {"artist", "Deniz"},
                                   {"streamUrl", "/api/stream/yt-2"}},
                      json::object{{"id", "yt-3"}, {"title", "Sabah"}, {"artist", "Ay"}, {"streamUrl", other + "yt-3"}},
                  }}};
    QVERIFY(TestSupport::writeFile(m_catalog, QByteArray::fromStdString(json::serialize(catalog))));
    CompanionServer::Options options;
    options.songsDir = songs;
    options.catalogFile = m_catalog;
    QVERIFY(m_server.start(options));
  }

  // Waits until the address is stored, so that a load started on the next line already goes to the
  // test server.
  void useServer(ScreenEnv &env) { await(env.settings.setServerAddress(m_server.address())); }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // A QVERIFY that fails inside startServer() leaves that function alone, not this one, so a
    // step added after this call would still run. The failure is recorded all the same, and Qt
    // Test then skips the test functions.
    startServer();
  }
  // Qt Test calls this before each test function and before each row of a data-driven one, so the
  // counts of requestsFor() start from zero there.
  void init() { QVERIFY(m_server.reset()); }

  // ---- matching -----------------------------------------------------------------------------

  void matching_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("capital query, small title") << "über alles" << "" << "" << "ÜBER" << true;
    QTest::newRow("small query, capital title") << "ÜBER ALLES" << "" << "" << "über" << true;
    // Unicode's full lower case of İ is two characters, an i and a combining dot above, and a
    // title lowered that way would not contain "istanbul". The row needs İ folded to a bare i.
    QTest::newRow("dotted capital I in the title") << "İstanbul" << "" << "" << "istanbul" << true;
    QTest::newRow("dotted capital I in the query") << "istanbul" << "" << "" << "İSTANBUL" << true;
    QTest::newRow("plain capital I against dotted") << "İstanbul" << "" << "" << "ISTANBUL" << true;
    QTest::newRow("dotless small ı against capital I") << "IŞIK" << "" << "" << "ışık" << true;
    QTest::newRow("capital I against dotless title") << "Işık" << "" << "" << "IŞIK" << true;
    QTest::newRow("Turkish letters") << "ÇĞÖŞ" << "" << "" << "çğöş" << true;
    QTest::newRow("artist") << "Song" << "Sezen Aksu" << "" << "aksu" << true;
    QTest::newRow("album") << "Song" << "" << "Gülümse" << "GÜLÜMSE" << true;
    // Joined with nothing in between, the fields would read "abcdef", which contains "cd". The key
    // has to keep title, artist and album apart.
    QTest::newRow("not across two fields") << "abc" << "def" << "" << "cd" << false;
    QTest::newRow("no match") << "Song" << "Artist" << "Album" << "xyz" << false;
    // U+10400 and its small form U+10428 take two UTF-16 units each, a surrogate pair. Folding
    // that looks at one unit at a time would leave the capital as it is and miss the match.
    QTest::newRow("capital outside the basic plane") << "\U00010400 theme" << "" << "" << "\U00010428" << true;
  }
  void matching() {
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    const QString key = SearchScreenController::searchKey(title, artist, album);
    // searchKey() takes the raw fields and folds them, while keyMatches() expects a query that is
    // folded already. A raw "ÜBER" would not be found in the key "über alles".
    QCOMPARE(SearchScreenController::keyMatches(key, SearchScreenController::foldCase(query)), matches);
    // Held between other songs' keys in one text, it answers the same.
    SearchKeys keys;
    // The tested key sits at index 1 with a neighbour on either side, so a wrong start or end
    // offset in the joined text shows up. This lookup takes the folded query as UTF-8, unlike
    // keyMatches(), which takes a QString.
    keys.append(SearchScreenController::searchKey(QStringLiteral("Über"), QStringLiteral("İstanbul"), QString()));
    keys.append(key);
    // An empty key must match none of the queries in the table, which all have text. If the lookup
    // for index 2 reached back into entry 1, the rows that expect a match would fail the last
    // check.
    keys.append(QString());
    QCOMPARE(keys.size(), 3);
    QCOMPARE(keys.matches(1, SearchScreenController::foldCase(query).toUtf8()), matches);
    QVERIFY(!keys.matches(2, SearchScreenController::foldCase(query).toUtf8()));
  }

  void foldingKeepsTheLengthAndIgnoresTheLocale() {
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QCOMPARE(SearchScreenController::foldCase(u"IİıiÜ"), QStringLiteral("iiiiü"));
    // The default locale is shared by the whole process, so the Turkish one must not stay set for
    // the tests that follow. The same input is folded again under C to show that the result
    // doesn't depend on it.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(SearchScreenController::foldCase(u"IİıiÜ"), QStringLiteral("iiiiü"));
  }

  void isOnServer_data() {
    QTest::addColumn<QString>("streamUrl");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("onServer");
    QTest::newRow("the server's stream") << "http://h:3000/api/stream/1" << "http://h:3000" << true;
    QTest::newRow("address with slash and spaces") << "http://h:3000/api/stream/1" << " http://h:3000/ " << true;
    QTest::newRow("another host") << "https://cdn.example/x" << "http://h:3000" << false;
    QTest::newRow("a longer port") << "http://h:30001/api/stream/1" << "http://h:3000" << false;
    // Every string starts with the empty string, so an unset address needs its own answer, or all
    // streams would count as being on the server.
    QTest::newRow("no server address") << "http://h:3000/api/stream/1" << "" << false;
  }
  void isOnServer() {
    QFETCH(QString, streamUrl);
    QFETCH(QString, address);
    QFETCH(bool, onServer);
    QCOMPARE(SearchScreenController::isOnServer(streamUrl, address), onServer);
  }

  // ---- the rows model -------------------------------------------------------------------------

  // A new set of shown rows is applied as removals and insertions that leave exactly the new
  // rows, or, when the change has too many runs, by rewriting the shown rows in place and
  // inserting or removing only the difference at the end: never a reset, which would make
  // the list build every row's view anew.
  void rowChanges_data() {
    // "from" and "to" hold indexes into the 200 songs of the test, in ascending order, and stand
    // for the rows shown before and after. "inPlace" marks the changes expected to be made by
    // rewriting rows.
    QTest::addColumn<QList<int>>("from");
    QTest::addColumn<QList<int>>("to");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("narrowing") << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{1, 4} << false;
    QTest::newRow("widening") << QList<int>{2} << QList<int>{0, 1, 2, 3, 9} << false;
    // Rows are taken out and put in on one change: 0 and 4 go, 1, 3 and 7 come, and 2 and 6 stay.
    QTest::newRow("mixed") << QList<int>{0, 2, 4, 6} << QList<int>{1, 2, 3, 6, 7} << false;
    QTest::newRow("to nothing") << QList<int>{0, 5} << QList<int>{} << false;
    QTest::newRow("unchanged") << QList<int>{0, 5} << QList<int>{0, 5} << false;
    // Evens and odds share no index and alternate in order, so going from one to the other means
    // dropping 0, adding 1, dropping 2 and so on through 200 songs. That is the worst case for a
    // change made of separate runs.
    QList<int> evens, odds;
    for (int i = 0; i < 200; ++i) (i % 2 ? odds : evens).append(i);
    QTest::newRow("many runs") << evens << odds << true;
    // The first 60 evens, 0 to 118, set against the 100 odds give lists of different length, so
    // that rewriting in place is also tested with 40 rows to remove or insert at the end.
    QList<int> fewer = evens.mid(0, 60), more = odds;
    QTest::newRow("many runs, fewer rows") << odds << fewer << true;
    QTest::newRow("many runs, more rows") << fewer << more << true;
  }
  void rowChanges() {
    QFETCH(QList<int>, from);
    QFETCH(QList<int>, to);
    QFETCH(bool, inPlace);
    QList<Song> songs;
    // A song's id is its index as text, which lets the test compare idAt(row) with the number in
    // "to" directly.
    for (int i = 0; i < 200; ++i)
      songs.append(Song(QString::number(i), QStringLiteral("t%1").arg(i), {}, {}, 0, std::nullopt, {}, {}));
    SearchRowsModel model;
    // The tester listens to the model's signals and checks its answers as rows change. In QtTest
    // mode a broken rule, such as a row count that disagrees with the announced insertion, fails
    // the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSongs(songs);
    model.setRows(from);
    // The spies are made after the first setRows(), so that filling the model isn't counted and
    // what they hold comes from the change under test.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRows(to);
    QCOMPARE(model.rows(), to);
    for (int row = 0; row < to.size(); ++row) QCOMPARE(model.idAt(row), QString::number(to.at(row)));
    QCOMPARE(resets.count(), 0);
    // Setting the rows that are already shown must send no signal at all, since even a dataChanged
    // would make views refresh for nothing.
    if (from == to) QCOMPARE(removed.count() + inserted.count() + changed.count(), 0);
    if (inPlace) {
      // Only the length difference comes and goes, at the end; the rows before it change.
      QCOMPARE(removed.count() + inserted.count(), from.size() == to.size() ? 0 : 1);
      QCOMPARE(changed.count(), 1);
      // Argument 1 of dataChanged is the bottom right index, so the range must end at the last row
      // both lists have. From 100 odds to 60 evens that is row 59, and the other 40 rows are
      // removed.
      QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), int(std::min(from.size(), to.size())) - 1);
    }
  }

  // ---- library mode ---------------------------------------------------------------------------

  void libraryListsFiltersAndShowsAllForSpaces() {
    ScreenEnv env;
    env.addFile(QStringLiteral("Ümit Yolu.mp3"));
    env.addFile(QStringLiteral("Northern Lights.mp3"));
    env.addFile(QStringLiteral("Gece.flac"));
    auto search = searchFor(env);
    // The library counts as loading from construction on, before load() has been called, so an
    // empty list at this point doesn't mean that nothing was found.
    QVERIFY(search->libraryLoading());
    await(search->load());
    QVERIFY(!search->libraryLoading());
    QCOMPARE(search->localSongsModel()->count(), 3);

    // The query folds to "ümit", the same letters as in the folded title, though the case differs
    // in each letter.
    search->setSearchText(QStringLiteral("üMİT"));
    QCOMPARE(titlesOf(search->localSongsModel()), QStringList{QStringLiteral("Ümit Yolu")});
    search->setSearchText(QStringLiteral("üMİT y"));  // narrows within the shown rows
    QCOMPARE(titlesOf(search->localSongsModel()), QStringList{QStringLiteral("Ümit Yolu")});
    // "Ümit Yolu", the one row shown before this, doesn't contain "li". Filtering the shown rows
    // again, as may be done when text is added at the end, would find nothing here.
    search->setSearchText(QStringLiteral("li"));  // widens again from the whole list
    QCOMPARE(titlesOf(search->localSongsModel()), QStringList{QStringLiteral("Northern Lights")});
    search->setSearchText(QStringLiteral("   "));
    QCOMPARE(search->localSongsModel()->count(), 3);
    search->setSearchText(QStringLiteral("nothing like it"));
    QCOMPARE(search->localSongsModel()->count(), 0);

    // A load keeps what is typed applied.
    search->setSearchText(QStringLiteral("gece"));
    await(search->load());
    QCOMPARE(titlesOf(search->localSongsModel()), QStringList{QStringLiteral("Gece")});

    // Text typed in another mode filters the library as soon as Library is chosen again.
    search->selectMode(SearchScreenController::YouTubeMusic);
    search->setSearchText(QStringLiteral("northern"));
    search->selectMode(SearchScreenController::Library);
    QCOMPARE(titlesOf(search->localSongsModel()), QStringList{QStringLiteral("Northern Lights")});
  }

  void likesInLibraryMode() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    auto search = searchFor(env);
    await(search->load());
    const QString id = search->localSongsModel()->idAt(0);
    QSignalSpy changed(search->localSongsModel(), &QAbstractItemModel::dataChanged);
    // A like has to arrive in three places: the controller's set of ids, the role of the row, and
    // the store. The single dataChanged shows that the row is updated rather than the list
    // rebuilt.
    await(search->toggleFavorite(id));
    QVERIFY(search->likedIds().contains(id));
    QVERIFY(search->localSongsModel()->data(search->localSongsModel()->index(0), SearchRowsModel::LikedRole).toBool());
    QCOMPARE(changed.count(), 1);
    QVERIFY(await(env.settings.getFavoriteIdsSet()).contains(id));
    await(search->toggleFavorite(id));
    QVERIFY(!search->likedIds().contains(id));
    QVERIFY(!await(env.settings.getFavoriteIdsSet()).contains(id));
    // A library song can be found by its id in the library itself, so liking it leaves no streamed
    // metadata behind.
    QVERIFY(await(env.settings.getStreamedMeta()).isEmpty());
  }

  // A library change reaches the list as the rows it changes, with what is typed applied: the
  // rows are those a screen loaded anew shows, and the rows that stay are neither removed nor
  // made anew (a row's open menu stays open).
  void libraryChangeShowsAsTheRowsItChanges() {
    ScreenEnv env;
    for (const char *name : {"Alpha One", "Beta Two", "Gamma One", "Delta One"})
      env.addFile(QString::fromLatin1(name) + QStringLiteral(".mp3"));
    auto search = searchFor(env);
    await(search->load());
    // Three of the four names contain "one". "Beta Two" stays hidden, so the changes below run
    // against a filtered list whose rows don't line up with the whole library.
    search->setSearchText(QStringLiteral("one"));
    QCOMPARE(search->localSongsModel()->count(), 3);
    SearchRowsModel *rows = search->localSongsModel();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    // Gives the titles that a second controller shows after loading from scratch with the same
    // text. It is the reference for the updated list, so the test doesn't have to fix the sort
    // order itself.
    const auto shownAnew = [&] {
      auto fresh = searchFor(env);
      await(fresh->load());
      fresh->setSearchText(QStringLiteral("one"));
      return titlesOf(fresh->localSongsModel());
    };

    const QString added = env.addFile(QStringLiteral("Epsilon One.mp3"));
    // The file is on disk before the entry that names its path is stored, so the library change is
    // announced for a song that exists.
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("local_added"), QStringLiteral("Epsilon One"),
                                              QStringLiteral("Device"), QString(), added)));
    // The right count alone could be seen while work is still going on. Waiting for busy() to end
    // as well means that a late removal or second insertion would be in the spies' counts.
    QTRY_VERIFY_WITH_TIMEOUT(rows->count() == 4 && !search->busy(), 20000);
    QCOMPARE(titlesOf(rows), shownAnew());
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count() + resets.count(), 0);

    const QString gone = rows->idAt(1);
    // The insertion above was counted, so this spy has to start again. The other two are known to
    // be at zero from the check before.
    inserted.clear();
    await(env.downloads.deleteLocalSong(gone));
    QTRY_VERIFY_WITH_TIMEOUT(rows->count() == 3 && !search->busy(), 20000);
    QCOMPARE(titlesOf(rows), shownAnew());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count() + resets.count(), 0);
  }

  // A profile change reaches the library list in any mode: back in Library mode it shows the
  // new profile's songs.
  void profileChangeReachesTheLibraryListInAnyMode() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    useServer(env);
    auto search = searchFor(env);
    search->start();
    QTRY_VERIFY_WITH_TIMEOUT(!search->libraryLoading() && !search->busy(), 20000);
    QCOMPARE(search->localSongsModel()->count(), 1);

    search->selectMode(SearchScreenController::Server);
    QTRY_VERIFY_WITH_TIMEOUT(!search->serverLoading(), 20000);
    // Both profiles end up with one song from the same file, so the count can't tell them apart.
    // The entry's id can, and a changed id at row 0 is what the test waits for.
    const QString before = search->localSongsModel()->idAt(0);
    env.switchProfile(QStringLiteral("Other"));
    // The new profile's walk of the songs folder finds the file too (an entry of its own).
    QTRY_VERIFY_WITH_TIMEOUT(search->localSongsModel()->idAt(0) != before && !search->busy(), 20000);
    search->selectMode(SearchScreenController::Library);
    QCOMPARE(search->localSongsModel()->count(), 1);
    // value(0) gives a default entry when the list is empty, where at(0) would assert. An empty
    // store then ends as a failed comparison, not as a crash.
    QCOMPARE(search->localSongsModel()->idAt(0), await(env.settings.getLocalSongs()).value(0).id());
  }

  void libraryLoadOvertakenShowsTheNewProfileAndAScreenGoneNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    {
      auto search = searchFor(env);
      // The gate has to exist before load() starts, so that the load is still held on the worker
      // when the profile changes. Released earlier, it could finish first and the test would no
      // longer cover an overtaken load.
      TestSupport::WorkerGate gate;
      QCoro::Task<> overtaken = search->load();
      env.switchProfile(QStringLiteral("Other"));
      gate.release();
      await(std::move(overtaken));
      // What shows in the end is the new profile's library (its walk finds the file too).
      QTRY_VERIFY_WITH_TIMEOUT(!search->libraryLoading() && !search->busy(), 20000);
      QCOMPARE(search->localSongsModel()->count(), 1);
      QCOMPARE(search->localSongsModel()->idAt(0), await(env.settings.getLocalSongs()).value(0).id());
    }
    auto search = searchFor(env);
    TestSupport::WorkerGate gate;
    QCoro::Task<> running = search->load();
    // The controller is destroyed while its load is held on the worker. Once the gate opens, the
    // task has to run to its end without using the controller, and awaiting it gives it the chance
    // to do so inside the test.
    search.reset();
    gate.release();
    await(std::move(running));
  }

  // ---- server mode ----------------------------------------------------------------------------

  void serverModeLoadsOnEveryEntryAndFilters() {
    ScreenEnv env;
    useServer(env);
    const QString lights = idOf(QStringLiteral("Northern Lights"), m_server);
    await(env.settings.addDownloadedSong(lights));
    // Takes the request made by idOf() out of the record, as the last check counts the requests to
    // "/api/songs".
    QVERIFY(m_server.reset());
    auto search = searchFor(env);
    await(search->load());

    // Text typed before entering filters the list once it has loaded.
    search->setSearchText(QStringLiteral("ışık"));
    // "ışık" folds to "işik", as does the start of "Işık Yolu", so one row of three is left once
    // the list arrives.
    search->selectMode(SearchScreenController::Server);
    QVERIFY(search->serverLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!search->serverLoading(), 20000);
    QVERIFY(!search->serverError());
    QCOMPARE(titlesOf(search->serverSongsModel()), QStringList{QStringLiteral("Işık Yolu")});
    search->setSearchText(QString());
    QCOMPARE(search->serverSongsModel()->count(), 3);
    QVERIFY(search->downloadedIds().contains(lights));
    // The row is looked up by title, so the test doesn't depend on the order in which the server
    // lists its songs.
    const int row = int(titlesOf(search->serverSongsModel()).indexOf(QStringLiteral("Northern Lights")));
    QVERIFY(search->serverSongsModel()->data(search->serverSongsModel()->index(row), SearchRowsModel::DownloadedRole)
                .toBool());
    search->setSearchText(QStringLiteral("IŞIK"));
    QCOMPARE(titlesOf(search->serverSongsModel()), QStringList{QStringLiteral("Işık Yolu")});
    search->setSearchText(QStringLiteral(" "));
    QCOMPARE(search->serverSongsModel()->count(), 3);

    search->selectMode(SearchScreenController::Server);  // the selected mode: nothing happens
    search->selectMode(SearchScreenController::Library);
    search->selectMode(SearchScreenController::Server);
    QTRY_VERIFY_WITH_TIMEOUT(!search->serverLoading(), 20000);
    // One request for the first entry and one for the return from Library. Choosing Server while
    // it was already selected added none, and neither did the filtering.
    QCOMPARE(requestsFor(m_server, "/api/songs"), 2);
  }

  void serverFailureShowsTheErrorUntilTheNextLoad() {
    ScreenEnv env;
    // A loopback port with no listener refuses the connection, so the failure comes without a
    // network and without waiting for a timeout.
    await(env.settings.setServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort())));
    auto search = searchFor(env);
    search->selectMode(SearchScreenController::Server);
    QTRY_VERIFY_WITH_TIMEOUT(!search->serverLoading(), 20000);
    QVERIFY(search->serverError());

    useServer(env);
    // The 300 ms delay keeps the second load running long enough to see the state in between, with
    // loading on and the old error already gone.
    QVERIFY(m_server.setFault(json::object{{"path", "/api/songs"}, {"delayMs", 300}}));
    search->refreshServer();
    QTRY_VERIFY_WITH_TIMEOUT(search->serverLoading(), 5000);
    QVERIFY(!search->serverError());
    QTRY_VERIFY_WITH_TIMEOUT(!search->serverLoading(), 20000);
    QVERIFY(!search->serverError());
    QCOMPARE(search->serverSongsModel()->count(), 3);
  }

  // A server answer that arrives after a profile change is dropped, and its progress
  // indicator ends with it; the list keeps what it showed.
  void serverAnswerForAnotherProfileEndsTheLoading() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    QVERIFY(m_server.setFault(json::object{{"path", "/api/songs"}, {"delayMs", 800}}));
    QCoro::Task<> loading = search->loadServer();
    // The profile may change only once the load is under way. Switched before that, the load would
    // belong to the new profile and its answer would be kept.
    QTRY_VERIFY_WITH_TIMEOUT(search->serverLoading(), 5000);
    env.switchProfile(QStringLiteral("Other"));
    await(std::move(loading));
    QVERIFY(!search->serverLoading());
    QVERIFY(!search->serverError());
    QCOMPARE(search->serverSongsModel()->count(), 0);
  }

  void anOlderServerLoadNeverReplacesANewerOne() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    QVERIFY(m_server.setFault(json::object{{"path", "/api/songs"}, {"status", 500}, {"delayMs", 800}}));
    QCoro::Task<> older = search->loadServer();
    // Waits until the server has the first request, so that request gets the delayed 500. Clearing
    // the faults sooner could let it succeed, and there would be no late failure to ignore.
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(m_server, "/api/songs"), 1, 5000);
    QVERIFY(m_server.setFaults(json::array{}));
    await(search->loadServer());
    QCOMPARE(search->serverSongsModel()->count(), 3);
    await(std::move(older));  // its failure arrives last and changes nothing
    QVERIFY(!search->serverError());
    QCOMPARE(search->serverSongsModel()->count(), 3);
  }

  // ---- downloads ------------------------------------------------------------------------------

  void downloadTwiceStartsOneAndTicksTheRow() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    search->selectMode(SearchScreenController::Server);
    QTRY_VERIFY_WITH_TIMEOUT(!search->serverLoading() && search->serverSongsModel()->count() == 3, 20000);
    const int row = int(titlesOf(search->serverSongsModel()).indexOf(QStringLiteral("Ümit")));
    const Song song = search->serverSongsModel()->songAt(row);
    QStringList messages;
    connect(search.get(), &ScreenController::message, this, [&](const QString &text) { messages.append(text); });
    QVERIFY(m_server.reset());
    // The fault is set on this song's own download path. Its 600 ms keep the first download
    // running while the second press is made.
    QVERIFY(m_server.setFault(json::object{{"path", "/api/download/" + song.id().toStdString()}, {"delayMs", 600}}));

    search->downloadRow(SearchScreenController::Server, row);
    QVERIFY(search->downloadingIds().contains(song.id()));
    QVERIFY(search->serverSongsModel()
                ->data(search->serverSongsModel()->index(row), SearchRowsModel::DownloadingRole)
                .toBool());
    search->downloadRow(SearchScreenController::Server, row);  // pressed again while it runs
    QTRY_VERIFY_WITH_TIMEOUT(!search->downloadingIds().contains(song.id()), 20000);
    QCOMPARE(requestsFor(m_server, "/api/download/" + song.id().toStdString()), 1);
    QVERIFY(search->downloadedIds().contains(song.id()));
    QVERIFY(search->serverSongsModel()
                ->data(search->serverSongsModel()->index(row), SearchRowsModel::DownloadedRole)
                .toBool());
    QCOMPARE(messages, QStringList{QStringLiteral("\"Ümit\" downloaded.")});
    // The file is in the songs folder and the library knows it under its server id.
    const QList<LocalSong> library = await(env.settings.getLocalSongs());
    QCOMPARE(library.size(), 1);
    // A downloaded song enters the library as "server_" followed by its server id, while
    // downloadedIds() and the rows use the id without the prefix.
    QCOMPARE(library.first().id(), QStringLiteral("server_") + song.id());
    QVERIFY(QFile::exists(library.first().path()));
  }

  void failedDownloadTellsAndReturnsTheButton() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    QStringList messages;
    connect(search.get(), &ScreenController::message, this, [&](const QString &text) { messages.append(text); });
    // The server has no song with this id, so the download address is well formed and reachable
    // but the request fails.
    const Song missing(QStringLiteral("gone"), QStringLiteral("Gone"), {}, {}, 0, std::nullopt,
                       m_server.address() + QStringLiteral("/api/stream/gone"),
                       m_server.address() + QStringLiteral("/api/download/gone"));
    await(search->downloadSong(missing));
    QCOMPARE(messages, QStringList{QStringLiteral("Download failed.")});
    // Both sets must be empty: a leftover in the first would keep the row showing a running
    // download, and one in the second would tick a song that has no file.
    QVERIFY(search->downloadingIds().isEmpty());
    QVERIFY(search->downloadedIds().isEmpty());
  }

  // ---- online search --------------------------------------------------------------------------

  void typingSearchesOnceAfterTheWait() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    search->selectMode(SearchScreenController::YouTubeMusic);
    QVERIFY(!search->searchPending());  // empty text: nothing to search
    // Each text starts the wait anew, so only "gece" is searched. The 100 ms pauses have to stay
    // shorter than kSearchDelayMs, because after the last one the search is still expected to be
    // pending with no request sent.
    for (const QString text : {"g", "ge", "gec", "gece"}) {
      search->setSearchText(text);
      QTest::qWait(100);
    }
    QVERIFY(search->searchPending());
    QCOMPARE(requestsFor(m_server, "/api/yt/search"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(search->ytResultsModel()->count() == 2 && !search->ytLoading(), 20000);
    const json::array requests = m_server.requests();
    QCOMPARE(requestsFor(m_server, "/api/yt/search"), 1);
    // The target holds the query string too, so it shows which text was sent, where the path would
    // only show that a search was made.
    QCOMPARE(requests.back().as_object().at("target").as_string(), "/api/yt/search?q=gece");

    // Emptying the field clears the results without a request.
    QVERIFY(m_server.reset());
    search->setSearchText(QString());
    QCOMPARE(search->ytResultsModel()->count(), 0);
    QVERIFY(!search->searchPending());
    // Waits 200 ms past the search delay, so that a timer left running from before would have sent
    // its request by the time of the check.
    QTest::qWait(SearchScreenController::kSearchDelayMs + 200);
    QCOMPARE(requestsFor(m_server, "/api/yt/search"), 0);

    // Text typed in another mode is searched on entering the mode, after the wait.
    search->selectMode(SearchScreenController::Library);
    search->setSearchText(QStringLiteral("  sabah "));
    search->selectMode(SearchScreenController::YouTubeMusic);
    QVERIFY(search->searchPending());
    QTRY_COMPARE_WITH_TIMEOUT(titlesOf(search->ytResultsModel()), QStringList{QStringLiteral("Sabah")}, 20000);
    // The text was typed as "  sabah " and goes out trimmed.
    QCOMPARE(m_server.requests().back().as_object().at("target").as_string(), "/api/yt/search?q=sabah");
  }

  // The answer of an older search never replaces the results of a newer one.
  void newestSearchWins() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    QVERIFY(m_server.setFault(json::object{{"path", "/api/yt/search"}, {"delayMs", 800}}));
    QCoro::Task<> older = search->loadYt(QStringLiteral("gece"));
    // The older search must have reached the server while the delay is set. After that the faults
    // can be cleared, and the newer search is answered at once while the older one is still
    // waiting.
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(m_server, "/api/yt/search"), 1, 5000);
    QVERIFY(m_server.setFaults(json::array{}));
    await(search->loadYt(QStringLiteral("sabah")));
    QCOMPARE(titlesOf(search->ytResultsModel()), QStringList{QStringLiteral("Sabah")});
    await(std::move(older));
    QCOMPARE(titlesOf(search->ytResultsModel()), QStringList{QStringLiteral("Sabah")});
    QVERIFY(!search->ytLoading());

    // Emptying the field passes a search still on its way too.
    QVERIFY(m_server.setFault(json::object{{"path", "/api/yt/search"}, {"delayMs", 500}}));
    search->selectMode(SearchScreenController::YouTubeMusic);
    QCoro::Task<> cleared = search->loadYt(QStringLiteral("gece"));
    // loadYt() was given its text directly, so the field is still empty. It is filled first so
    // that emptying it is a real change of text.
    search->setSearchText(QStringLiteral("x"));
    search->setSearchText(QString());
    await(std::move(cleared));
    QCOMPARE(search->ytResultsModel()->count(), 0);
    QVERIFY(!search->ytLoading());
  }

  void failedSearchShowsTheErrorAndRefreshRepeatsIt() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    search->selectMode(SearchScreenController::YouTubeMusic);
    QVERIFY(m_server.setFault(json::object{{"path", "/api/yt/search"}, {"status", 503}}));
    search->setSearchText(QStringLiteral("gece"));
    QTRY_VERIFY_WITH_TIMEOUT(search->ytError(), 20000);
    QVERIFY(!search->ytLoading());
    QVERIFY(m_server.setFaults(json::array{}));
    // A refresh goes through the same wait as typing, so it leaves a search pending and sends
    // nothing yet.
    search->refreshYt();
    QVERIFY(search->searchPending());
    QVERIFY(search->ytError());  // until the search runs
    QTRY_VERIFY_WITH_TIMEOUT(search->ytResultsModel()->count() == 2 && !search->ytError(), 20000);
  }

  void searchAnswerForAnotherProfileEndsTheLoading() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    QVERIFY(m_server.setFault(json::object{{"path", "/api/yt/search"}, {"delayMs", 800}}));
    QCoro::Task<> searching = search->loadYt(QStringLiteral("gece"));
    QTRY_VERIFY_WITH_TIMEOUT(search->ytLoading(), 5000);
    env.switchProfile(QStringLiteral("Other"));
    await(std::move(searching));
    QVERIFY(!search->ytLoading());
    QVERIFY(!search->ytError());
    QCOMPARE(search->ytResultsModel()->count(), 0);
  }

  // ---- likes and playlist entries of remote songs ---------------------------------------------

  void likingARemoteResultStoresItsMetadataFirst() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    await(search->loadYt(QStringLiteral("gece")));
    const QStringList titles = titlesOf(search->ytResultsModel());
    const int remote = int(titles.indexOf(QStringLiteral("Gece Mavisi")));
    const int onServer = int(titles.indexOf(QStringLiteral("Gece Yarısı")));
    const Song remoteSong = search->ytResultsModel()->songAt(remote);

    // likeRow() only starts the work, so the test polls for the id. Once the like is visible the
    // metadata is read without another wait, which holds only if it was stored before the like.
    search->likeRow(SearchScreenController::YouTubeMusic, remote);
    QTRY_VERIFY_WITH_TIMEOUT(search->likedIds().contains(QStringLiteral("yt-1")), 10000);
    const QHash<QString, Song> meta = await(env.settings.getStreamedMeta());
    QCOMPARE(meta.size(), 1);
    QCOMPARE(meta.value(QStringLiteral("yt-1")).streamUrl(), remoteSong.streamUrl());
    // Home's liked songs can show and play it from its id alone.
    const QList<Song> favorites = await(env.settings.getFavoriteSongs());
    QCOMPARE(favorites.size(), 1);
    QCOMPARE(favorites.first().title(), QStringLiteral("Gece Mavisi"));

    // Unliking stores nothing; a song on the configured server stores nothing either.
    await(env.settings.removeStreamedMeta(QStringLiteral("yt-1")));
    // The metadata was removed by hand and the song is passed along again, so an unlike that
    // stored it would show in the isEmpty() check at the end.
    await(search->toggleFavorite(QStringLiteral("yt-1"), remoteSong));
    QVERIFY(!search->likedIds().contains(QStringLiteral("yt-1")));
    search->likeRow(SearchScreenController::YouTubeMusic, onServer);
    QTRY_VERIFY_WITH_TIMEOUT(search->likedIds().contains(QStringLiteral("yt-2")), 10000);
    QVERIFY(await(env.settings.getStreamedMeta()).isEmpty());
  }

  void addingARemoteResultToAPlaylistStoresItsMetadataThenOpensTheSheet() {
    ScreenEnv env;
    useServer(env);
    auto search = searchFor(env);
    await(search->loadYt(QStringLiteral("sabah")));
    QSignalSpy sheet(search.get(), &SearchScreenController::playlistSheetRequested);
    search->addRowToPlaylist(SearchScreenController::YouTubeMusic, 0);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.count(), 1, 10000);
    QCOMPARE(sheet.first().first().toString(), QStringLiteral("yt-3"));
    // Read right after the signal and without polling: the metadata has to be stored before the
    // sheet is asked for, so that the id put into a playlist can be resolved.
    QVERIFY(await(env.settings.getStreamedMeta()).contains(QStringLiteral("yt-3")));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code is included below,
// after the full definition it needs.
QTEST_MAIN(SearchScreenTest)
#include "search_screen_test.moc"
