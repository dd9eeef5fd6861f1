#include "harness/bench_hooks.h"
#include "foundation/errors.h"
#include "platform/secret_store.h"
#include "services/account_service.h"
#include "services/download_service.h"
#include "services/server_api.h"
#include "support/hostile_http_server.h"
#include "support/library_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The limits every row runs under: the program's own are longer, the behaviour the same.
constexpr std::chrono::milliseconds kLimit = 3000ms;
constexpr qint64 kSlackMs = 6000;  // a loaded machine may answer late, never this late
constexpr qint64 kPeakLimitKb = 300 * 1024;
// Shortened like the time limits: a body this size arrives well within them also on a slow
// (sanitized) build, where the program's own 40 MB would not.
constexpr qint64 kBodyCapBytes = 16ll << 20;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed memory in quarantine and adds its own shadow memory, so the
// process size says nothing about the program's use there: the peak is reported, not checked.
constexpr bool kPeakIsChecked = false;
#else
constexpr bool kPeakIsChecked = true;
#endif
constexpr int kDownloadCapMb = 8;

class MemorySecretStore : public SecretStore {
 public:
  std::map<QString, QString> entries;
  QCoro::Task<std::optional<QString>> read(const QString &name) override {
    const auto it = entries.find(name);
    co_return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  QCoro::Task<> write(const QString &name, const QString &secret) override {
    entries[name] = secret;
    co_return;
  }
  QCoro::Task<> remove(const QString &name) override {
    entries.erase(name);
    co_return;
  }
};

// Starts a new peak measurement (the kernel resets the peak to the current size).
bool resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QByteArray repeated(const QByteArray &piece, qsizetype bytes) {
  QByteArray out;
  out.reserve(bytes);
  while (out.size() < bytes) out += piece;
  return out;
}

const QByteArray kUser = R"({"id":"u1","name":"Ada","email":"a@x"})";

// What the server does, by name.
HostileHttpServer::Behaviour behaviour(const QString &kind) {
  using C = HostileHttpServer::Connection;
  if (kind == u"wrong-types")
    return [](C &c) { c.send(HostileHttpServer::answer(200, R"({"songs":[{"id":1,"title":5}],"ok":"true","user":7,"token":5})")); };
  if (kind == u"invalid-utf8")
    return [](C &c) {
      c.send(HostileHttpServer::answer(200, "{\"songs\":[{\"id\":\"a\",\"title\":\"\xff\xfe\"}],\"ok\":true,\"user\":{\"name\":\"\xc0\xaf\"},\"token\":\"t\"}"));
    };
  if (kind == u"body-50mb")
    return [](C &c) {
      constexpr qsizetype size = 50 << 20;
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(size) +
                  "\r\n\r\n{\"songs\":["))
        return;
      const QByteArray piece = repeated(R"({"id":"x","title":"t"},)", 64 * 1024);
      for (qsizetype sent = 10; sent + piece.size() < size; sent += piece.size())
        if (!c.send(piece)) return;
    };
  if (kind == u"endless-fast")
    return [](C &c) {
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"songs\":[")) return;
      const QByteArray piece = repeated("{},", 64 * 1024);
      while (c.send(piece)) {
      }
    };
  if (kind == u"endless-slow")
    return [](C &c) {
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"songs\":[")) return;
      while (c.send("{},") && c.pause(100)) {
      }
    };
  if (kind == u"endless-headers")
    return [](C &c) {
      if (!c.send("HTTP/1.1 200 OK\r\n")) return;
      const QByteArray line = "X-Filler: " + QByteArray(200, 'a') + "\r\n";
      const QByteArray lines = repeated(line, 16 * 1024);
      while (c.send(lines) && c.pause(1)) {
      }
    };
  if (kind == u"endless-header-line")  // one header line whose end never comes
    return [](C &c) {
      if (!c.send("HTTP/1.1 200 OK\r\nX-Filler: ")) return;
      const QByteArray filler(256 * 1024, 'a');
      while (c.send(filler) && c.pause(1)) {
      }
    };
  if (kind == u"html")
    return [](C &c) { c.send(HostileHttpServer::answer(200, "<html><body>Login</body></html>", "text/html")); };
  if (kind == u"redirect-loop")
    return [](C &c) {
      c.send("HTTP/1.1 302 Found\r\nLocation: " + c.target() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
  if (kind == u"status-500")
    return [](C &c) { c.send(HostileHttpServer::answer(500, "<html>oops</html>", "text/html")); };
  if (kind == u"truncated-chunked")
    return [](C &c) {
      c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
             "10\r\n{\"songs\":[{\"id\":\r\n40\r\n\"a\"}");
    };
  if (kind == u"chunk-cut-later")  // the headers arrive well before the cut
    return [](C &c) {
      if (c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\nID3") &&
          c.pause(200))
        c.send(repeated("ID3", 1000));
    };
  if (kind == u"reset-mid-body")
    return [](C &c) {
      if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n" +
                 repeated("{\"songs\":[", 20000)) &&
          c.pause(200))
        c.reset();
    };
  if (kind == u"reset-no-length")
    return [](C &c) {
      if (c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + repeated("ID3", 30000)) && c.pause(200))
        c.reset();
    };
  if (kind == u"gzip-body")  // a compressed body the client never asked for
    return [](C &c) {
      c.send(HostileHttpServer::answer(200, QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + repeated("z", 4000),
                                       "audio/mpeg", "Content-Encoding: gzip\r\n"));
    };
  if (kind == u"random-bytes")
    return [](C &c) {
      QByteArray noise(64 * 1024, '\0');
      for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + 17) % 251);
      c.send(HostileHttpServer::answer(200, noise, "audio/mpeg"));
    };
  if (kind == u"no-length-kept-open")  // neither a length nor chunks, and no end in sight
    return [](C &c) {
      if (c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\nID3") && c.pause(5000)) c.send(repeated("ID3", 1000));
    };
  if (kind == u"user-shapes")  // a numeric id and a null name are single values; a list is no e-mail
    return [](C &c) {
      c.send(HostileHttpServer::answer(200, R"({"user":{"id":7,"name":null,"email":["a@x"]},"token":"t"})"));
    };
  if (kind == u"crlf-token")
    return [](C &c) {
      c.send(HostileHttpServer::answer(200, "{\"user\":" + kUser + ",\"token\":\"abc\\r\\nX-Injected: 1\"}"));
    };
  return [](C &) {};
}

