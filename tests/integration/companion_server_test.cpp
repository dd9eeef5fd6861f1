/*
 * Runs a companion server over HTTP and checks its account rules, its sessions and its song list
 * from the outside: by the status and JSON body of its answers and by the accounts file it leaves
 * on disk. One server and one data folder last for the whole run, so accounts made in one test are
 * still there in the next. Qt Test calls the slots in the order they are declared, and the first
 * test counts on an empty folder. Tests that need another songs folder or a damaged accounts file
 * start a server of their own.
 */
#include "support/companion_server.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QUrl>

#include <fstream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace json = boost::json;

namespace {

// A body that is not JSON, or is JSON but not an object, gives an empty object. Lookups with
// if_contains then find nothing and the check after them fails, while at() throws on a missing
// key.
json::object parseObject(const QByteArray &bytes) {
  boost::system::error_code error;
  // The length is passed along because the view would otherwise end at the first zero byte. With
  // an error code given, a parse error is reported there and not thrown.
  json::value value = json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), error);
  return !error && value.is_object() ? value.as_object() : json::object();
}

// Takes the pointer if_contains returns, so a missing key (null) and a value that is not a string
// both read as an empty text.
QString text(const json::value *v) {
  return v && v->is_string() ? QString::fromUtf8(std::string_view(v->as_string())) : QString();
}

QList<QPair<QByteArray, QByteArray>> bearer(const QString &token) {
  return {{QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()}};
}

}  // namespace

