/*
 * Runs HttpExchange::send against local servers that play back scripted bytes, and checks how each
 * exchange ends. In most tests a script of byte pieces becomes a server behaviour, fetch() sends
 * one request to it, and the answer or the thrown type is flattened into an Ending that can be
 * compared. Tests that need other limits or an unfinished transfer build their own request
 * instead. Qt Test runs slots in the order they are declared, and the last one ends the network,
 * so new tests belong above it.
 */
#include "foundation/errors.h"
#include "services/http_answer.h"
#include "services/http_exchange.h"
#include "support/companion_server.h"
#include "support/debug_lines.h"
#include "support/hostile_http_server.h"
#include "support/library_env.h"

#include <QTest>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

// How an exchange ended: the status and body it gave, or the name of what it threw.
struct Ending {
  // Empty when an answer came back, whatever its status: a 404 or 500 is an answer, not an error.
  QString error;
  int status = 0;
  QByteArray body;
  // What the sink was given, kept apart from body so that a test can tell which way the bytes
  // went.
  QByteArray sunk;
};

// Blocks until the exchange has ended. The exchange's own limit of 3000 ms is well below the 10000
// ms given to await, so a stalled server shows up as the exchange's TimeoutError and not as a
// failure of the wait around it. The body cap is 1 << 20, that is 1048576 bytes; the rows about
// the cap are built around this number.
Ending fetch(const QString &url, bool followRedirects = false, bool withSink = false) {
  HttpExchange::Request request;
  request.url = QUrl(url);
  request.limit = 3000ms;
  request.maxBodyBytes = 1 << 20;
  request.requireKnownEnd = true;
  request.followRedirects = followRedirects;
  Ending ending;
  // The sink writes to a local by reference, which works because the exchange is awaited before
  // this function returns.
  if (withSink) request.sink = [&ending](const QByteArray &piece) {
    ending.sunk += piece;
    return true;
  };
  try {
    const HttpExchange::Answer answer = TestSupport::await(HttpExchange::send(request), 10000);
    // Set only once the await has returned, so a throw leaves status 0 and an empty body, as the
    // failing rows expect.
    ending.status = answer.status;
    ending.body = answer.body;
  } catch (const TimeoutError &) {
    ending.error = QStringLiteral("TimeoutError");
  } catch (const ConnectionError &) {
    ending.error = QStringLiteral("ConnectionError");
  } catch (const DecodeError &) {
    ending.error = QStringLiteral("DecodeError");
  } catch (const FileError &) {
    ending.error = QStringLiteral("FileError");
  } catch (const VirelError &) {
    // Handlers are tried in order, so this general one stays last; placed earlier it would take
    // any of the types above that derive from it.
    ending.error = QStringLiteral("VirelError");
  }
  return ending;
}

using Script = QList<QByteArray>;  // pieces sent in turn, a short pause between them

// The pieces are copied into the behaviour, so it does not depend on the caller's list. It stops
// at the first send or pause that fails. When it returns, the server is done with the connection,
// which is how the "cut" rows produce an early close.
HostileHttpServer::Behaviour sending(const Script &pieces) {
  return [pieces](HostileHttpServer::Connection &c) {
    for (const QByteArray &piece : pieces)
      if (!c.send(piece) || !c.pause(30)) return;
  };
}

}  // namespace

