/*
 * Drives ServerApi over real HTTP against a companion server started once for the whole class, and
 * checks what the client returns, how it fails and what it puts on the wire. The songs folder and
 * catalogue are built first, because the server is started on them and several tests compare with
 * their exact contents. Before each test or data row the server is reset; a test may then set a
 * fault, awaits one call or more, and inspects the value, the error type, the elapsed time or the
 * request log. Tests that need a stopped or differently configured server start their own, so the
 * shared one keeps running to the end. Connection tests expect false for a failure, while the list
 * and search calls report typed errors.
 */
#include "foundation/errors.h"
#include "services/server_api.h"
#include "support/await_task.h"
#include "support/companion_server.h"
#include "support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
namespace json = boost::json;
using TestSupport::await;

namespace {

// Both songs match a search only through their artist, "Band". One stream address is absolute and
// the other is relative to the server, so a single search shows that the first is kept and the
// second is completed.
const char *const kCatalog =
    R"({"songs":[)"
    R"({"id":"yt-1","title":"Remote Hit","artist":"Band","streamUrl":"https://cdn.example.invalid/hit.m4a"},)"
    R"({"id":"yt-2","title":"Quiet One","artist":"Band","streamUrl":"/api/stream/yt-2"}]})";

// Song "a" has relative addresses and no downloadUrl, "b" has absolute ones, and "c" has an empty
// coverUrl. relativeAndAbsoluteAddresses() relies on this order when it indexes the list.
const char *const kAddressForms =
    R"({"songs": [)"
    R"({"id": "a", "streamUrl": "/media/a.mp3", "coverUrl": "/covers/a.jpg"},)"
    R"({"id": "b", "streamUrl": "https://cdn.example.invalid/b.mp3", "downloadUrl": "http://other.invalid/b"},)"
    R"({"id": "c", "coverUrl": ""}]})";

}  // namespace