// The stand-in server's account keeping: what it writes to disk, and what it refuses.
class CompanionServerTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_data;
  // Declared after the folder, so it is destroyed before the folder is removed.
  CompanionServer m_server;

  QString accountsFile() const { return m_data.filePath(QStringLiteral("accounts.json")); }

  // Returns the new session's token, or an empty text if the sign-up was refused. QVERIFY cannot
  // be used here, as it returns without a value; the warning shows the status, and the caller's
  // check fails on the empty token. The arguments go into the JSON unescaped, so they must hold no
  // quotes or backslashes.
  QString signUp(const QString &email, const QString &password) {
    const QByteArray body = QStringLiteral(R"({"name":"Ada","email":"%1","password":"%2"})").arg(email, password).toUtf8();
    const CompanionServer::Answer answer = m_server.request("POST", QStringLiteral("/api/register"), body);
    if (answer.status != 201) qWarning("sign-up answered %d", answer.status);
    return text(parseObject(answer.body).if_contains("token"));
  }

 private slots:
  void initTestCase() {
    CompanionServer::Options options;
    options.dataDir = m_data.path();
    options.hashRounds = 0;  // the server's own: the stored hash's cost is checked here
    QVERIFY(m_server.start(options));
  }

  // Only salted slow hashes and token digests reach the file; the file is private and no
  // temporary files are left next to it.
  void accountsFileHoldsNoSecrets() {
    const QString token1 = signUp(QStringLiteral("a@example.com"), QStringLiteral("same-password"));
    const QString token2 = signUp(QStringLiteral("b@example.com"), QStringLiteral("same-password"));
    QCOMPARE(token1.size(), 64);
    QVERIFY(token1 != token2);

    const QByteArray file = TestSupport::readFile(accountsFile());
    QVERIFY(!file.contains("same-password"));
    QVERIFY(!file.contains(token1.toUtf8()));
    QVERIFY(!file.contains(token2.toUtf8()));
    const json::array users = parseObject(file).at("users").as_array();
    // Exactly the two accounts above: a test that signs someone up must not run before this one.
    QCOMPARE(users.size(), size_t(2));
    const json::object &p1 = users[0].as_object().at("password").as_object();
    const json::object &p2 = users[1].as_object().at("password").as_object();
    QCOMPARE(text(p1.if_contains("algorithm")), QStringLiteral("pbkdf2-hmac-sha512"));
    QVERIFY(p1.at("iterations").as_int64() >= 100000);
    // Both accounts have the same password, so equal hashes would show that the salt is not used
    // per account.
    QVERIFY(text(p1.if_contains("salt")) != text(p2.if_contains("salt")));
    QVERIFY(text(p1.if_contains("hash")) != text(p2.if_contains("hash")));

    QCOMPARE(QFile::permissions(accountsFile()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // found.
    QCOMPARE(QDir(m_data.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("accounts.json")});
  }

  void requestsWithoutAValidTokenAre401_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    // Four paths with two rows each: one sends no Authorization header at all, the other a token
    // that no sign-in gave out.
    for (const char *path : {"/api/me", "/api/me/update", "/api/me/delete", "/api/logout"}) {
      const QByteArray method = QByteArray(path) == "/api/me" ? "GET" : "POST";
      QTest::newRow((QByteArray(path) + " no token").constData()) << method << QString::fromLatin1(path) << QString();
      QTest::newRow((QByteArray(path) + " bad token").constData()) << method << QString::fromLatin1(path)
                                                                   << QStringLiteral("00ff");
    }
  }
  void requestsWithoutAValidTokenAre401() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, token);
    const auto answer = m_server.request(method, path, method == "POST" ? QByteArray("{}") : QByteArray(),
                                         token.isEmpty() ? QList<QPair<QByteArray, QByteArray>>() : bearer(token));
    QCOMPARE(answer.status, 401);
    QVERIFY(!text(parseObject(answer.body).if_contains("error")).isEmpty());
  }

  // Sessions survive a restart; logging out ends just the one session.
  void sessionsSurviveRestartUntilLogout() {
    const QString first = signUp(QStringLiteral("c@example.com"), QStringLiteral("pw-123456"));
    // The account was made with a lower-case address, so this sign-in also shows that the case of
    // an e-mail does not matter.
    const auto login = m_server.request("POST", QStringLiteral("/api/login"),
                                        R"({"email":"C@EXAMPLE.com","password":"pw-123456"})");
    QCOMPARE(login.status, 200);
    const QString second = text(parseObject(login.body).if_contains("token"));

    // After the restart the sessions can only come from the data folder.
    m_server.stop();
    QVERIFY(m_server.start({{}, m_data.path(), {}}));
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(first)).status, 200);
    QCOMPARE(m_server.request("POST", QStringLiteral("/api/logout"), "{}", bearer(first)).status, 200);
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(first)).status, 401);
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(second)).status, 200);
  }

  void badAccountRequests_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("not JSON") << "/api/register" << QByteArray("name=x") << 400;
    // A name of spaces alone counts as empty.
    QTest::newRow("empty name") << "/api/register" << QByteArray(R"({"name":"  ","email":"n@x.com","password":"secret1"})") << 400;
    QTest::newRow("no e-mail") << "/api/register" << QByteArray(R"({"name":"N","email":"nope","password":"secret1"})") << 400;
    QTest::newRow("short password") << "/api/register" << QByteArray(R"({"name":"N","email":"n@x.com","password":"123"})") << 400;
    QTest::newRow("unknown e-mail") << "/api/login" << QByteArray(R"({"email":"nobody@x.com","password":"secret1"})") << 401;
    // A password of the wrong JSON type is refused as a failed sign-in, 401, and not as a
    // malformed request.
    QTest::newRow("password a number") << "/api/login" << QByteArray(R"({"email":"a@example.com","password":1})") << 401;
  }
  void badAccountRequests() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const auto answer = m_server.request("POST", path, body);
    QCOMPARE(answer.status, status);
    QVERIFY(!text(parseObject(answer.body).if_contains("error")).isEmpty());
  }

  // The program's sign-up form asks for 4 characters; the server takes them.
  void fourCharacterPasswordsAreTaken() {
    QVERIFY(!signUp(QStringLiteral("four@example.com"), QStringLiteral("abcd")).isEmpty());
    // Four characters, but eight bytes in UTF-8.
    QVERIFY(!signUp(QStringLiteral("turkish@example.com"), QStringLiteral("şğüç")).isEmpty());
  }

  // Each account keeps its 10 newest sign-ins: an 11th ends the oldest, and the file does not
  // grow with every sign-in.
  void signInsPerAccountAreCapped() {
    // The sign-up opens a session as well: with the 11 sign-ins below that makes 12 tokens, so 0
    // and 1 have ended and 2 to 11 still work.
    QList<QString> tokens{signUp(QStringLiteral("many@example.com"), QStringLiteral("pw-many"))};
    for (int i = 0; i < 11; ++i) {
      const auto login = m_server.request("POST", QStringLiteral("/api/login"),
                                          R"({"email":"many@example.com","password":"pw-many"})");
      QCOMPARE(login.status, 200);
      tokens.append(text(parseObject(login.body).if_contains("token")));
    }
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(tokens[0])).status, 401);
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(tokens[1])).status, 401);
    for (int i = 2; i < tokens.size(); ++i)
      QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(tokens[i])).status, 200);
  }

  // A token is accepted for 30 days after its sign-in.
  void tokensExpire() {
    const QString token = signUp(QStringLiteral("old@example.com"), QStringLiteral("pw-old1"));
    // The token works before the file is edited, so the 401 at the end comes from its age.
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(token)).status, 200);
    // Stopped before the edit, so that the next start reads the changed file.
    m_server.stop();
    json::object root = parseObject(TestSupport::readFile(accountsFile()));
    const auto now = QDateTime::currentSecsSinceEpoch();
    // Ages every session in the file, those of earlier tests included; later tests cannot use an
    // earlier token. 31 days are 2,678,400 seconds, one day past the limit.
    for (json::value &session : root["sessions"].as_array())
      session.as_object()["createdAt"] = now - 31LL * 24 * 60 * 60;
    QVERIFY(TestSupport::writeFile(accountsFile(), QByteArray::fromStdString(json::serialize(root))));
    QVERIFY(m_server.start({{}, m_data.path(), {}}));
    QCOMPARE(m_server.request("GET", QStringLiteral("/api/me"), {}, bearer(token)).status, 401);
  }

  // File names that are not UTF-8 still give a valid UTF-8 song list, and with path ids the
  // songs are served under the ids the list gives.
  void fileNamesThatAreNotUtf8() {
    QTemporaryDir songs;
    // The path is built from bytes, as a QString could not carry the lone 0xff byte of the name
    // below.
    const QByteArray folder = QFile::encodeName(songs.path());
    {
      // The inner block closes the stream, so the file is complete before the server starts.
      std::ofstream bad((folder + "/bad\xff name.mp3").toStdString(), std::ios::binary);  // the bytes as they are
      bad << "ID3";
      QVERIFY(bad.good());
    }
    QVERIFY(TestSupport::writeFile(songs.filePath(QStringLiteral("Albüm/good one.mp3")), "ID3"));
    CompanionServer server;
    CompanionServer::Options options;
    options.songsDir = songs.path();
    options.pathIds = true;
    QVERIFY(server.start(options));
    const auto list = server.fetch(QStringLiteral("/api/songs"));
    QCOMPARE(list.status, 200);
    // Decoding turns invalid bytes into U+FFFD, which encodes to other bytes, so only valid UTF-8
    // comes back unchanged.
    QVERIFY(QString::fromUtf8(list.body).toUtf8() == list.body);  // valid UTF-8 throughout
    const json::array songsList = parseObject(list.body).at("songs").as_array();
    QCOMPARE(songsList.size(), 2u);
    for (const json::value &song : songsList) {
      const QString id = text(song.as_object().if_contains("id"));
      // The slash between folder and file name is percent-encoded too, so the whole id travels as
      // one path segment.
      const auto served = server.fetch(QStringLiteral("/api/stream/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
      QVERIFY2(served.status == 200 || served.status == 206, qPrintable(id));
    }
  }

  // A damaged accounts file stops the server instead of being overwritten.
  void damagedAccountsFileIsKept() {
    // A folder of its own, so the shared server's accounts stay intact.
    QTemporaryDir data;
    const QString file = data.filePath(QStringLiteral("accounts.json"));
    QVERIFY(TestSupport::writeFile(file, "{\"users\": [ broken"));
    CompanionServer server;
    // Has to be set before the start that logs the warning; the test also fails if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not come up")));
    QVERIFY(!server.start({{}, data.path(), {}}));
    QCOMPARE(TestSupport::readFile(file), QByteArray("{\"users\": [ broken"));
  }

  void unknownPathsAnswerJsonErrors() {
    const auto answer = m_server.request("GET", QStringLiteral("/api/nothing"));
    QCOMPARE(answer.status, 404);
    QVERIFY(!text(parseObject(answer.body).if_contains("error")).isEmpty());
  }

  void cleanupTestCase() { m_server.stop(); }
};

// Needs only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(CompanionServerTest)
#include "companion_server_test.moc"