// A download's answer ends only where its framing says: the announced length or the last chunk.
// A connection that closes before that, at any moment, is a ConnectionError, never a shorter body.
class HttpExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  // An expected error always goes with status 0 and an empty body, because fetch() fills those in
  // only for an answer.
  void framing_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Holds the status line alone, so each row adds its own headers and blank line; chunked
    // already includes the blank line, so whatever follows it is body framing.
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("length") << Script{ok + "Content-Length: 5\r\n\r\nhel", "lo"} << QString() << 200 << QByteArray("hello");
    QTest::newRow("length, extra bytes after") << Script{ok + "Content-Length: 2\r\n\r\nhello"} << QString() << 200
                                                << QByteArray("he");
    // The extension after the semicolon is not part of the size: 3 bytes and then 2 give "hello",
    // and the trailer line after the zero chunk adds nothing to the body.
    QTest::newRow("chunks with extensions and a trailer")
        << Script{chunked + "3;x=1\r\nhel\r\n", "2\r\nlo\r\n0\r\nX-Sum: 1\r\n\r\n"} << QString() << 200 << QByteArray("hello");
    QTest::newRow("chunks with bare line feeds") << Script{ok + "Transfer-Encoding: chunked\n\n5\nhello\n0\n\n"} << QString()
                                                 << 200 << QByteArray("hello");
    // Sizes run from 1 to 10 and are written in hex, so the tenth is "a". The 500 chunks carry 50
    // × 55 = 2750 bytes, and manyBody repeats the same letters without the framing.
    QByteArray manyChunks;
    for (int i = 0; i < 500; ++i) manyChunks += QByteArray::number(i % 10 + 1, 16) + "\r\n" + QByteArray(i % 10 + 1, char('a' + i % 26)) + "\r\n";
    QByteArray manyBody;
    for (int i = 0; i < 500; ++i) manyBody += QByteArray(i % 10 + 1, char('a' + i % 26));
    QTest::newRow("many chunks in one piece") << Script{chunked + manyChunks + "0\r\n\r\n"} << QString() << 200 << manyBody;
    QTest::newRow("interim answer first") << Script{"HTTP/1.1 100 Continue\r\n\r\n", ok + "Content-Length: 2\r\n\r\nhi"}
                                          << QString() << 200 << QByteArray("hi");
    // A 204 has no body by definition, so the lack of a length is no missing end here.
    QTest::newRow("no content") << Script{"HTTP/1.1 204 No Content\r\n\r\n"} << QString() << 204 << QByteArray();
    QTest::newRow("error status with its body") << Script{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}
                                                << QString() << 404 << QByteArray("nope");

    // The chunk announces hex a, 10 bytes, and only 5 arrive, in two pieces.
    QTest::newRow("cut inside a chunk, later") << Script{chunked + "a\r\nhel", "lo"} << QStringLiteral("ConnectionError")
                                               << 0 << QByteArray();
    QTest::newRow("cut before the last chunk") << Script{chunked + "5\r\nhello\r\n"} << QStringLiteral("ConnectionError") << 0
                                               << QByteArray();
    // The zero chunk has arrived, but the blank line that closes the trailer has not, so the
    // answer is still incomplete.
    QTest::newRow("cut inside the trailer") << Script{chunked + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n"}
                                            << QStringLiteral("ConnectionError") << 0 << QByteArray();
    QTest::newRow("cut before the length") << Script{ok + "Content-Length: 10\r\n\r\nhel", "lo"}
                                           << QStringLiteral("ConnectionError") << 0 << QByteArray();
    QTest::newRow("cut inside the headers") << Script{ok + "Content-Le"} << QStringLiteral("ConnectionError") << 0
                                            << QByteArray();
    QTest::newRow("closed without an answer") << Script{} << QStringLiteral("ConnectionError") << 0 << QByteArray();
    // HTTP allows a body that ends with the connection, but fetch() sets requireKnownEnd, and a
    // close cannot be told from a cut.
    QTest::newRow("ends with the connection") << Script{ok + "\r\nhello"} << QStringLiteral("ConnectionError") << 0
                                              << QByteArray();
    QTest::newRow("broken chunk size") << Script{chunked + "zz\r\nhello\r\n0\r\n\r\n"} << QStringLiteral("ConnectionError")
                                       << 0 << QByteArray();
    // After the 2 announced bytes "he", the next bytes are "lo" where a line end must stand.
    QTest::newRow("chunk without its line end") << Script{chunked + "2\r\nhelo\r\n0\r\n\r\n"}
                                                << QStringLiteral("ConnectionError") << 0 << QByteArray();
    QTest::newRow("two different lengths") << Script{ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nhey"}
                                           << QStringLiteral("ConnectionError") << 0 << QByteArray();
    QTest::newRow("not HTTP") << Script{"SSH-2.0-OpenSSH\r\n\r\n"} << QStringLiteral("ConnectionError") << 0 << QByteArray();
    // The filler alone is as long as the cap, so the status line and header name before it push
    // the headers over.
    QTest::newRow("headers too long") << Script{ok + "X-Filler: " + QByteArray(HttpAnswerHead::kMaxHeaderBytes, 'a')}
                                      << QStringLiteral("ConnectionError") << 0 << QByteArray();
    QByteArray manyLines;
    // The lines alone outgrow the cap, and each one is well formed; only the closing blank line is
    // absent.
    for (int i = 0; manyLines.size() <= HttpAnswerHead::kMaxHeaderBytes; ++i)
      manyLines += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(100, 'a') + "\r\n";
    QTest::newRow("header lines past the cap, kept open") << Script{ok + manyLines} << QStringLiteral("ConnectionError")
                                                          << 0 << QByteArray();
    // 2000000 is above the cap of 1048576. No body byte is sent, so the announced length alone
    // must give the DecodeError, ahead of the ConnectionError that the early close would cause.
    QTest::newRow("announced length over the cap") << Script{ok + "Content-Length: 2000000\r\n\r\n"}
                                                   << QStringLiteral("DecodeError") << 0 << QByteArray();
    // Hex 100001 is 1048577, one byte over the cap.
    QTest::newRow("chunks over the cap") << Script{chunked + "100001\r\n" + QByteArray((1 << 20) + 1, 'x')}
                                         << QStringLiteral("DecodeError") << 0 << QByteArray();
    // Refused when the headers arrive, not when the connection ends (the server keeps it open
    // past the time limit, which would end in a TimeoutError).
    QTest::newRow("no framing, kept open") << Script{ok + "\r\nhello"} << QStringLiteral("ConnectionError") << 0
                                           << QByteArray();
    // An error status is still reported without framing, but its body is left empty: "nope" is not
    // passed on.
    QTest::newRow("error status without framing, kept open") << Script{"HTTP/1.1 404 Not Found\r\n\r\nnope"}
                                                             << QString() << 404 << QByteArray();
    QTest::newRow("headers never end") << Script{ok, "X-A: 1\r\n", "X-B: 2\r\n"} << QStringLiteral("TimeoutError") << 0
                                       << QByteArray();
  }

  // A row's tag is part of its input: "headers never end" and any tag ending in "kept open" make
  // the server hold the connection after the script. Renaming such a row turns it into a plain
  // early close.
  void framing() {
    QFETCH(Script, script);
    QFETCH(QString, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // "headers never end": the last piece is followed by silence until the time limit.
    const bool silentEnd = QByteArray(QTest::currentDataTag()) == "headers never end" ||
                           QByteArray(QTest::currentDataTag()).endsWith("kept open");
    HostileHttpServer server([script, silentEnd](HostileHttpServer::Connection &c) {
      sending(script)(c);
      // 5000 ms outlasts the 3000 ms limit in fetch(), so the exchange has to end by its own
      // decision and not because the server closed.
      if (silentEnd) c.pause(5000);
    });
    QVERIFY(server.isListening());
    const Ending ending = fetch(server.url(QStringLiteral("/song")));
    QCOMPARE(ending.error, error);
    QCOMPARE(ending.status, status);
    QCOMPARE(ending.body, body);
  }

  // The request is a plain GET of the address's path and query, asking for the bytes as they are.
  void requestHead() {
    HostileHttpServer server(sending({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}));
    QCOMPARE(fetch(server.url(QStringLiteral("/api/download/a%20b?x=1"))).status, 200);
    // value(0) gives an empty array if no request was recorded, so the checks below fail cleanly
    // instead of indexing past the end.
    const QByteArray head = server.requests().value(0);
    QVERIFY2(head.startsWith("GET /api/download/a%20b?x=1 HTTP/1.1\r\n"), head.constData());
    QVERIFY(head.contains("\r\nHost: 127.0.0.1:"));
    QVERIFY(head.contains("\r\nAccept-Encoding: identity\r\n"));
  }

  // An exchange's debug line names its method, path, status (or failure) and time; never the
  // address's query or user part, which may carry a key or a password.
  void debugLineNamesThePathOnly_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("ending");
    QTest::newRow("answered") << true << QStringLiteral(" -> 200 in ");
    QTest::newRow("refused") << false << QStringLiteral(" failed after ");
  }
  void debugLineNamesThePathOnly() {
    QFETCH(bool, answered);
    QFETCH(QString, ending);
    HostileHttpServer server(sending({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    // Both rows use the same path, so one expected prefix serves the answered and the refused
    // exchange; a closed port provides the refusal.
    QUrl url(answered ? server.url(QStringLiteral("/api/download/a%20b"))
                      : QStringLiteral("http://127.0.0.1:%1/api/download/a%20b").arg(CompanionServer::closedPort()));
    // The made-up key, token and password share one ending, so a single search below covers all
    // three.
    url.setQuery(QStringLiteral("key=Kq7secret&token=Tq7secret"));
    url.setUserInfo(QStringLiteral("ada:Pq7secret"));
    const DebugLines log;
    fetch(url.toString());
    // The path is logged decoded: %20 in the address appears as a space.
    const QStringList lines = log.holding(QStringLiteral("virel.http: GET /api/download/a b") + ending);
    QVERIFY2(lines.size() == 1, log.text().constData());
    QVERIFY2(log.holding(QStringLiteral("q7secret")).isEmpty(), log.text().constData());
  }

  // Only a 200 answer's body reaches the sink; it arrives whole and in order.
  void sinkTakesOnlyTheSongsBody() {
    HostileHttpServer good(sending({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "3\r\ndef\r\n0\r\n\r\n"}));
    const Ending song = fetch(good.url(), false, true);
    QCOMPARE(song.error, QString());
    QCOMPARE(song.sunk, QByteArray("abcdef"));
    // With a sink in place the answer's own body stays empty; the bytes are not delivered twice.
    QVERIFY(song.body.isEmpty());

    HostileHttpServer failing(sending({"HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops"}));
    const Ending failed = fetch(failing.url(), false, true);
    QCOMPARE(failed.status, 500);
    QVERIFY(failed.sunk.isEmpty());
  }

  // Headers that never end, in many lines or in one endless line, are refused as a malformed
  // answer as soon as they pass the cap, for a JSON request as for a download: never waited
  // out to the time limit, never the transfer library's own word for it.
  void headersPastTheCap_data() {
    QTest::addColumn<QByteArray>("start");   // sent once
    QTest::addColumn<QByteArray>("filler");  // then sent again and again
    QTest::addColumn<bool>("requireKnownEnd");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray endless(4096, 'a');  // no line end ever comes
    // Three shapes of endless header for both values of requireKnownEnd make six rows.
    for (const bool download : {false, true}) {
      const char *kind = download ? "download" : "JSON";
      QTest::addRow("many lines, %s", kind) << ok << "X-Filler: " + QByteArray(200, 'a') + "\r\n" << download;
      QTest::addRow("one endless line, %s", kind) << ok + "X-Filler: " << endless << download;
      QTest::addRow("an endless status line, %s", kind) << QByteArray("HTTP/1.1 200 ") << endless << download;
    }
  }

  void headersPastTheCap() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, filler);
    QFETCH(bool, requireKnownEnd);
    HostileHttpServer server([start, filler](HostileHttpServer::Connection &c) {
      if (!c.send(start)) return;
      // Stops when a send fails, which is expected once the client has given up. The bound of 64
      // MiB keeps the server from sending forever if the client never does.
      for (qint64 sent = 0; sent < (64ll << 20) && c.send(filler); sent += filler.size()) {
      }
    });
    QVERIFY(server.isListening());
    HttpExchange::Request request;
    request.url = QUrl(server.url(QStringLiteral("/api/songs")));
    request.limit = 20000ms;
    request.requireKnownEnd = requireKnownEnd;
    // Stays empty if the exchange returns an answer, so the comparison at the end fails in that
    // case too.
    QString message;
    try {
      TestSupport::await(HttpExchange::send(request), 30000);
    } catch (const ConnectionError &error) {
      message = error.message();
    } catch (const VirelError &error) {
      // A TimeoutError lands here, which is how waiting out the limit is told from an early
      // refusal.
      QFAIL(qPrintable(QStringLiteral("not refused as malformed: ") + error.message()));
    }
    QCOMPARE(message, QStringLiteral("the server's answer is malformed: its headers are longer than %1 bytes")
                          .arg(HttpAnswerHead::kMaxHeaderBytes));
  }

  // Redirects are followed when asked, relative ones too; a redirect that is not followed is
  // the answer.
  void redirects() {
    // Created first because its address goes into the Location header of the next server.
    HostileHttpServer target(sending({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    HostileHttpServer absolute(sending({"HTTP/1.1 302 Found\r\nLocation: " + target.url(QStringLiteral("/b")).toUtf8() +
                                        "\r\nContent-Length: 0\r\n\r\n"}));
    QCOMPARE(fetch(absolute.url(), true).body, QByteArray("ok"));
    QCOMPARE(fetch(absolute.url(), false).status, 302);

    // The final answer echoes the target it was asked for, so the body proves that the relative
    // Location was resolved with its query. The redirect's own body, "bye", must not show up in
    // the result.
    HostileHttpServer relative([](HostileHttpServer::Connection &c) {
      if (c.target() == "/start")
        c.send("HTTP/1.1 307 Moved\r\nLocation: /end?q=1\r\nContent-Length: 3\r\n\r\nbye");
      else
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(c.target().size()) + "\r\n\r\n" + c.target());
    });
    QCOMPARE(fetch(relative.url(QStringLiteral("/start")), true).body, QByteArray("/end?q=1"));
  }

  // At exit the network ends every transfer still under way at once: the server sees the
  // connection closed, and the sink gets nothing more. (Last: no request is sent after it.)
  void endingTheNetworkEndsEveryTransfer() {
    // Shared ownership, here and for the piece counter, keeps the values alive for callbacks that
    // may outlast this function's locals.
    auto gone = std::make_shared<std::atomic_bool>(false);
    HostileHttpServer server([gone](HostileHttpServer::Connection &c) {
      // At 1024 bytes every 10 ms, the announced 100000000 bytes would take over a quarter of an
      // hour, so the transfer cannot complete during the test.
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n")) return;
      while (c.send(QByteArray(1024, 'x')) && c.pause(10)) {
      }
      gone->store(true);
    });
    HttpExchange::Request request;
    request.url = QUrl(server.url(QStringLiteral("/song")));
    request.limit = 30000ms;
    // 1073741824 bytes, above the announced length, so the body cap cannot be what ends the
    // transfer.
    request.maxBodyBytes = 1 << 30;
    request.requireKnownEnd = true;
    auto pieces = std::make_shared<std::atomic_int>(0);
    request.sink = [pieces](const QByteArray &) {
      ++*pieces;
      return true;
    };
    // A QCoro task starts running when it is created. It is held here without being awaited, so
    // that the test can act in the middle of the transfer.
    QCoro::Task<HttpExchange::Answer> exchange = HttpExchange::send(request);
    QTRY_VERIFY(*pieces > 0);
    { const HttpExchange::NetworkLifetime network; }
    // Read after the NetworkLifetime above has been destroyed at its closing brace, which is what
    // ends the network. Pieces that came before are counted, and any later one breaks the
    // comparison below.
    const int sunk = *pieces;
    QTRY_VERIFY(gone->load());
    QCOMPARE(pieces->load(), sunk);
    QVERIFY(!exchange.isReady());  // its caller is not resumed
    // The end is lasting: a new request fails with an error instead of starting the network again.
    QVERIFY_THROWS_EXCEPTION(VirelError, TestSupport::await(HttpExchange::send(request), 10000));
  }
};

QTEST_GUILESS_MAIN(HttpExchangeTest)
#include "http_exchange_test.moc"