// ServerApi against the stand-in companion server on loopback: real HTTP, real answers, and
// the server's fault switches for the answers a real server should not give.
class ServerApiIntegrationTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Shared by all tests and started in initTestCase(). A test must not stop it, since the tests
  // that follow use the same address.
  CompanionServer m_server;
  // The folder the server lists. realSongList() also reads one.mp3 from it directly, to compare
  // the served bytes with those on disk.
  QString m_songs;
  // Short limits so that time-outs are quick; the defaults are pinned elsewhere.
  const ServerApi::Limits m_short{700ms, 900ms, 1100ms};

  // Returns a copy, so it can be used on a value inside the temporary object that onlyRequest()
  // returns. The value must be a JSON string.
  static QString text(const json::value &v) { return QString::fromUtf8(std::string_view(v.as_string())); }

  // The one request the server saw since the last reset.
  json::object onlyRequest() {
    // The log also holds requests the test itself made with fetch(), so a test that calls this
    // should make one client call and nothing else.
    const json::array requests = m_server.requests();
    if (requests.size() != 1) {
      // QCOMPARE leaves the function without a value, which a function returning an object cannot
      // do. The wrong count is therefore only a warning here, and the empty object makes the
      // caller's own comparison fail.
      qWarning("expected exactly one request, got %d", int(requests.size()));
      return {};
    }
    return requests.front().as_object();
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    m_songs = m_dir.filePath(QStringLiteral("songs"));
    // Creating the subfolder also creates the songs folder above it. The file placed there later
    // shows that the server looks below the top level.
    QVERIFY(QDir().mkpath(m_songs + QStringLiteral("/sub")));
    // One tagged MP3 and one untagged FLAC in a subfolder, made by real encoders.
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-metadata"),
                                QStringLiteral("title=Şarkı Bir"), QStringLiteral("-metadata"),
                                QStringLiteral("artist=Sanatçı"), QStringLiteral("-metadata"),
                                QStringLiteral("album=Albüm"), m_songs + QStringLiteral("/one.mp3")}),
             0);
    // One second at 44100 Hz in a lossless format gives exactly 1000 ms, which realSongList()
    // compares without tolerance. No tags are written, so the title has to come from the file name
    // "İki Ton".
    QCOMPARE(QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"),
                                                       QStringLiteral("44100"), m_songs + QStringLiteral("/sub/İki Ton.flac"),
                                                       QStringLiteral("synth"), QStringLiteral("1"),
                                                       QStringLiteral("sine"), QStringLiteral("300")}),
             0);
    // A file that is not audio; the list must still hold exactly two songs.
    QVERIFY(TestSupport::writeFile(m_songs + QStringLiteral("/notes.txt"), "not a song"));
    const QString catalog = m_dir.filePath(QStringLiteral("catalog.json"));
    QVERIFY(TestSupport::writeFile(catalog, kCatalog));
    QVERIFY(m_server.start({m_songs, {}, catalog}));
  }

  // Runs before every test function and every data row. The tests leave their faults set and count
  // requests from zero, so both depend on this reset.
  void init() { QVERIFY(m_server.reset()); }

  void healthAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");  // "-": the server's own answer
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("healthy");
    // Status 0 and an empty kind mean that no fault is set, so this row alone gets the server's
    // own health answer.
    QTest::newRow("real server") << 0 << "-" << "" << true;
    QTest::newRow("ok true") << 200 << R"({"ok": true})" << "" << true;
    // Only the JSON boolean true counts as healthy; the text "true" and the number 1 do not.
    QTest::newRow("ok text true") << 200 << R"({"ok": "true"})" << "" << false;
    QTest::newRow("ok number 1") << 200 << R"({"ok": 1})" << "" << false;
    QTest::newRow("ok false") << 200 << R"({"ok": false})" << "" << false;
    QTest::newRow("empty object") << 200 << "{}" << "" << false;
    QTest::newRow("array") << 200 << R"([{"ok": true}])" << "" << false;
    // The body says ok, but the status decides first: 503, 201 and 302 are all unhealthy here even
    // with a valid body.
    QTest::newRow("503 with ok true") << 503 << R"({"ok": true})" << "" << false;
    QTest::newRow("201 with ok true") << 201 << R"({"ok": true})" << "" << false;
    QTest::newRow("html page") << 200 << "-" << "html" << false;
    QTest::newRow("invalid UTF-8") << 200 << "-" << "invalid-utf8" << false;
    QTest::newRow("redirect not followed") << 302 << R"({"ok": true})" << "" << false;
  }
  void healthAnswers() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(bool, healthy);
    json::object fault{{"path", "/api/health"}};
    if (status) fault["status"] = status;
    // A body is sent along only when the row has one. The rows with a kind leave it out and let
    // the server produce the broken answer.
    if (body != QLatin1String("-")) fault["body"] = body.toStdString();
    if (!kind.isEmpty()) fault["kind"] = kind.toStdString();
    if (status || !kind.isEmpty()) QVERIFY(m_server.setFault(fault));
    const auto outcome = await(ServerApi(m_short).testConnection(m_server.address()));
    QVERIFY(outcome.finished);
    QCOMPARE(*outcome.value, healthy);
    QCOMPARE(m_server.requests().size(), size_t(1));  // one request, no retry, no redirect
  }

  // The address is trimmed and loses one trailing slash before the path is added.
  void healthAddressIsCleaned() {
    // The slash is followed by a space, so it is the last character only after trimming. If the
    // slash were looked for first, it would stay and the target would become "//api/health".
    const auto outcome = await(ServerApi(m_short).testConnection(QStringLiteral("  ") + m_server.address() + QStringLiteral("/ ")));
    QCOMPARE(*outcome.value, true);
    QCOMPARE(text(onlyRequest()["target"]), QStringLiteral("/api/health"));
  }

  void healthNeverFails_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    QTest::newRow("no scheme") << "127.0.0.1:3000";
    QTest::newRow("not a URL") << "http://exa mple:port";
    QTest::newRow("other scheme") << "ftp://127.0.0.1";
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort());
  }
  void healthNeverFails() {
    QFETCH(QString, address);
    const auto outcome = await(ServerApi(m_short).testConnection(address));
    QVERIFY(outcome.finished);
    // The error must be absent as well as the value false: testConnection() turns bad addresses
    // and refused connections into a plain false instead of throwing.
    QVERIFY(!outcome.error);
    QCOMPARE(*outcome.value, false);
  }

  // The server's own list: the audio files of the folder, tags or file names, durations,
  // ids that stay the same, and addresses that serve the file.
  void realSongList() {
    // The trailing slash is deliberate: the stream and download addresses checked below must still
    // have a single slash between host and path.
    const auto first = await(ServerApi(m_short).fetchSongs(m_server.address() + QStringLiteral("/")));
    QVERIFY(!first.error);
    const QList<Song> songs = *first.value;
    QCOMPARE(songs.size(), 2);
    const Song &tagged = songs[0];
    QCOMPARE(tagged.title(), QStringLiteral("Şarkı Bir"));
    QCOMPARE(tagged.artist(), QStringLiteral("Sanatçı"));
    QCOMPARE(tagged.album(), QStringLiteral("Albüm"));
    // MP3 stores whole frames and encoders add padding, so the length is only close to 2000 ms.
    QVERIFY2(qAbs(tagged.duration() - 2000) < 200, qPrintable(QString::number(tagged.duration())));
    const Song &untagged = songs[1];
    QCOMPARE(untagged.title(), QStringLiteral("İki Ton"));
    // The text a song gets when its file names no artist.
    QCOMPARE(untagged.artist(), QStringLiteral("Bilinmeyen Sanatçı"));
    QCOMPARE(untagged.duration(), 1000);
    QCOMPARE(tagged.streamUrl(), m_server.address() + QStringLiteral("/api/stream/") + tagged.id());
    QCOMPARE(tagged.downloadUrl(), m_server.address() + QStringLiteral("/api/download/") + tagged.id());

    const auto second = await(ServerApi(m_short).fetchSongs(m_server.address()));
    QCOMPARE(*second.value, songs);  // same ids, same order

    const QByteArray bytes = TestSupport::readFile(m_songs + QStringLiteral("/one.mp3"));
    const QString streamPath = QStringLiteral("/api/stream/") + tagged.id();
    CompanionServer::Answer whole = m_server.fetch(QStringLiteral("/api/download/") + tagged.id());
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body, bytes);
    // Both ends of a byte range are included, so 100-199 is 100 bytes, the same as mid(100, 100).
    CompanionServer::Answer part = m_server.fetch(streamPath, "bytes=100-199");
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, bytes.mid(100, 100));
    QCOMPARE(part.contentRange, QByteArray("bytes 100-199/") + QByteArray::number(bytes.size()));
    // A range without a start counts from the end: the last ten bytes.
    CompanionServer::Answer tail = m_server.fetch(streamPath, "bytes=-10");
    QCOMPARE(tail.status, 206);
    QCOMPARE(tail.body, bytes.right(10));
    // The first byte asked for equals the file size, one past the last valid index, so nothing can
    // be served. The 416 answer then gives the size with "*" in place of a range.
    CompanionServer::Answer beyond = m_server.fetch(streamPath, "bytes=" + QByteArray::number(bytes.size()) + "-");
    QCOMPARE(beyond.status, 416);
    QCOMPARE(beyond.contentRange, QByteArray("bytes */") + QByteArray::number(bytes.size()));
    QCOMPARE(m_server.fetch(QStringLiteral("/api/stream/nope")).status, 404);
  }

  void songListAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");       // -1: fails
    QTest::addColumn<QString>("failure");  // the error's class and message for failures
    QTest::newRow("empty object") << 200 << "{}" << "" << 0 << "";
    QTest::newRow("songs null") << 200 << R"({"songs": null})" << "" << 0 << "";
    // Entries that are not objects are skipped, and the number 7 becomes the id "7". Compare
    // "title a number" below, where a wrong type inside an object fails the whole list.
    QTest::newRow("mixed array") << 200 << R"({"songs": [1, "x", {"id": 7}]})" << "" << 1 << "";
    QTest::newRow("songs object") << 200 << R"({"songs": {}})" << "" << -1 << "DecodeError";
    // From here the status is judged before the body: even a valid empty list fails when the
    // status is not 200, and the message is "HTTP " and the number.
    QTest::newRow("status 204") << 204 << "" << "" << -1 << "HTTP 204";
    QTest::newRow("status 201") << 201 << R"({"songs": []})" << "" << -1 << "HTTP 201";
    QTest::newRow("status 502") << 502 << R"({"songs": []})" << "" << -1 << "HTTP 502";
    QTest::newRow("status 400") << 400 << R"({"songs": []})" << "" << -1 << "HTTP 400";
    QTest::newRow("status 401") << 401 << R"({"error": "x"})" << "" << -1 << "HTTP 401";
    QTest::newRow("status 404") << 404 << R"({"songs": []})" << "" << -1 << "HTTP 404";
    QTest::newRow("status 407") << 407 << R"({"songs": []})" << "" << -1 << "HTTP 407";
    QTest::newRow("status 301") << 301 << R"({"songs": []})" << "" << -1 << "HTTP 301";
    // The same page gives an HttpError with status 500 but a DecodeError with status 200, because
    // only a 200 answer is decoded.
    QTest::newRow("html 500") << 500 << "" << "html" << -1 << "HTTP 500";
    QTest::newRow("html 200") << 200 << "" << "html" << -1 << "DecodeError";
    QTest::newRow("invalid UTF-8") << 200 << "" << "invalid-utf8" << -1 << "DecodeError";
    QTest::newRow("wrong shape") << 200 << "" << "wrong-shape" << -1 << "DecodeError";
    QTest::newRow("title a number") << 200 << R"({"songs": [{"id": 1, "title": 5}]})" << "" << -1 << "DecodeError";
    QTest::newRow("duration a text") << 200 << R"({"songs": [{"id": 1, "duration": "3:00"}]})" << "" << -1
                                     << "DecodeError";
  }
  void songListAnswers() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(QString, failure);
    json::object fault{{"path", "/api/songs"}, {"status", status}};
    // A fault gets either a literal body or a kind, so the body column has no effect in rows that
    // name a kind.
    if (kind.isEmpty()) fault["body"] = body.toStdString();
    else fault["kind"] = kind.toStdString();
    QVERIFY(m_server.setFault(fault));
    const auto outcome = await(ServerApi(m_short).fetchSongs(m_server.address()));
    QVERIFY(outcome.finished);
    if (count >= 0) {
      QVERIFY(!outcome.error);
      QCOMPARE(outcome.value->size(), count);
      // Only the "mixed array" row expects one song. It has an id and nothing else, so its stream
      // address must be built from that id.
      if (count == 1) {
        const Song &song = outcome.value->front();
        QCOMPARE(song.id(), QStringLiteral("7"));
        QCOMPARE(song.streamUrl(), m_server.address() + QStringLiteral("/api/stream/7"));
      }
    } else if (failure == QLatin1String("DecodeError")) {
      QVERIFY(outcome.errorAs<DecodeError>());
    } else {
      const HttpError *error = outcome.errorAs<HttpError>();
      QVERIFY(error);
      QCOMPARE(error->message(), failure);
      QCOMPARE(error->status(), status);
    }
  }

  void relativeAndAbsoluteAddresses() {
    QVERIFY(m_server.setFault({{"path", "/api/songs"},
                               {"body", kAddressForms}}));
    const auto outcome = await(ServerApi(m_short).fetchSongs(m_server.address()));
    QVERIFY(!outcome.error);
    const QList<Song> songs = *outcome.value;
    QCOMPARE(songs.size(), 3);
    QCOMPARE(songs[0].streamUrl(), m_server.address() + QStringLiteral("/media/a.mp3"));
    // The song has no downloadUrl, so the address is built from its id.
    QCOMPARE(songs[0].downloadUrl(), m_server.address() + QStringLiteral("/api/download/a"));
    QCOMPARE(songs[0].coverUrl(), std::optional<QString>(m_server.address() + QStringLiteral("/covers/a.jpg")));
    QCOMPARE(songs[1].streamUrl(), QStringLiteral("https://cdn.example.invalid/b.mp3"));
    QCOMPARE(songs[1].downloadUrl(), QStringLiteral("http://other.invalid/b"));
    // An empty cover address counts as no cover; joined to the server address it would wrongly
    // point at the server itself.
    QCOMPARE(songs[2].coverUrl(), std::nullopt);
  }

  // Exactly one GET with Accept: application/json, no body, no credentials of any kind.
  void oneGetWithTheAcceptHeaderOnly() {
    const auto outcome = await(ServerApi(m_short).fetchSongs(m_server.address()));
    QVERIFY(!outcome.error);
    // Kept in a named object because the headers reference below points into it.
    json::object request = onlyRequest();
    QCOMPARE(text(request["method"]), QStringLiteral("GET"));
    QCOMPARE(text(request["body"]), QString());
    const json::object &headers = request["headers"].as_object();
    QCOMPARE(text(headers.at("accept")), QStringLiteral("application/json"));
    // Keys in a JSON object are case-sensitive and the log has header names in lower case. A name
    // written here with capitals would never be found, and the check would pass without testing
    // anything.
    for (const char *absent : {"content-type", "authorization", "cookie", "content-length"})
      QVERIFY2(!headers.contains(absent), absent);
  }

  void searchQueryOnTheWire() {
    const auto outcome = await(ServerApi(m_short).ytSearch(m_server.address(), QStringLiteral("a b&c/ğ")));
    QVERIFY(!outcome.error);
    // The space becomes "+", and "ğ" its two UTF-8 bytes C4 9F. "&" must be escaped as %26, or the
    // query would end at "b" and a second parameter would begin.
    QCOMPARE(text(onlyRequest()["target"]), QStringLiteral("/api/yt/search?q=a+b%26c%2F%C4%9F"));
  }

  void searchFromTheCatalogue() {
    // Lower case "band" finds the artist "Band" in both songs, so the search ignores case.
    const auto outcome = await(ServerApi(m_short).ytSearch(m_server.address(), QStringLiteral("band")));
    QVERIFY(!outcome.error);
    const QList<Song> songs = *outcome.value;
    QCOMPARE(songs.size(), 2);
    QCOMPARE(songs[0].streamUrl(), QStringLiteral("https://cdn.example.invalid/hit.m4a"));
    QCOMPARE(songs[1].streamUrl(), m_server.address() + QStringLiteral("/api/stream/yt-2"));
    const auto none = await(ServerApi(m_short).ytSearch(m_server.address(), QStringLiteral("nothing like it")));
    // No match is an empty list, not an error.
    QCOMPARE(none.value->size(), 0);
  }

  void searchWithoutCatalogueIs503() {
    // A separate server started without options has no catalogue, unlike the shared one.
    CompanionServer plain;
    QVERIFY(plain.start());
    const auto outcome = await(ServerApi(m_short).ytSearch(plain.address(), QStringLiteral("x")));
    const HttpError *error = outcome.errorAs<HttpError>();
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("HTTP 503"));
  }

  // A stopped server refuses at once; one that accepts and never answers runs into the limit.
  void refusedIsQuickAndNotATimeout() {
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort());
    const auto songs = await(ServerApi(m_short).fetchSongs(dead));
    QVERIFY(songs.errorAs<ConnectionError>());
    QVERIFY(!songs.errorAs<TimeoutError>());
    // 600 ms lies below the 900 ms songs limit, so a call that merely ran into its limit could not
    // pass.
    QVERIFY2(songs.elapsedMs < 600, qPrintable(QString::number(songs.elapsedMs)));
    const auto search = await(ServerApi(m_short).ytSearch(dead, QStringLiteral("x")));
    QVERIFY(search.errorAs<ConnectionError>());
  }

  void stoppedServerRefuses() {
    CompanionServer doomed;
    QVERIFY(doomed.start());
    // Taken while the server runs, so the call goes to a port that was answering a moment before.
    const QString address = doomed.address();
    doomed.stop();
    const auto outcome = await(ServerApi(m_short).fetchSongs(address));
    QVERIFY(outcome.errorAs<ConnectionError>());
    QVERIFY(outcome.elapsedMs < 600);
  }

  void silentServerTimesOut_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("limitMs");
    // These numbers repeat the three limits in m_short and must change together with them.
    QTest::newRow("health") << "health" << 700;
    QTest::newRow("songs") << "songs" << 900;
    QTest::newRow("search") << "search" << 1100;
  }
  void silentServerTimesOut() {
    QFETCH(QString, operation);
    QFETCH(int, limitMs);
    // The fault names no path, so one setting silences all three operations.
    QVERIFY(m_server.setFault({{"hang", true}}));
    const ServerApi api(m_short);
    qint64 elapsed = 0;
    if (operation == QLatin1String("health")) {
      const auto outcome = await(api.testConnection(m_server.address()));
      // A time-out looks like any other failed health check, so only the elapsed time below shows
      // that the limit ended it.
      QCOMPARE(*outcome.value, false);
      elapsed = outcome.elapsedMs;
    } else {
      const auto outcome = operation == QLatin1String("songs")
                               ? await(api.fetchSongs(m_server.address()))
                               : await(api.ytSearch(m_server.address(), QStringLiteral("x")));
      QVERIFY(outcome.errorAs<TimeoutError>());
      QVERIFY(!outcome.errorAs<ConnectionError>());
      elapsed = outcome.elapsedMs;
    }
    // The call may end 20 ms early for timer rounding and up to 3 s late on a busy machine. For
    // songs that means from 880 ms to just under 3900 ms, so a call cut off by the 700 ms health
    // limit would fail.
    QVERIFY2(elapsed >= limitMs - 20, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < limitMs + 3000, qPrintable(QString::number(elapsed)));
  }

  // The limit is for the whole answer: a server that answers slowly but in time is fine, one
  // that trickles past the limit is not.
  void slowAnswerWithinTheLimit() {
    // 300 ms is well inside the 900 ms limit, and the delayed answer is still the real list of two
    // songs.
    QVERIFY(m_server.setFault({{"path", "/api/songs"}, {"delayMs", 300}}));
    const auto outcome = await(ServerApi(m_short).fetchSongs(m_server.address()));
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.value->size(), 2);
  }

  // The program's own 5-second limit, measured once against a silent server.
  void defaultHealthLimitIsFiveSeconds() {
    QVERIFY(m_server.setFault({{"hang", true}}));
    const auto outcome = await(ServerApi().testConnection(m_server.address()));
    QCOMPARE(*outcome.value, false);
    QVERIFY2(outcome.elapsedMs >= 4980 && outcome.elapsedMs < 8000, qPrintable(QString::number(outcome.elapsedMs)));
  }

  // A body beyond the body limit ends in a clean failure well before the time limit. (The
  // limit is shortened here; the program's own is pinned with the other defaults.)
  void hugeBodyFailsCleanly() {
    ServerApi::Limits limits;
    // The time limit is moved out of the way: the 32 MiB body must be stopped by the 4 MiB limit,
    // and the 15 s bound below proves that the 20 s limit did not end the call.
    limits.songs = 20s;
    limits.maxBodyBytes = 4 << 20;
    QVERIFY(m_server.setFault({{"path", "/api/songs"}, {"kind", "huge"}, {"hugeBytes", 32 << 20}}));
    const auto outcome = await(ServerApi(limits).fetchSongs(m_server.address()));
    QVERIFY(outcome.finished);
    QVERIFY(outcome.errorAs<DecodeError>());
    QVERIFY2(outcome.elapsedMs < 15000, qPrintable(QString::number(outcome.elapsedMs)));

    QVERIFY(m_server.setFault({{"path", "/api/health"}, {"kind", "huge"}, {"hugeBytes", 32 << 20}}));
    // The health check meets the same oversized body and reports false rather than an error.
    QCOMPARE(*await(ServerApi(limits).testConnection(m_server.address())).value, false);
  }

  // Just under the body limit is still read.
  void bodyJustUnderTheLimitIsRead() {
    ServerApi::Limits limits = m_short;
    limits.maxBodyBytes = 1 << 20;
    // 1048576 - 64 = 1048512 bytes, just below the limit. The list must then hold more than 1000
    // songs, which shows that the large body was decoded and not dropped.
    QVERIFY(m_server.setFault({{"path", "/api/songs"}, {"kind", "huge"}, {"hugeBytes", (1 << 20) - 64}}));
    const auto outcome = await(ServerApi(limits).fetchSongs(m_server.address()));
    QVERIFY(!outcome.error);
    QVERIFY(outcome.value->size() > 1000);
  }

  void cleanupTestCase() { m_server.stop(); }
};

// No window is needed, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(ServerApiIntegrationTest)
#include "server_api_test.moc"
