/*
 * Checks how MusicGroups::build arranges a library into albums, artists and genres. Rows describe
 * songs briefly as Tagged values, which songsOf turns into LocalSong objects with made-up paths;
 * no file is read. The groups hold positions in the list of songs, so they can only be read
 * together with the list that was given to build. albumsOf and groupsOf write them out as lines of
 * text, and the test compares these, order included, with the lines of the row.
 */
#include "services/music_groups.h"

#include <QTest>

namespace {

// One tagged song of a row: values split at ";" (several artists or genres); "-" in `folder`
// for the row's own folder.
struct Tagged {
  // The rows fill these fields by position, so their order matters: after the genres come disc,
  // track, year and folder.
  QString title;
  QString artists;
  QString album;
  QString albumArtists = {};
  QString genres = {};
  int disc = 0;
  int track = 0;
  int year = 0;
  // Songs of a row that name no folder share this one. The folder matters to the grouping when an
  // album has several artists.
  QString folder = QStringLiteral("music");
};

LocalSong songOf(const Tagged &tagged, int index) {
  SongDetails details;
  details.title = tagged.title;
  // Splitting an empty text would give a list with one empty value, so no text is turned into no
  // values.
  const auto values = [](const QString &text) { return text.isEmpty() ? QStringList() : text.split(u';'); };
  SongDetails::setValues(values(tagged.artists), &details.artist, &details.artists);
  SongDetails::setValues(values(tagged.albumArtists), &details.albumArtist, &details.albumArtists);
  SongDetails::setValues(values(tagged.genres), &details.genre, &details.genres);
  details.album = tagged.album;
  details.disc = tagged.disc;
  details.track = tagged.track;
  details.year = tagged.year;
  details.lengthMs = 1000;
  // The position serves as both id and file name: song 1 of a row lies at /songs/music/1.mp3.
  const QString path = QStringLiteral("/songs/%1/%2.mp3").arg(tagged.folder).arg(index);
  // titlesOf reads shownDetails() without a check, so the songs made here must show their details.
  return LocalSong(QString::number(index), tagged.title, QString(), QString(), path).withDetails(details).showingDetails();
}

QList<LocalSong> songsOf(const QList<Tagged> &tagged) {
  QList<LocalSong> songs;
  for (qsizetype i = 0; i < tagged.size(); ++i) songs.append(songOf(tagged[i], int(i)));
  return songs;
}

QString titlesOf(const QList<LocalSong> &songs, const QList<int> &positions) {
  QStringList titles;
  // Titles are joined with spaces, so the rows use titles of one word.
  for (const int position : positions) titles.append(songs[position].shownDetails()->title);
  return titles.join(u' ');
}

// "album artist / title (year): song titles in order", "*" for various artists, "?" unknown.
QStringList albumsOf(const QList<LocalSong> &songs, const MusicGroups::Groups &groups) {
  QStringList shown;
  for (const MusicGroups::Album &album : groups.albums) {
    // Various artists is tested first, so a compilation shows * even if its artist is empty.
    const QString artist = album.variousArtists ? QStringLiteral("*") : album.artist.isEmpty() ? QStringLiteral("?") : album.artist;
    const QString title = album.title.isEmpty() ? QStringLiteral("?") : album.title;
    // Each single arg fills the lowest marker still open: the names take %1 and %2, then year,
    // disc count and songs follow.
    shown.append(QStringLiteral("%1 / %2 (%3, %4 discs): %5").arg(artist, title).arg(album.year).arg(album.discCount).arg(titlesOf(songs, album.songs)));
  }
  return shown;
}

// "name [album count]: song titles", "?" for the unknown artist.
QStringList groupsOf(const QList<LocalSong> &songs, const QList<MusicGroups::Group> &groups) {
  QStringList shown;
  for (const MusicGroups::Group &group : groups)
    shown.append(QStringLiteral("%1 [%2]: %3").arg(group.name.isEmpty() ? QStringLiteral("?") : group.name).arg(group.albums.size()).arg(titlesOf(songs, group.songs)));
  return shown;
}

}  // namespace