// The most specific name of what a row ended in.
QString outcomeName(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const AccountException &e) {
    return QStringLiteral("AccountException");
  } catch (const DecodeError &) {
    return QStringLiteral("DecodeError");
  } catch (const HttpError &) {
    return QStringLiteral("HttpError");
  } catch (const TimeoutError &) {
    return QStringLiteral("TimeoutError");
  } catch (const ConnectionError &) {
    return QStringLiteral("ConnectionError");
  } catch (const FileError &) {
    return QStringLiteral("FileError");
  } catch (const VirelError &) {
    return QStringLiteral("VirelError");
  } catch (const std::exception &e) {
    return QStringLiteral("foreign: %1").arg(QString::fromUtf8(e.what()));
  }
}

// How one operation ended: its value, or what it threw, and how long it took.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  qint64 elapsedMs = 0;
};

template <typename T>
Outcome<T> run(QCoro::Task<T> task) {
  Outcome<T> outcome;
  QElapsedTimer clock;
  clock.start();
  try {
    outcome.value = waitForTask(std::move(task), std::chrono::seconds(60));
  } catch (...) {
    outcome.error = std::current_exception();
  }
  outcome.elapsedMs = clock.elapsed();
  return outcome;
}

template <typename T>
QString describe(const Outcome<T> &outcome) {
  return outcome.error ? outcomeName(outcome.error) : QStringLiteral("no error");
}

QStringList entries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

