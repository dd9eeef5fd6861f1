/*
 * Checks the parts of the server interface that need no server: tidying an address, building an
 * endpoint URL, encoding a search text, the default limits and decoding a song list. Most tests
 * feed a table of inputs to a static function and compare the result exactly. The encoder is also
 * compared with a second implementation written here, so that its result does not rest on the
 * chosen examples alone.
 */
#include "services/account_service.h"
#include "foundation/errors.h"
#include "services/server_api.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The query byte rules written out byte by byte, to check Qt's encoding against.
QByteArray encodeByRule(const QString &query) {
  QByteArray out;
  for (const char c : query.toUtf8()) {
    // A plain char may be signed, and bytes of non-ASCII text would then be negative. As an
    // unsigned value, 0xC4 is written as "C4" in the hexadecimal step below.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += char(byte);
    } else if (byte == ' ') {
      // A space becomes a plus as in form encoding, which is why a real plus has to go through the
      // percent branch and come out as "%2B".
      out += '+';
    } else {
      out += '%';
      // Padding matters for bytes below 16: a tab gives "9", then "09", and so "%09".
      out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
  }
  return out;
}

}  // namespace

class ServerApiTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanTrimsAndDropsOneSlash_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("base");
    QTest::newRow("plain") << "http://127.0.0.1:3000" << "http://127.0.0.1:3000";
    QTest::newRow("spaces and slash") << "  http://127.0.0.1:3000/ \t" << "http://127.0.0.1:3000";
    QTest::newRow("two slashes keep one") << "http://127.0.0.1:3000//" << "http://127.0.0.1:3000/";
    QTest::newRow("path kept") << "http://host/virel/" << "http://host/virel";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only a slash") << " / " << "";
  }
  void cleanTrimsAndDropsOneSlash() {
    QFETCH(QString, address);
    QFETCH(QString, base);
    QCOMPARE(ServerApi::clean(address), base);
  }

  // The endpoint path brings its own leading slash. One slash left over from "//" therefore gives
  // "//api/health", and the URL class must not fold the two into one.
  void endpointKeepsTheRemainingSlash_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");
    QTest::newRow("spaces and slash") << " http://127.0.0.1:3000/ " << "http://127.0.0.1:3000/api/health";
    QTest::newRow("two slashes") << "http://127.0.0.1:3000//" << "http://127.0.0.1:3000//api/health";
    QTest::newRow("with a path") << "http://h/virel/" << "http://h/virel/api/health";
  }
  void endpointKeepsTheRemainingSlash() {
    QFETCH(QString, address);
    QFETCH(QString, url);
    QCOMPARE(ServerApi::endpoint(address, "/api/health").toString(QUrl::FullyEncoded), url);
  }

  void encodeQuery_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("the example") << QStringLiteral("a b&c/ğ") << QByteArray("a+b%26c%2F%C4%9F");
    QTest::newRow("unreserved untouched") << QStringLiteral("AZaz09-._~") << QByteArray("AZaz09-._~");
    QTest::newRow("plus and percent") << QStringLiteral("1+1=2 100%") << QByteArray("1%2B1%3D2+100%25");
    QTest::newRow("case kept") << QStringLiteral("Tarkan ŞIMARIK") << QByteArray("Tarkan+%C5%9EIMARIK");
    QTest::newRow("query delimiters") << QStringLiteral("?#[]@!$'()*,;") << QByteArray("%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B");
    QTest::newRow("emoji, four bytes") << QStringLiteral("\U0001F3B5") << QByteArray("%F0%9F%8E%B5");
    // The search text is not trimmed: the leading blank and both inner blanks each become a plus.
    QTest::newRow("leading and inner spaces") << QStringLiteral(" a  b") << QByteArray("+a++b");
  }
  void encodeQuery() {
    QFETCH(QString, query);
    QFETCH(QByteArray, encoded);
    QCOMPARE(ServerApi::encodeQuery(query), encoded);
  }

  // Every character of ASCII, Latin-1 and a slice beyond, one at a time, against the rule.
  void encodeQueryFollowsTheByteRule() {
    // 1 to 0x7FF covers all characters that take one or two bytes in UTF-8, except the null
    // character. Longer forms are left to the emoji row above.
    for (char32_t code = 1; code < 0x800; ++code) {
      const QString text = QString::fromUcs4(&code, 1);
      QCOMPARE(ServerApi::encodeQuery(text), encodeByRule(text));
    }
  }

  // The program's limits; tests elsewhere shorten them, so they are pinned here.
  void defaultLimits() {
    const ServerApi api;
    QCOMPARE(api.limits().health, 5000ms);
    QCOMPARE(api.limits().songs, 10000ms);
    QCOMPARE(api.limits().search, 30000ms);
    // 40ll << 20 is 41,943,040 bytes, or 40 MiB.
    QCOMPARE(api.limits().maxBodyBytes, 40ll << 20);
    QCOMPARE(api.limits().maxSongs, 200000);
    QCOMPARE(AccountService::kRequestLimit, 8000ms);
  }

  void songListBody_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");  // -1: DecodeError
    QTest::newRow("empty object") << QByteArray("{}") << 0;
    QTest::newRow("songs null") << QByteArray(R"({"songs":null})") << 0;
    // Array elements that are not objects are passed over, so one song is left of five elements.
    QTest::newRow("mixed array") << QByteArray(R"({"songs":[1,"x",{"id":7},null,[]]})") << 1;
    QTest::newRow("songs object") << QByteArray(R"({"songs":{}})") << -1;
    QTest::newRow("songs text") << QByteArray(R"({"songs":"a"})") << -1;
    QTest::newRow("array body") << QByteArray(R"([{"id":1}])") << -1;
    QTest::newRow("not JSON") << QByteArray("<html></html>") << -1;
    QTest::newRow("empty body") << QByteArray() << -1;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"songs\":[{\"id\":1,\"title\":\"\xff\"}]}") << -1;
    QTest::newRow("overlong UTF-8") << QByteArray("{\"songs\":[{\"id\":1,\"title\":\"\xc0\xaf\"}]}") << -1;
    // Unlike a non-object element, a song object with a field of the wrong type is not skipped: it
    // fails the whole list.
    QTest::newRow("number title") << QByteArray(R"({"songs":[{"id":1,"title":5}]})") << -1;
    QTest::newRow("fraction duration") << QByteArray(R"({"songs":[{"id":1,"duration":1.5}]})") << -1;
    // A repeated "songs" member: the last one counts, also when an earlier one holds a song that
    // cannot be read.
    QTest::newRow("repeated songs, the last counts")
        << QByteArray(R"({"songs":[{"id":1,"duration":1.5}],"songs":[{"id":2},{"id":3}]})") << 2;
    // The number used as a title would fail the list if the first member were decoded; the null
    // that follows it makes the list empty instead.
    QTest::newRow("repeated songs, the last is null") << QByteArray(R"({"songs":[{"id":1,"title":5}],"songs":null})") << 0;
    QTest::newRow("repeated songs, a bad song in the last")
        << QByteArray(R"({"songs":[{"id":1}],"songs":[{"id":2,"duration":"x"}]})") << -1;
  }
  void songListBody() {
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    // One body serves both outcomes. If a row expects an error and none is thrown, the size is
    // compared with -1, which no list can have, so the test still fails.
    try {
      const QList<Song> songs = ServerApi::readSongList(body, QStringLiteral("http://h"));
      QCOMPARE(songs.size(), count);
    } catch (const DecodeError &) {
      QCOMPARE(count, -1);
    }
  }

  // Only song objects count against the per-answer limit; one more than it fails the whole
  // answer with a message that names the limit.
  void songListLimit() {
    // Five elements, three of them objects: a limit of 3 accepts them, which shows both that the
    // limit is inclusive and that the number and the text are not counted.
    const QByteArray three = R"({"songs":[{},1,{},"x",{}]})";
    QCOMPARE(ServerApi::readSongList(three, QStringLiteral("http://h"), 3).size(), 3);
    try {
      ServerApi::readSongList(three, QStringLiteral("http://h"), 2);
      QFAIL("a list over the limit was accepted");
    } catch (const DecodeError &error) {
      QVERIFY2(error.message().contains(QStringLiteral("at most 2")), qPrintable(error.message()));
    }
  }
};

QTEST_GUILESS_MAIN(ServerApiTest)
#include "server_api_test.moc"