// QList<Tagged> is the type of a test column, so Qt has to know it. The macro specialises a Qt
// template and therefore stands outside the namespace.
Q_DECLARE_METATYPE(QList<Tagged>)

class MusicGroupsTest : public QObject {
  Q_OBJECT

 private slots:
  void grouping_data() {
    QTest::addColumn<QList<Tagged>>("songs");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("albums");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QStringList>("genres");

    // The album artist alone decides whose album it is. Song b still appears under its own artist
    // Guest as well as under Singer.
    QTest::newRow("album artist over track artists") << QList<Tagged>{
        {"b", "Guest", "Duets", "Singer", "", 0, 2},
        {"a", "Singer", "Duets", "Singer", "", 0, 1},
    } << true << QStringList{"Singer / Duets (0, 1 discs): a b"}
      << QStringList{"Guest [1]: b", "Singer [1]: a b"} << QStringList{};

    // The folder is the same for both songs, which makes the shared title one album of various
    // artists.
    QTest::newRow("one title, several artists, no album artist: a compilation") << QList<Tagged>{
        {"two", "Beta", "Hits", "", "", 0, 2},
        {"one", "Alpha", "Hits", "", "", 0, 1},
    } << true << QStringList{"* / Hits (0, 1 discs): one two"}
      << QStringList{"Alpha [1]: one", "Beta [1]: two"} << QStringList{};

    // The tags are like those of the row before; only the folders differ, and they keep the albums
    // apart.
    QTest::newRow("the same title by two artists in their own folders: two albums") << QList<Tagged>{
        {"x", "Beta", "Greatest", "", "", 0, 1, 0, "beta"},
        {"y", "Alpha", "Greatest", "", "", 0, 1, 0, "alpha"},
    } << true << QStringList{"Alpha / Greatest (0, 1 discs): y", "Beta / Greatest (0, 1 discs): x"}
      << QStringList{"Alpha [1]: y", "Beta [1]: x"} << QStringList{};

    // Tracks compare as numbers, so 10 follows 3. Track 0 means none and goes to the end of its
    // disc. One artist joins the two folders into one album.
    QTest::newRow("discs then tracks, untracked last, across folders") << QList<Tagged>{
        {"d2t1", "Band", "Double", "", "", 2, 1, 0, "cd2"},
        {"d1t2", "Band", "Double", "", "", 1, 2, 0, "cd1"},
        {"d1none", "Band", "Double", "", "", 1, 0, 0, "cd1"},
        {"d1t1", "Band", "Double", "", "", 1, 1, 0, "cd1"},
        {"d2t10", "Band", "Double", "", "", 2, 10, 0, "cd2"},
        {"d2t3", "Band", "Double", "", "", 2, 3, 0, "cd2"},
    } << true << QStringList{"Band / Double (0, 2 discs): d1t1 d1t2 d1none d2t1 d2t3 d2t10"}
      << QStringList{"Band [1]: d1t1 d1t2 d1none d2t1 d2t3 d2t10"} << QStringList{};

    // Songs without an album title form an album per artist, listed after the titled ones, so Band
    // has two. The unknown artist comes last.
    QTest::newRow("missing album and artist tags") << QList<Tagged>{
        {"lone", "", ""},
        {"loose", "Band", ""},
        {"kept", "Band", "Real", "", "", 0, 1, 2001},
    } << true << QStringList{"Band / Real (2001, 1 discs): kept", "Band / ? (0, 1 discs): loose", "? / ? (0, 1 discs): lone"}
      << QStringList{"Band [2]: kept loose", "? [1]: lone"} << QStringList{};

    // Song duo is listed under both artists and both genres but belongs to one album. Genres that
    // differ only in case are merged under the first spelling, Jazz.
    QTest::newRow("several artists and genres: under each") << QList<Tagged>{
        {"duo", "Alpha;Beta", "Joint", "", "Rock;Jazz", 0, 1},
        {"solo", "Beta", "Own", "", "jazz", 0, 1},
    } << true << QStringList{"Alpha, Beta / Joint (0, 1 discs): duo", "Beta / Own (0, 1 discs): solo"}
      << QStringList{"Alpha [1]: duo", "Beta [2]: duo solo"}
      << QStringList{"Jazz [2]: duo solo", "Rock [1]: duo"};

    QTest::newRow("names equal but for case are one, the first spelling shown") << QList<Tagged>{
        {"one", "ABBA", "Gold", "", "", 0, 1},
        {"two", "Abba", "GOLD", "", "", 0, 2},
    } << true << QStringList{"ABBA / Gold (0, 1 discs): one two"} << QStringList{"ABBA [1]: one two"} << QStringList{};

    QTest::newRow("names equal but for accents are one") << QList<Tagged>{
        {"one", "Beyoncé", "Café", "", "", 0, 1},
        {"two", "Beyonce", "Cafe", "", "", 0, 2},
    } << true << QStringList{"Beyoncé / Café (0, 1 discs): one two"} << QStringList{"Beyoncé [1]: one two"} << QStringList{};

    // The Band is sorted as Band, before Cats. Within an artist the year goes before the title, so
    // Yonder of 1970 precedes Later of 2010.
    QTest::newRow("albums by album artist, year, title; English passes over The") << QList<Tagged>{
        {"z", "Zed", "Zeta", "", "", 0, 1, 1990},
        {"late", "The Band", "Later", "", "", 0, 1, 2010},
        {"early", "The Band", "Yonder", "", "", 0, 1, 1970},
        {"c", "Cats", "Meow", "", "", 0, 1, 2000},
    } << true << QStringList{"The Band / Yonder (1970, 1 discs): early", "The Band / Later (2010, 1 discs): late",
                             "Cats / Meow (2000, 1 discs): c", "Zed / Zeta (1990, 1 discs): z"}
      << QStringList{"The Band [2]: early late", "Cats [1]: c", "Zed [1]: z"} << QStringList{};

    // Run with `english` false. İ is the capital of i, so ilhan and İlhan are one artist, while ı
    // is a letter of its own.
    QTest::newRow("Turkish letters: ı before i, İ with i") << QList<Tagged>{
        {"i", "ilhan", "A1", "", "", 0, 1},
        {"ii", "İlhan", "A1", "", "", 0, 2},
        {"dotless", "ılgaz", "B", "", "", 0, 1},
    } << false << QStringList{"ılgaz / B (0, 1 discs): dotless", "ilhan / A1 (0, 1 discs): i ii"}
      << QStringList{"ılgaz [1]: dotless", "ilhan [1]: i ii"} << QStringList{};
  }

  void grouping() {
    QFETCH(QList<Tagged>, songs);
    QFETCH(bool, english);
    const QList<LocalSong> library = songsOf(songs);
    // The positions in the result refer to `library`, so the same list is passed to the helpers
    // below.
    const MusicGroups::Groups groups = MusicGroups::build(library, english);
    QFETCH(QStringList, albums);
    QFETCH(QStringList, artists);
    QFETCH(QStringList, genres);
    QCOMPARE(albumsOf(library, groups), albums);
    QCOMPARE(groupsOf(library, groups.artists), artists);
    QCOMPARE(groupsOf(library, groups.genres), genres);
    // Every song belongs to exactly one album, and knows it.
    for (qsizetype album = 0; album < groups.albums.size(); ++album)
      for (const int song : groups.albums[album].songs) QCOMPARE(groups.albumOfSong[song], int(album));
  }
};

QTEST_GUILESS_MAIN(MusicGroupsTest)
#include "music_groups_test.moc"