// The server API, the account service and the download against a loopback server that
// misbehaves in every way it can: each row ends in its documented error within its time
// limit, memory stays bounded, nothing is left behind, nothing crashes.
class HostileServerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(resetPeak(), "the peak memory cannot be measured here"); }

  void rows_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");  // songs, health, account, download
    QTest::addColumn<QString>("expected");   // outcome name ("A|B": either), or "false" for the health check
    const auto row = [](const char *kind, const char *operation, const char *expected) {
      QTest::addRow("%s / %s", kind, operation) << QString::fromLatin1(kind) << QString::fromLatin1(operation)
                                                << QString::fromLatin1(expected);
    };
    row("wrong-types", "songs", "DecodeError");
    row("wrong-types", "health", "false");
    row("wrong-types", "account", "DecodeError");
    row("invalid-utf8", "songs", "DecodeError");
    row("invalid-utf8", "account", "DecodeError");
    row("body-50mb", "songs", "DecodeError");
    row("body-50mb", "health", "false");
    row("body-50mb", "account", "DecodeError");
    row("body-50mb", "download", "FileError");
    row("endless-fast", "songs", "DecodeError");
    row("endless-fast", "health", "false");
    row("endless-fast", "account", "DecodeError");
    row("endless-fast", "download", "ConnectionError");  // no length, no chunks: refused at its headers
    row("endless-slow", "songs", "TimeoutError");
    row("endless-slow", "health", "false");
    row("endless-slow", "account", "AccountException");
    row("endless-slow", "download", "ConnectionError");  // likewise
    // Headers are capped by the exchange for every request: refused as malformed, not waited out.
    for (const char *kind : {"endless-headers", "endless-header-line"}) {
      row(kind, "songs", "ConnectionError");
      row(kind, "health", "false");
      row(kind, "account", "AccountException");
      row(kind, "download", "ConnectionError");
    }
    row("html", "songs", "DecodeError");
    row("html", "health", "false");
    row("html", "account", "DecodeError");
    row("redirect-loop", "songs", "HttpError");
    row("redirect-loop", "account", "AccountException");
    row("redirect-loop", "download", "HttpError");
    row("status-500", "songs", "HttpError");
    row("status-500", "health", "false");
    row("status-500", "account", "AccountException");
    row("status-500", "download", "HttpError");
    // A cut JSON answer fails as a cut or as the broken document it is: either way nothing is taken.
    row("truncated-chunked", "songs", "ConnectionError|DecodeError");
    // A download whose first bytes are JSON is refused by them, before the cut comes (a cut
    // song is a ConnectionError: chunk-cut-later).
    row("truncated-chunked", "download", "DecodeError");
    row("chunk-cut-later", "download", "ConnectionError");
    row("reset-mid-body", "songs", "ConnectionError");
    row("reset-mid-body", "download", "DecodeError");  // likewise
    row("reset-no-length", "download", "ConnectionError");
    row("crlf-token", "account", "DecodeError");
    // A 200 answer that is not a song is no download.
    row("html", "download", "DecodeError");
    row("wrong-types", "download", "DecodeError");
    row("gzip-body", "download", "DecodeError");
    row("random-bytes", "download", "DecodeError");
    // Refused when its headers arrive (reading on would end in the time limit).
    row("no-length-kept-open", "download", "ConnectionError");
    row("user-shapes", "account", "DecodeError");
  }

  void rows() {
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QFETCH(QString, expected);

    TestSupport::LibraryEnv env;
    env.store->setInt(QStringLiteral("max_download_mb"), kDownloadCapMb);
    // Set once the behaviour has ended: for a server that sends for ever, once the client has
    // let go of the connection.
    auto ended = std::make_shared<std::atomic_bool>(false);
    HostileHttpServer server([ended, serve = behaviour(kind)](HostileHttpServer::Connection &c) {
      serve(c);
      ended->store(true);
    });
    QVERIFY(server.isListening());
    QVERIFY(resetPeak());

    ServerApi::Limits limits;
    limits.health = limits.songs = limits.search = kLimit;
    limits.maxBodyBytes = kBodyCapBytes;
    QString outcome;
    qint64 elapsedMs = 0;
    if (operation == u"songs") {
      const auto result = run(ServerApi(limits).fetchSongs(server.url()));
      outcome = describe(result);
      elapsedMs = result.elapsedMs;
    } else if (operation == u"health") {
      const auto result = run(ServerApi(limits).testConnection(server.url()));
      outcome = result.value ? (*result.value ? QStringLiteral("true") : QStringLiteral("false")) : describe(result);
      elapsedMs = result.elapsedMs;
    } else if (operation == u"account") {
      TestSupport::await(env.settings.setServerAddress(server.url()));
      MemorySecretStore secrets;
      AccountService account(&env.settings, &secrets, env.store.get(), nullptr, kLimit);
      const auto result = run(account.login(QStringLiteral("a@x"), QStringLiteral("pw")));
      outcome = describe(result);
      elapsedMs = result.elapsedMs;
      // A failed sign-in keeps nothing.
      QVERIFY(!account.currentUser());
      QVERIFY(secrets.entries.empty());
    } else if (operation == u"download") {
      DownloadService downloads(env.settings);
      downloads.setDownloadTimeout(kLimit);
      const Song song(QStringLiteral("s1"), QStringLiteral("T"), QString(), QString(), 0, std::nullopt,
                      server.url(QStringLiteral("/api/stream/s1")), server.url(QStringLiteral("/api/download/s1")));
      const auto result = run(downloads.download(song));
      outcome = describe(result);
      elapsedMs = result.elapsedMs;
      // A failed download leaves no file, not even a partial one, and records nothing.
      QCOMPARE(entries(env.musicDir()), QStringList());
      QVERIFY(!env.store->contains(QStringLiteral("downloaded_songs_default")));
    }
    const long peak = BenchHooks::peakRssKb();
    qInfo("%s / %s: %s after %lld ms, peak %ld MiB", qPrintable(kind), qPrintable(operation), qPrintable(outcome),
          elapsedMs, peak / 1024);
    QVERIFY2(expected.split(u'|').contains(outcome), qPrintable(outcome));
    QVERIFY2(elapsedMs < kLimit.count() + kSlackMs, qPrintable(QString::number(elapsedMs)));
    // Refused at the cap, well before the time limit (it would end a wait for headers that never end).
    if (kind.startsWith(u"endless-header"))
      QVERIFY2(elapsedMs < kLimit.count(), qPrintable(QString::number(elapsedMs)));
    if (kPeakIsChecked) QVERIFY2(peak > 0 && peak < kPeakLimitKb, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
    // Nothing goes on reading (or holding) an answer that never ends once the operation has
    // failed: the connection is let go at once.
    if (kind.startsWith(u"endless-")) QTRY_VERIFY(ended->load());
  }

  // A song list of millions of empty objects is refused at the song limit while it is read:
  // reading it takes no more than about three times the answer's size (the answer, and the
  // room it grew in while it arrived), however many values it holds.
  void songListOfMillionsOfEmptySongsStaysSmall() {
    constexpr qsizetype kSize = 20 << 20;
    HostileHttpServer server([](HostileHttpServer::Connection &c) {
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(kSize) + "\r\n\r\n{\"songs\":["))
        return;
      const QByteArray piece = repeated("{},", 3 * 21845);  // 65535 bytes
      qsizetype sent = 10;
      while (sent + piece.size() < kSize - 4) {
        if (!c.send(piece)) return;
        sent += piece.size();
      }
      c.send(repeated(" ", kSize - 4 - sent) + "{}]}");
    });
    QVERIFY(server.isListening());
    QVERIFY(resetPeak());
    const long before = BenchHooks::peakRssKb();
    ServerApi::Limits limits;
    limits.songs = 30000ms;
    const auto result = run(ServerApi(limits).fetchSongs(server.url()));
    const long grown = BenchHooks::peakRssKb() - before;
    qInfo("20 MiB of empty songs: %s, memory grew by %ld MiB", qPrintable(describe(result)), grown / 1024);
    QCOMPARE(describe(result), QStringLiteral("DecodeError"));
    if (kPeakIsChecked) QVERIFY2(grown < 3 * kSize / 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
  }

  // A token with a line break from an earlier run is never sent: the stored sign-in is
  // dropped, and no request carries the injected line.
  void storedTokenWithLineBreakIsNeverSent() {
    TestSupport::LibraryEnv env;
    HostileHttpServer server([](HostileHttpServer::Connection &c) {
      c.send(HostileHttpServer::answer(200, "{\"user\":" + kUser + "}"));
    });
    TestSupport::await(env.settings.setServerAddress(server.url()));
    env.store->setString(QStringLiteral("account_user"), QString::fromUtf8(kUser));
    MemorySecretStore secrets;
    secrets.entries[QStringLiteral("account_token")] = QStringLiteral("abc\r\nX-Injected: 1");
    AccountService account(&env.settings, &secrets, env.store.get(), nullptr, kLimit);
    TestSupport::await(account.load());
    QVERIFY(!account.currentUser());
    TestSupport::await(account.logout());
    for (const QByteArray &request : server.requests()) {
      QVERIFY2(!request.contains("X-Injected"), request.constData());
      QVERIFY2(!request.contains("Authorization"), request.constData());
    }
  }
};

QTEST_GUILESS_MAIN(HostileServerTest)
#include "hostile_server_test.moc"
