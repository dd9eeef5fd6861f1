/*
 * Checks how songs, local songs, playlists, profiles and users are built from JSON and written
 * back, together with the text, parsing and date helpers they rest on. Input text goes through
 * parse and then a record's factory, and unusable input is expected to surface as DecodeError from
 * one of those two steps. Results are compared getter by getter, as whole records after a round
 * trip, or as serialized text, which also fixes the key order. The tests share nothing but a base
 * address and a small parsing helper, so they do not depend on the order they run in.
 */
#include "models/app_user.h"
#include "models/json_form.h"
#include "models/local_song.h"
#include "models/playlist.h"
#include "models/profile.h"
#include "models/song.h"
#include "foundation/errors.h"

#include <QTest>

using namespace JsonForm;
namespace json = boost::json;

namespace {
// Has no trailing slash, so expected addresses are this text plus a path that starts with one. It
// is only joined into strings here; no test in this class connects to it.
const QString kBase = QStringLiteral("http://127.0.0.1:3000");

// For literals that must hold a JSON object: any other JSON value makes as_object throw, which
// fails the calling test. The object is returned by value and so outlives the temporary it was
// parsed into.
json::object obj(const char *text) { return parse(QByteArray(text)).as_object(); }
}  // namespace

// Qt Test runs each private slot as a test and pairs x() with x_data(), running x() once per row.
// A new case for a paired test therefore needs only a new row whose values match the column types.
class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void textForms_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QByteArray(R"("ab")") << "ab";
    QTest::newRow("integer") << QByteArray("7") << "7";
    QTest::newRow("negative") << QByteArray("-12") << "-12";
    // A double with a whole value keeps its ".0", so 7.0 and 7 give different texts although they
    // are equal as numbers.
    QTest::newRow("whole double") << QByteArray("7.0") << "7.0";
    QTest::newRow("fraction") << QByteArray("1.5") << "1.5";
    QTest::newRow("true") << QByteArray("true") << "true";
    // Null gives the word, not an empty text. The same word turns up below in the addresses of a
    // song that has no id.
    QTest::newRow("null") << QByteArray("null") << "null";
  }
  void textForms() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(textForm(parse(value)), expected);
  }

  void strictParsing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not json") << QByteArray("{oops");
    // The quotes are balanced, but the bytes 0xff and 0xfe never occur in UTF-8, so the string
    // must be refused rather than repaired.
    QTest::newRow("invalid utf-8") << QByteArray("\"\xff\xfe\"");
    // "[]" alone is a complete value; the leftover "x" must still fail, so parsing has to account
    // for the whole input.
    QTest::newRow("trailing garbage") << QByteArray("[] x");
  }
  void strictParsing() {
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(DecodeError, parse(text));
  }

  // A numeric id is accepted and kept as text, 7 becoming "7". Absent fields do not fail: title
  // and artist have placeholder texts, album is empty, duration is 0 and the cover is an empty
  // optional. Both addresses are built from the base and the id.
  void songFromJsonNumericIdAndDefaults() {
    const Song song = Song::fromJson(obj(R"({"id": 7, "title": "T"})"), kBase);
    QCOMPARE(song.id(), QStringLiteral("7"));
    QCOMPARE(song.title(), QStringLiteral("T"));
    QCOMPARE(song.artist(), QStringLiteral("Bilinmeyen Sanatçı"));
    QCOMPARE(song.album(), QString());
    QCOMPARE(song.duration(), 0);
    QVERIFY(!song.coverUrl());
    QCOMPARE(song.streamUrl(), kBase + "/api/stream/7");
    QCOMPARE(song.downloadUrl(), kBase + "/api/download/7");
  }

  // An absent id reads as an empty text, yet the addresses end in "null". This differs from an id
  // that is present but empty, which gets no address at all in the rows of songAddresses.
  void songFromJsonWithoutIdBuildsNullAddresses() {
    const Song song = Song::fromJson(obj(R"({})"), kBase);
    QCOMPARE(song.id(), QString());
    QCOMPARE(song.title(), QStringLiteral("Bilinmeyen"));
    QCOMPARE(song.streamUrl(), kBase + "/api/stream/null");
    QCOMPARE(song.downloadUrl(), kBase + "/api/download/null");
  }

  void songAddresses_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("cover");  // "<none>" for no cover
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("download");
    QTest::newRow("relative") << QByteArray(R"({"id":"a","coverUrl":"/c.jpg","streamUrl":"/s/a","downloadUrl":"/d/a"})")
                              << kBase + "/c.jpg" << kBase + "/s/a" << kBase + "/d/a";
    QTest::newRow("absolute") << QByteArray("{\"id\":\"a\",\"coverUrl\":\"https://x/c\",\"streamUrl\":\"http://y/s\",\"downloadUrl\":\"https://z/d\"}")
                              << "https://x/c" << "http://y/s" << "https://z/d";
    // An empty cover text and a null cover both count as no cover. Unlike the stream and download
    // addresses, a cover has no standard address to fall back on.
    QTest::newRow("empty cover") << QByteArray(R"({"id":"a","coverUrl":""})") << "<none>"
                                 << kBase + "/api/stream/a" << kBase + "/api/download/a";
    QTest::newRow("null cover") << QByteArray(R"({"id":"a","coverUrl":null})") << "<none>"
                                << kBase + "/api/stream/a" << kBase + "/api/download/a";
    // Server ids are often file names: the id is escaped as one path segment of the address.
    QTest::newRow("id needing escapes") << QByteArray("{\"id\":\"Album/my song|#1?\u00e9.mp3\"}") << "<none>"
                                        << kBase + "/api/stream/Album%2Fmy%20song%7C%231%3F%C3%A9.mp3"
                                        << kBase + "/api/download/Album%2Fmy%20song%7C%231%3F%C3%A9.mp3";
    // An empty id names no song on the server: no standard address is made for it.
    QTest::newRow("empty id") << QByteArray(R"({"id":""})") << "<none>" << QString() << QString();
    // The id matters only for the standard addresses. Addresses that came with the song are still
    // completed from the base when the id is empty.
    QTest::newRow("empty id with its own addresses")
        << QByteArray(R"({"id":"","streamUrl":"/s/a","downloadUrl":"/d/a.mp3"})") << "<none>" << kBase + "/s/a"
        << kBase + "/d/a.mp3";
    QTest::newRow("prefix test is case-sensitive") << QByteArray("{\"id\":\"a\",\"streamUrl\":\"HTTP://y\"}") << "<none>"
                                                   << kBase + "HTTP://y" << kBase + "/api/download/a";
  }
  void songAddresses() {
    QFETCH(QByteArray, object);
    QFETCH(QString, cover);
    QFETCH(QString, stream);
    QFETCH(QString, download);
    const Song song = Song::fromJson(parse(object).as_object(), kBase);
    QCOMPARE(song.coverUrl().value_or(QStringLiteral("<none>")), cover);
    QCOMPARE(song.streamUrl(), stream);
    QCOMPARE(song.downloadUrl(), download);
  }

  // "Text or absent" and "integer or absent" reject every other type.
  void songWrongTypesFail_data() {
    QTest::addColumn<QByteArray>("object");
    // The numeric id is valid in these rows, so the exception can only come from the second field.
    QTest::newRow("numeric title") << QByteArray(R"({"id":1,"title":5})");
    QTest::newRow("list artist") << QByteArray(R"({"id":1,"artist":[]})");
    QTest::newRow("duration with fraction") << QByteArray(R"({"id":1,"duration":7.5})");
    // The number's written kind decides, not its value: 7.0 and 1e3 are whole, but both parse as
    // doubles and are refused where an integer is required.
    QTest::newRow("duration 7.0") << QByteArray(R"({"id":1,"duration":7.0})");
    QTest::newRow("duration 1e3") << QByteArray(R"({"id":1,"duration":1e3})");
    QTest::newRow("duration as text") << QByteArray(R"({"id":1,"duration":"7"})");
  }
  void songWrongTypesFail() {
    QFETCH(QByteArray, object);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Song::fromJson(parse(object).as_object(), kBase));
  }

  // Elements that are not objects are dropped without an error and the rest keep their order, so
  // five elements give the two songs 1 and 3.
  void songFromListSkipsNonObjects() {
    const QList<Song> songs = Song::fromList(parse(QByteArray(R"([{"id":1},2,{"id":3},null,"x"])")).as_array(), kBase);
    QCOMPARE(songs.size(), 2);
    QCOMPARE(songs[0].id(), QStringLiteral("1"));
    QCOMPARE(songs[1].id(), QStringLiteral("3"));
  }

  void songMetaRoundTrip() {
    const Song song(QStringLiteral("s1"), QStringLiteral("T"), QStringLiteral("A"), QString(), 1234, std::nullopt,
                    QStringLiteral("http://h/s"), QStringLiteral("http://h/d"));
    const json::object meta = song.toMeta();
    // The absent cover is written as an empty text, not left out or null. Reading turns that empty
    // text back into an absent cover, which is why the round trip below yields an equal song.
    QCOMPARE(JsonForm::serialize(meta),
             QStringLiteral("{\"id\":\"s1\",\"title\":\"T\",\"artist\":\"A\",\"album\":\"\",\"duration\":1234,\"coverUrl\":\"\",\"streamUrl\":\"http://h/s\",\"downloadUrl\":\"http://h/d\"}"));
    QCOMPARE(Song::fromMeta(meta), song);
    // No address is completed from stored metadata.
    const Song bare = Song::fromMeta(obj(R"({"id":"x","coverUrl":""})"));
    QVERIFY(!bare.coverUrl());
    QCOMPARE(bare.streamUrl(), QString());
    QCOMPARE(bare.downloadUrl(), QString());
  }

  // The song does hold stream and download addresses, completed by fromJson, but toJson writes
  // neither them nor the cover. Code that must keep the addresses needs toMeta.
  void songToJsonLeavesAddressesOut() {
    const Song song = Song::fromJson(obj(R"({"id":"a","title":"T","artist":"A","album":"B","duration":5})"), kBase);
    QCOMPARE(JsonForm::serialize(song.toJson()), QStringLiteral(R"({"id":"a","title":"T","artist":"A","album":"B","duration":5})"));
  }

  // The file path serves as both stream and download address, unchanged and without a base. A
  // local song carries no duration or cover, so these take the values for absent ones.
  void songFormOfLocalSong() {
    const LocalSong local(QStringLiteral("local_1"), QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"),
                          QStringLiteral("/m/a.mp3"));
    const Song song = Song::fromLocal(local);
    QCOMPARE(song.id(), local.id());
    QCOMPARE(song.duration(), 0);
    QVERIFY(!song.coverUrl());
    QCOMPARE(song.streamUrl(), local.path());
    QCOMPARE(song.downloadUrl(), local.path());
    QVERIFY(!song.isRemote());
  }

  void networkAddressTest_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("remote");
    QTest::newRow("http") << "http://h/a" << true;
    QTest::newRow("https") << "https://h/a" << true;
    QTest::newRow("path") << "/m/a.mp3" << false;
    QTest::newRow("empty") << "" << false;
    // The scheme name alone is not enough: without the two slashes the text is not a network
    // address.
    QTest::newRow("no slashes") << "http:x" << false;
  }
  void networkAddressTest() {
    QFETCH(QString, address);
    QFETCH(bool, remote);
    QCOMPARE(Song::isNetworkAddress(address), remote);
  }

  void localSongRoundTripAndDefaults() {
    const LocalSong song(QStringLiteral("local_1_0_abc"), QStringLiteral("Şarkı"), QStringLiteral("A"),
                         QString(), QStringLiteral("C:\\Music\\a.mp3"));
    QCOMPARE(LocalSong::fromJson(song.toJson()), song);
    QCOMPARE(JsonForm::serialize(song.toJson()),
             QStringLiteral(R"({"id":"local_1_0_abc","title":"Şarkı","artist":"A","album":"","path":"C:\\Music\\a.mp3"})"));
    const LocalSong bare = LocalSong::fromJson(obj(R"({"id":3})"));
    QCOMPARE(bare.id(), QStringLiteral("3"));
    QCOMPARE(bare.title(), QStringLiteral("Bilinmeyen"));
    QCOMPARE(bare.artist(), QStringLiteral("Bilinmeyen Sanatçı"));
    QCOMPARE(bare.path(), QString());
    // The id may be a number, as just shown, but a path must be text: 5 is refused rather than
    // turned into "5".
    QVERIFY_THROWS_EXCEPTION(DecodeError, LocalSong::fromJson(obj(R"({"id":"a","path":5})")));
  }

  // Entries of songIds that are not texts are dropped, so 3 does not become "3" as a song's own id
  // would. An unreadable date leaves createdAt empty and is written back as an empty text.
  void playlistSongIdsKeepTextsOnly() {
    const Playlist playlist =
        Playlist::fromJson(obj(R"({"id":"pl_1","name":"N","songIds":["a",3,null,"b"],"createdAt":"not a date"})"));
    QCOMPARE(playlist.songIds(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(!playlist.createdAt());
    QCOMPARE(JsonForm::serialize(playlist.toJson()), QStringLiteral(R"({"id":"pl_1","name":"N","songIds":["a","b"],"createdAt":""})"));
  }

  void playlistFailures_data() {
    QTest::addColumn<QByteArray>("object");
    // Playlists are stricter than songs here: a numeric id is refused instead of being converted
    // to text.
    QTest::newRow("numeric id") << QByteArray(R"({"id":5,"name":"N"})");
    QTest::newRow("songIds not a list") << QByteArray(R"({"id":"pl_1","songIds":"a"})");
    // Only a text that is no date is tolerated; a createdAt of another type fails.
    QTest::newRow("numeric createdAt") << QByteArray(R"({"id":"pl_1","createdAt":5})");
  }
  void playlistFailures() {
    QFETCH(QByteArray, object);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Playlist::fromJson(parse(object).as_object()));
  }

  void playlistRoundTrip() {
    // The 123 milliseconds at the end matter: a written form that stopped at whole seconds would
    // come back as a different instant and fail the last comparison.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1714563912123);
    const Playlist playlist(QStringLiteral("pl_1714563912123"), QStringLiteral("Yol"),
                            {QStringLiteral("server_1"), QStringLiteral("local_2")}, created);
    const Playlist back = Playlist::fromJson(playlist.toJson());
    QCOMPARE(back, playlist);
    QCOMPARE(back.createdAt()->toMSecsSinceEpoch(), created.toMSecsSinceEpoch());
  }

  void profileDefaultsAndRoundTrip() {
    // Taken one millisecond early, to leave a margin below the creation time that fromJson fills
    // in from the clock.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const Profile bare = Profile::fromJson(obj(R"({"id":"profile_1"})"));
    QCOMPARE(bare.name(), QStringLiteral("Profil"));
    QVERIFY(bare.createdAt() >= before && bare.createdAt() <= QDateTime::currentDateTime());
    // A date that cannot be read is replaced by the current time, as an absent one is. A playlist
    // in the same position has no date at all.
    const Profile unparsable = Profile::fromJson(obj(R"({"id":"p","createdAt":"yesterday"})"));
    QVERIFY(unparsable.createdAt() >= before);

    // With 1 millisecond in the fraction the zeros count: written as ".1" instead of ".001" it
    // would read back as 100 milliseconds.
    const Profile profile(QStringLiteral("default"), QStringLiteral("Varsayılan"),
                          QDateTime::fromMSecsSinceEpoch(1714563912001));
    QCOMPARE(Profile::fromJson(profile.toJson()), profile);
  }

  // The number 42 is held as text and written back as "42" in quotes, so a saved user no longer
  // shows that its id was once a number.
  void appUserTextForms() {
    const AppUser user = AppUser::fromJson(obj(R"({"id":42,"name":"Ada"})"));
    QCOMPARE(user.id(), QStringLiteral("42"));
    QCOMPARE(user.name(), QStringLiteral("Ada"));
    QCOMPARE(user.email(), QString());
    QCOMPARE(AppUser::fromJson(user.toJson()), user);
    QCOMPARE(JsonForm::serialize(user.toJson()), QStringLiteral(R"({"id":"42","name":"Ada","email":""})"));
  }

  // An account's user holds single values: numbers and true/false read as their text, null as
  // absent; a list or an object is no user's field.
  void appUserFromAnswer_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QStringList>("fields");  // id, name, email; empty when it must fail
    QTest::newRow("numeric id, null name") << QByteArray(R"({"id":7,"name":null,"email":"a@x"})")
                                           << QStringList{"7", "", "a@x"};
    QTest::newRow("list as e-mail") << QByteArray(R"({"id":"u1","name":"Ada","email":["a@x"]})") << QStringList();
    QTest::newRow("object as name") << QByteArray(R"({"id":"u1","name":{"first":"Ada"}})") << QStringList();
    QTest::newRow("list as id") << QByteArray(R"({"id":[1]})") << QStringList();
  }
  void appUserFromAnswer() {
    QFETCH(QByteArray, object);
    QFETCH(QStringList, fields);
    // Both outcomes are judged against the same column. If reading succeeds where failure was
    // expected, three fields are compared with an empty list and differ; if it throws where fields
    // were expected, the catch branch fails the row.
    try {
      const AppUser user = AppUser::fromJson(parse(object).as_object());
      QCOMPARE((QStringList{user.id(), user.name(), user.email()}), fields);
    } catch (const DecodeError &) {
      QVERIFY2(fields.isEmpty(), "a user of single values was refused");
    }
  }

  void dateTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");  // invalid = none
    const QDate d(2024, 5, 1);
    QTest::newRow("ms") << "2024-05-01T13:45:12.123" << QDateTime(d, QTime(13, 45, 12, 123));
    // Digits beyond the milliseconds are cut off: .123456 gives 123 milliseconds and still counts
    // as a readable date.
    QTest::newRow("micro") << "2024-05-01T13:45:12.123456" << QDateTime(d, QTime(13, 45, 12, 123));
    QTest::newRow("no fraction") << "2024-05-01T13:45:12" << QDateTime(d, QTime(13, 45, 12));
    QTest::newRow("space") << "2024-05-01 13:45" << QDateTime(d, QTime(13, 45));
    // A missing time means midnight at the start of that day, in local time like the other rows
    // without a zone.
    QTest::newRow("date only") << "2024-05-01" << QDateTime(d, QTime(0, 0));
    QTest::newRow("basic form") << "20240501T134512" << QDateTime(d, QTime(13, 45, 12));
    QTest::newRow("utc") << "2024-05-01T13:45:12Z"
                         << QDateTime(d, QTime(13, 45, 12), Qt::UTC).toLocalTime();
    // The offset is subtracted to reach UTC: 13:45:12 at +02:00 is 11:45:12 UTC, which is then
    // expressed in local time.
    QTest::newRow("offset") << "2024-05-01T13:45:12+02:00"
                            << QDateTime(d, QTime(11, 45, 12), Qt::UTC).toLocalTime();
    QTest::newRow("garbage") << "soon" << QDateTime();
    QTest::newRow("bad month") << "2024-13-01" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
  }
  void dateTimes() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = parseDateTime(text);
    // Returning here is needed: the rows without a date have no value to read in the comparison
    // below.
    if (!expected.isValid()) {
      QVERIFY(!parsed);
      return;
    }
    QVERIFY(parsed);
    // Compares instants only, so whether the result is marked as local time or UTC is not checked.
    QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
  }

  // The 7 milliseconds are padded to "007", and a local time is written without any zone suffix.
  void dateTimeWrittenForm() {
    const QDateTime local(QDate(2024, 5, 1), QTime(13, 45, 12, 7));
    QCOMPARE(formatDateTime(local), QStringLiteral("2024-05-01T13:45:12.007"));
  }
};

// Runs with a core application only, so nothing in this class may need a GUI. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
