/*
 * Drives AccountService through sign-up, sign-in, start-up, rename, sign-out and deletion over
 * real HTTP on loopback, and checks three places after a step: what the service holds in memory,
 * what lies in the secret store and the preferences, and what the server received. For each test,
 * init() builds fresh stores and a service on top of them, and cleanup() takes them down in the
 * reverse order. Tests prepare a state either through the service itself or by writing the token
 * and user straight into the stores, followed by load(), which is when the service picks them up.
 * Failures are set up beforehand as a server fault, a closed port or an unavailable secret store.
 */
#include "models/json_form.h"
#include "platform/secret_store.h"
#include "services/account_service.h"
#include "foundation/errors.h"
#include "foundation/guarded.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "support/await_task.h"
#include "support/companion_server.h"
#include "support/debug_lines.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <map>
#include <memory>

using namespace std::chrono_literals;
namespace json = boost::json;
using TestSupport::await;

namespace {

// An in-memory secret store that can also be "not there", as on a machine without one.
class FakeSecretStore : public SecretStore {
 public:
  std::map<QString, QString> entries;
  // While this is false, read, write and remove throw from check(); token() still works, so a test
  // can look at the entries of a store that is "not there".
  bool available = true;
  std::chrono::milliseconds readDelay{0};  // a slow secret service
  std::chrono::milliseconds writeDelay{0};
  // Counts writes that have started, including those still waiting or about to fail.
  // serviceGoneWhileWaiting watches it to catch a sign-in in the middle of its write.
  int writesBegun = 0;

  QCoro::Task<std::optional<QString>> read(const QString &name) override {
    co_await pause(readDelay);
    check();
    const auto it = entries.find(name);
    // A missing name is an empty optional and not an error, so the caller can tell "nothing
    // stored" from "no secret store", which throws.
    co_return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  QCoro::Task<> write(const QString &name, const QString &secret) override {
    // Counted before the pause; after it, a test could not see that a write is under way but not
    // yet done.
    ++writesBegun;
    co_await pause(writeDelay);
    // Checked after the pause and before the map is touched, so a failed write leaves the earlier
    // entry as it was.
    check();
    entries[name] = secret;
    co_return;
  }
  QCoro::Task<> remove(const QString &name) override {
    check();
    // Erasing a name that is not there does nothing, so removing twice is no error.
    entries.erase(name);
    co_return;
  }
  static QCoro::Task<> pause(std::chrono::milliseconds delay) {
    // With no delay set the coroutine finishes at once, without a turn of the event loop, so tests
    // that leave the delays at zero are not slowed.
    if (delay.count() <= 0) co_return;
    QTimer wait;
    wait.setSingleShot(true);
    // The timer has to be running before it is awaited, since the wait ends at its next timeout.
    // It lives in the coroutine's frame and so lasts as long as the wait.
    wait.start(delay);
    co_await wait;
  }
  // Reads the map directly, past the delays and the availability check, for use in test
  // assertions.
  std::optional<QString> token() const {
    const auto it = entries.find(QStringLiteral("account_token"));
    return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
  }

 private:
  void check() const {
    if (!available) throw SecretStoreError(QStringLiteral("no secret service"), true);
  }
};

// The value must hold a JSON string. It is decoded as UTF-8, so texts with letters beyond ASCII
// compare correctly.
QString text(const json::value &v) { return QString::fromUtf8(std::string_view(v.as_string())); }

// The AccountException's message, or a description of what was thrown instead.
template <typename T>
QString accountMessage(const TestSupport::Outcome<T> &outcome) {
  // Tests compare the result with the exact expected message, so a failure of another kind appears
  // in the mismatch as one of the bracketed texts instead of just "no match".
  if (const auto *e = outcome.template errorAs<AccountException>()) return e->message();
  if (const auto *e = outcome.template errorAs<VirelError>()) return QStringLiteral("<other error: %1>").arg(e->message());
  return outcome.error ? QStringLiteral("<foreign error>") : QStringLiteral("<no error>");
}

// Gives -1 when the outcome holds no AccountException. An empty optional would be ambiguous there,
// because an AccountException itself has no status when no answer arrived.
template <typename T>
std::optional<int> accountStatus(const TestSupport::Outcome<T> &outcome) {
  const auto *e = outcome.template errorAs<AccountException>();
  return e ? e->status() : std::optional<int>(-1);
}

}  // namespace

// AccountService against the stand-in companion server on loopback, with the real preference
// store in a temporary folder and an in-memory secret store.
class AccountServiceTest : public QObject {
  Q_OBJECT

  CompanionServer m_server;
  // The members are declared in order of dependence: the store's file lies in the folder, the
  // settings use the store, and the service uses all of them. Destruction runs the other way, so
  // keep this order.
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<PreferenceStore> m_store;
  std::unique_ptr<SettingsService> m_settings;
  FakeSecretStore m_secrets;
  std::unique_ptr<AccountService> m_account;
  // Not set back by init(), so addresses stay distinct across all tests of one run.
  int m_counter = 0;
  // The service's time limit in these tests: long enough for a sign-up (a deliberately slow
  // password hash on the server) on a slow, sanitized build, short enough to wait out.
  static constexpr auto kLimit = 5000ms;

  QString uniqueEmail() { return QStringLiteral("user%1@example.com").arg(++m_counter); }

  // A fresh service over the same stores, as after a restart.
  AccountService &restart() {
    // The new service is built before the assignment destroys the old one. It gets plain pointers
    // to the stores, which must outlive it. Nothing is loaded here: the caller runs load() on the
    // returned reference, which is valid until the next restart. A QSignalSpy on the old service
    // hears nothing from the new one.
    m_account = std::make_unique<AccountService>(m_settings.get(), &m_secrets, m_store.get(), nullptr, kLimit);
    return *m_account;
  }

  // Signs up a new account through the service; returns its e-mail.
  QString signUp(const QString &name = QStringLiteral("Ada")) {
    const QString email = uniqueEmail();
    const auto outcome = await(m_account->registerUser(name, email, QStringLiteral("secret1")));
    // QVERIFY cannot stand here, as it returns without a value from the function it is in. A
    // failed sign-up is therefore just logged, and the calling test's own checks have to notice
    // it.
    if (outcome.error) qWarning("sign-up failed");
    return email;
  }

  // Writes both halves of a stored sign-in behind the service's back: the token as a secret, the
  // user as JSON in the preferences. The running service does not notice until load() is called,
  // so call this first.
  void storeSignIn(const QString &token, const AppUser &user) {
    m_secrets.entries[QStringLiteral("account_token")] = token;
    m_store->setString(QStringLiteral("account_user"), JsonForm::serialize(user.toJson()));
  }

  // True when no preference value holds `secret`.
  bool preferencesFreeOf(const QString &secret) const {
    // Looks into text and text list values; the other kinds are passed over. A list is joined with
    // line breaks, which leaves each item whole, so one search covers them all.
    for (const QString &key : m_store->keys()) {
      const auto value = m_store->value(key);
      if (const auto *s = std::get_if<QString>(&*value); s && s->contains(secret)) return false;
      if (const auto *l = std::get_if<QStringList>(&*value); l && l->join(u'\n').contains(secret)) return false;
    }
    return true;
  }

  // A failing QVERIFY here returns from this helper alone. The test is marked as failed, but its
  // remaining lines still run. The last check covers the plain-text place a token may have been in
  // before load() moved it.
  void verifySignedOutAndForgotten() {
    QVERIFY(!m_account->isSignedIn());
    QVERIFY(!m_secrets.token());
    QVERIFY(!m_store->contains(QStringLiteral("account_user")));
    QVERIFY(!m_store->contains(QStringLiteral("account_token")));
  }

  // Searches from the newest request back, so repeated calls to one path yield the latest. The
  // result is a copy because the list is local; without a match it is an empty object.
  json::object lastRequest(const char *path) {
    const json::array requests = m_server.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->as_object().at("path").as_string() == path) return it->as_object();
    return {};
  }

 private slots:
  // One server serves the whole run. If it does not start, Qt Test runs none of the test
  // functions.
  void initTestCase() { QVERIFY(m_server.start()); }

  // Runs before each test and also before each data row, so rows do not see each other's accounts
  // in the stores or each other's faults.
  void init() {
    QVERIFY(m_server.reset());
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<PreferenceStore>(m_dir->filePath(QStringLiteral("prefs.sqlite")));
    m_settings = std::make_unique<SettingsService>(m_store.get());
    // The slash at the end is deliberate input: the tests look up requests under paths such as
    // "/api/register", so the service has to join address and path without doubling it.
    m_store->setString(QStringLiteral("server_address"), m_server.address() + QStringLiteral("/"));
    // Also puts back the delays, the availability and the write counter that an earlier test may
    // have changed.
    m_secrets = FakeSecretStore();
    restart();
  }

  // The service goes first because it holds pointers to the settings and the store. The folder
  // goes last, since the store keeps its database file there.
  void cleanup() {
    m_account.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
  }

  void registerSignsInAndRemembers() {
    // The spy has to be connected before the call, or signals sent during it are missed. The check
    // below asks for at least one signal, so extra ones do no harm.
    QSignalSpy changed(m_account.get(), &AccountService::changed);
    const QString email = uniqueEmail();
    const auto outcome = await(m_account->registerUser(QStringLiteral("Ada"), email, QStringLiteral("secret1")));
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.value->name(), QStringLiteral("Ada"));
    QCOMPARE(outcome.value->email(), email);
    QVERIFY(m_account->isSignedIn());
    QCOMPARE(*m_account->currentUser(), *outcome.value);
    QVERIFY(changed.count() >= 1);
    QVERIFY(!m_account->isSessionOnly());

    // A missing token becomes an empty text, which fails the length check below with a readable
    // message instead of dereferencing an empty optional.
    const QString token = m_secrets.token().value_or(QString());
    QCOMPARE(token.size(), 64);  // 256 random bits in hex
    QCOMPARE(*m_store->getString(QStringLiteral("account_user")), JsonForm::serialize(outcome.value->toJson()));
    QVERIFY(preferencesFreeOf(token));

    // The request: JSON headers, members in order, no token yet.
    json::object request = lastRequest("/api/register");
    QCOMPARE(text(request["method"]), QStringLiteral("POST"));
    const QString expected = QStringLiteral(R"({"name":"Ada","email":"%1","password":"secret1"})").arg(email);
    QCOMPARE(text(request["body"]), expected);
    const json::object &headers = request["headers"].as_object();
    QCOMPARE(text(headers.at("content-type")), QStringLiteral("application/json"));
    QCOMPARE(text(headers.at("accept")), QStringLiteral("application/json"));
    QVERIFY(!headers.contains("authorization"));

    // After a restart the stored sign-in is confirmed with the bearer token.
    QVERIFY(!await(restart().load()).error);
    QVERIFY(m_account->isSignedIn());
    QCOMPARE(text(lastRequest("/api/me")["headers"].as_object().at("authorization")), QStringLiteral("Bearer ") + token);
  }

  // With every debug line on, an account's whole life (sign-up, a wrong and a right sign-in,
  // the stored sign-in confirmed after a restart, a rename, sign-out, deletion) is told step by
  // step, and no line holds a password, a token (whole or in part) or the header that carries it.
  void debugLinesHoldNoSecret() {
    const DebugLines log;
    const QString password = QStringLiteral("pw-Kq7-first");
    const QString wrong = QStringLiteral("pw-Kq7-wrong");
    const QString email = uniqueEmail();
    QStringList tokens;
    QVERIFY(!await(m_account->registerUser(QStringLiteral("Ada"), email, password)).error);
    // Each token is noted right after its sign-in, because logout and deletion remove it from the
    // secret store.
    tokens.append(m_secrets.token().value_or(QString()));
    QVERIFY(!await(m_account->logout()).error);
    QVERIFY(await(m_account->login(email, wrong)).errorAs<AccountException>());
    QVERIFY(!await(m_account->login(email, password)).error);
    tokens.append(m_secrets.token().value_or(QString()));
    QVERIFY(!await(restart().load()).error);
    QVERIFY(m_account->isSignedIn());
    QVERIFY(!await(m_account->updateProfile(QStringLiteral("Ada L."))).error);
    QVERIFY(!await(m_account->deleteAccount(password)).error);
    QVERIFY(!m_account->isSignedIn());

    // These lines must be present for the search for secrets below to mean anything: a log that
    // caught nothing would pass it as well.
    for (const char *step :
         {"virel.http: POST /api/register -> 201", "virel.account: sign-up: signed in as user ",
          "virel.http: POST /api/logout -> 200", "virel.account: signed out",
          "virel.http: POST /api/login -> 401", "virel.account: sign-in failed: status 401",
          "virel.http: POST /api/login -> 200", "virel.account: sign-in: signed in as user ",
          "virel.http: GET /api/me -> 200", "virel.account: stored sign-in of user ",
          "virel.http: POST /api/me/update -> 200", "virel.http: POST /api/me/delete -> 200",
          "virel.account: account deleted"})
      QVERIFY2(!log.holding(QString::fromLatin1(step)).isEmpty(), qPrintable(QString::fromLatin1(step) + u'\n' + QString::fromUtf8(log.text())));

    QStringList secrets{password, wrong, QStringLiteral("authorization"), QStringLiteral("bearer")};
    for (const QString &token : std::as_const(tokens)) {
      // The pieces are taken for a length of 64: characters 0 to 11, 26 to 37 and 52 to 63. The
      // middle one has 26 characters on either side, so a line that shows just the start, middle
      // or end of a token is caught too.
      QCOMPARE(token.size(), 64);
      secrets << token << token.left(12) << token.mid(26, 12) << token.right(12);
    }
    for (const QString &secret : std::as_const(secrets))
      QVERIFY2(log.holding(secret).isEmpty(), qPrintable(secret + QStringLiteral(" in: ") + log.holding(secret).join(u'\n')));
  }

  void loginFailures_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    // signUp() uses the password "secret1", so this one is refused by the server itself, without a
    // fault being set.
    QTest::newRow("wrong password") << "wrong-one" << QStringLiteral("E-posta veya şifre hatalı.") << 401;
  }
  void loginFailures() {
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(int, status);
    const QString email = signUp();
    // Sign-up leaves the service signed in, and a failed sign-in does not change that. Without
    // this logout the signed-out check at the end would fail.
    QVERIFY(!await(m_account->logout()).error);
    const auto outcome = await(m_account->login(email, password));
    const AccountException *error = outcome.errorAs<AccountException>();
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    QCOMPARE(error->status(), std::optional<int>(status));
    verifySignedOutAndForgotten();
  }

  void registerWithTakenEmailOrEmptyName() {
    const QString email = signUp();
    auto taken = await(m_account->registerUser(QStringLiteral("Bob"), email, QStringLiteral("secret1")));
    QCOMPARE(accountMessage(taken), QStringLiteral("Bu e-posta adresi zaten kayıtlı."));
    // A new e-mail, so that the empty name is the one thing wrong with this request.
    auto empty = await(m_account->registerUser(QStringLiteral(""), uniqueEmail(), QStringLiteral("secret1")));
    QCOMPARE(accountMessage(empty), QStringLiteral("İsim boş olamaz."));
    QCOMPARE(accountStatus(empty), std::optional<int>(400));
    QCOMPARE(m_account->currentUser()->email(), email);  // still the first account
  }

  // The answer's "error" member is shown as the server wrote it, a number as its text; without
  // one, the fixed fallback with the status.
  void errorMessages_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");  // "html": an HTML error page
    QTest::addColumn<QString>("message");
    QTest::newRow("html 500") << 500 << "html" << QStringLiteral("İstek başarısız (500)");
    QTest::newRow("numeric error") << 400 << R"({"error": 42})" << QStringLiteral("42");
    // A null counts as no message, unlike the number above, which is shown as its text.
    QTest::newRow("null error") << 403 << R"({"error": null})" << QStringLiteral("İstek başarısız (403)");
    QTest::newRow("no error member") << 409 << R"({"message": "x"})" << QStringLiteral("İstek başarısız (409)");
    // Here "error" is an element of an array and not a member of an object, so the fallback
    // applies.
    QTest::newRow("array body") << 400 << R"(["error"])" << QStringLiteral("İstek başarısız (400)");
    // A redirect is reported as a failed request with its own status.
    QTest::newRow("redirect") << 302 << R"({})" << QStringLiteral("İstek başarısız (302)");
    QTest::newRow("error text") << 401 << R"({"error": "Hesap kilitli."})" << QStringLiteral("Hesap kilitli.");
  }
  void errorMessages() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    json::object fault{{"path", "/api/login"}, {"status", status}};
    // The body "html" is not sent as it stands; it selects the server's HTML error page. Other
    // bodies go out literally.
    if (body == QLatin1String("html")) fault["kind"] = "html";
    else fault["body"] = body.toStdString();
    QVERIFY(m_server.setFault(fault));
    const auto outcome = await(m_account->login(QStringLiteral("a@example.com"), QStringLiteral("x")));
    const AccountException *error = outcome.errorAs<AccountException>();
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    QCOMPARE(error->status(), std::optional<int>(status));
    verifySignedOutAndForgotten();
  }

  // Answers of the wrong form fail the call (not as an account message) and store nothing.
  void badSignInAnswersStoreNothing_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    // A row fills either the body or the kind. All of them answer with status 200, so it is the
    // form of the answer that makes the sign-in fail.
    QTest::newRow("no token") << R"({"user": {"id": "1", "name": "A", "email": "a@x"}})" << "";
    QTest::newRow("numeric token") << R"({"user": {"id": "1", "name": "A", "email": "a@x"}, "token": 5})" << "";
    QTest::newRow("user a text") << R"({"user": "A", "token": "t"})" << "";
    QTest::newRow("no user") << R"({"token": "t"})" << "";
    QTest::newRow("invalid UTF-8") << "" << "invalid-utf8";
    QTest::newRow("wrong shape") << "" << "wrong-shape";
    QTest::newRow("huge") << "" << "huge";
  }
  void badSignInAnswersStoreNothing() {
    QFETCH(QString, body);
    QFETCH(QString, kind);
    json::object fault{{"path", "/api/login"}, {"status", 200}};
    if (kind.isEmpty()) fault["body"] = body.toStdString();
    else fault["kind"] = kind.toStdString();
    // 8 << 20 is 8,388,608 bytes, or 8 MiB.
    if (kind == QLatin1String("huge")) fault["hugeBytes"] = 8 << 20;
    QVERIFY(m_server.setFault(fault));
    QSignalSpy changed(m_account.get(), &AccountService::changed);
    const auto outcome = await(m_account->login(QStringLiteral("a@example.com"), QStringLiteral("x")));
    QVERIFY(outcome.finished);
    QVERIFY(outcome.error);
    QVERIFY(!outcome.errorAs<AccountException>());
    // 4500 ms in all, which is below the service's limit of 5000 ms: a bad answer has to be turned
    // down when it is seen, not when the time runs out.
    QVERIFY(outcome.elapsedMs < 1500 + 3000);
    QCOMPARE(changed.count(), 0);
    verifySignedOutAndForgotten();
  }

  void storedUserShowsWhileServerIsDown() {
    // This user was never registered on the server, so the name and e-mail checked below can have
    // come from the stored copy alone.
    storeSignIn(QStringLiteral("a-token"), AppUser(QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("ada@x")));
    m_store->setString(QStringLiteral("server_address"),
                       QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort()));
    QSignalSpy changed(m_account.get(), &AccountService::changed);
    const auto outcome = await(m_account->load());
    QVERIFY(!outcome.error);
    QVERIFY(m_account->isSignedIn());
    QCOMPARE(m_account->currentUser()->name(), QStringLiteral("Ada"));
    QCOMPARE(m_account->currentUser()->email(), QStringLiteral("ada@x"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m_secrets.token(), std::optional<QString>(QStringLiteral("a-token")));
    QVERIFY(m_store->contains(QStringLiteral("account_user")));
  }

  void storedUserStaysWhenServerIsSilentOrFailing_data() {
    QTest::addColumn<QString>("fault");
    // This row can end only by a time limit, since no answer comes; the other row gets its answer
    // at once.
    QTest::newRow("silent") << R"({"path": "/api/me", "hang": true})";
    QTest::newRow("500") << R"({"path": "/api/me", "status": 500})";
  }
  void storedUserStaysWhenServerIsSilentOrFailing() {
    QFETCH(QString, fault);
    QVERIFY(m_server.setFault(json::parse(fault.toStdString()).as_object()));
    storeSignIn(QStringLiteral("a-token"), AppUser(QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("ada@x")));
    const auto outcome = await(m_account->load());
    QVERIFY(!outcome.error);
    QVERIFY(m_account->isSignedIn());
    QVERIFY(m_secrets.token());
  }

  // The counterpart to a silent or failing server: here the server does answer and refuses the
  // token, so the stored sign-in is deleted. load() itself still ends without an error.
  void rejectedTokenSignsOutAndForgets() {
    storeSignIn(QStringLiteral("not-a-valid-token"), AppUser(QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("ada@x")));
    QSignalSpy changed(m_account.get(), &AccountService::changed);
    const auto outcome = await(m_account->load());
    QVERIFY(!outcome.error);
    verifySignedOutAndForgotten();
    QVERIFY(changed.count() >= 1);
  }

  // The server's answer refreshes the stored user.
  void loadRefreshesTheUser() {
    signUp(QStringLiteral("Ada"));
    const QString token = *m_secrets.token();
    // Keeps the valid token but plants an outdated user, and the restart drops the one held in
    // memory. The name "Ada" can then come back only through the server's answer.
    storeSignIn(token, AppUser(QStringLiteral("stale"), QStringLiteral("Old Name"), QStringLiteral("old@x")));
    QVERIFY(!await(restart().load()).error);
    QCOMPARE(m_account->currentUser()->name(), QStringLiteral("Ada"));
    QVERIFY(m_store->getString(QStringLiteral("account_user"))->contains(QStringLiteral("\"name\":\"Ada\"")));
  }

  // A successful answer without a user is neither a refusal nor an outage: load() passes on the
  // DecodeError, yet the sign-in is kept.
  void meAnswerWithoutUserFailsLoad() {
    QVERIFY(m_server.setFault({{"path", "/api/me"}, {"body", R"({"ok": true})"}}));
    storeSignIn(QStringLiteral("t"), AppUser(QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("ada@x")));
    const auto outcome = await(m_account->load());
    QVERIFY(outcome.errorAs<DecodeError>());
    QVERIFY(m_account->isSignedIn());  // the stored user remains held
  }

  // A token from an older version, kept in plain text, moves into the secret store.
  // A service that goes away while it waits for the secret store does nothing more once the
  // wait ends: no request, no write, and (under the sanitizer) no touch of the gone service.
  void serviceGoneWhileWaiting_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("start-up read") << QStringLiteral("load");
    QTest::newRow("sign-in write") << QStringLiteral("login");
  }
  void serviceGoneWhileWaiting() {
    QFETCH(QString, operation);
    const QString email = uniqueEmail();
    QVERIFY(!await(m_account->registerUser(QStringLiteral("Ada"), email, QStringLiteral("secret1"))).error);
    const std::optional<QString> userBefore = m_store->getString(QStringLiteral("account_user"));
    // Set after the sign-up so that it is not slowed. Each wait now lasts 100 ms, which leaves
    // time to destroy the service within it.
    m_secrets.readDelay = m_secrets.writeDelay = 100ms;
    const int writesBefore = m_secrets.writesBegun;
    if (operation == u"load") {
      // Started without waiting for its end, as the test has to go on while load() is still held
      // up by the secret store.
      Guarded::run(m_account->load(), QStringLiteral("test -> AccountService.load"));
    } else {
      // The service pointer and the e-mail are parameters, not captures. Parameters are copied
      // into the coroutine's frame, while captures would live in the lambda object, which is gone
      // at the end of this statement, long before the coroutine resumes.
      Guarded::run(
          [](AccountService *account, QString email) -> QCoro::Task<> {
            co_await account->login(email, QStringLiteral("secret1"));
          }(m_account.get(), email),
          QStringLiteral("test -> AccountService.login"));
      QTRY_COMPARE(m_secrets.writesBegun, writesBefore + 1);  // signed in, now storing the token
    }
    // Taken after the sign-in's own request has been made, so a difference later means a request
    // sent after the service was gone.
    const std::size_t requestsBefore = m_server.requests().size();
    m_account.reset();
    // Four times the store's delay, with the event loop running, so that the pending wait does end
    // and its continuation gets the chance to misbehave.
    QTest::qWait(400);
    QCOMPARE(m_server.requests().size(), requestsBefore);
    QCOMPARE(m_store->getString(QStringLiteral("account_user")), userBefore);
  }

  void plainTokenMigrates() {
    signUp();
    const QString token = *m_secrets.token();
    // Moves the real token from the secret store to the preferences by hand. The stored user from
    // the sign-up stays, and the token is still valid on the server.
    m_secrets.entries.clear();
    m_store->setString(QStringLiteral("account_token"), token);
    QVERIFY(!await(restart().load()).error);
    QVERIFY(m_account->isSignedIn());
    QVERIFY(!m_store->contains(QStringLiteral("account_token")));
    QCOMPARE(m_secrets.token(), std::optional<QString>(token));
    QVERIFY(preferencesFreeOf(token));
  }

  void plainTokenRejectedIsDeleted() {
    m_store->setString(QStringLiteral("account_token"), QStringLiteral("old-invalid-token"));
    // The user is needed as well: without a readable one load() does not ask the server, and the
    // token would not be refused.
    m_store->setString(QStringLiteral("account_user"), QStringLiteral(R"({"id":"1","name":"A","email":"a@x"})"));
    QVERIFY(!await(m_account->load()).error);
    verifySignedOutAndForgotten();
  }

  // Without a readable user nobody is signed in; the token stays until the next change.
  void unreadableUserMeansSignedOut_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << "{nope";
    QTest::newRow("an array") << R"(["a"])";
    QTest::newRow("missing") << "";
  }
  void unreadableUserMeansSignedOut() {
    QFETCH(QString, stored);
    m_secrets.entries[QStringLiteral("account_token")] = QStringLiteral("t");
    // For the "missing" row the key is not written at all, rather than written with an empty
    // value.
    if (!stored.isEmpty()) m_store->setString(QStringLiteral("account_user"), stored);
    QSignalSpy changed(m_account.get(), &AccountService::changed);
    QVERIFY(!await(m_account->load()).error);
    QVERIFY(!m_account->isSignedIn());
    // One signal is expected even though nobody was signed in before or after.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_secrets.token(), std::optional<QString>(QStringLiteral("t")));
    QVERIFY(m_server.requests().empty());  // the server is not asked
  }

  void updateProfileSendsWhatItIsGiven() {
    signUp(QStringLiteral("Ada"));
    // A null name means "leave it as it is": the member is left out of the body, and the answer
    // still brings the full user.
    auto same = await(m_account->updateProfile(QString()));
    QVERIFY(!same.error);
    QCOMPARE(text(lastRequest("/api/me/update")["body"]), QStringLiteral("{}"));
    QCOMPARE(same.value->name(), QStringLiteral("Ada"));

    auto renamed = await(m_account->updateProfile(QStringLiteral("Ada Lovelace")));
    QVERIFY(!renamed.error);
    QCOMPARE(text(lastRequest("/api/me/update")["body"]), QStringLiteral(R"({"name":"Ada Lovelace"})"));
    QCOMPARE(m_account->currentUser()->name(), QStringLiteral("Ada Lovelace"));
    QVERIFY(m_store->getString(QStringLiteral("account_user"))->contains(QStringLiteral("Ada Lovelace")));

    // The update is answered, but the answer cannot be decoded, so the name held from the last
    // good answer must stay.
    QVERIFY(m_server.setFault({{"path", "/api/me/update"}, {"kind", "invalid-utf8"}}));
    auto broken = await(m_account->updateProfile(QStringLiteral("X")));
    QVERIFY(broken.errorAs<DecodeError>());
    QCOMPARE(m_account->currentUser()->name(), QStringLiteral("Ada Lovelace"));
  }

  void logoutEndsTheSessionOnTheServer() {
    signUp();
    // Copied before the logout, which deletes it from the secret store.
    const QString token = *m_secrets.token();
    QVERIFY(!await(m_account->logout()).error);
    verifySignedOutAndForgotten();
    QCOMPARE(text(lastRequest("/api/logout")["body"]), QStringLiteral("{}"));
    // The old token no longer works.
    storeSignIn(token, AppUser(QStringLiteral("u"), QStringLiteral("A"), QStringLiteral("a@x")));
    // The token was put back by hand above. That it is refused now shows that logout ended the
    // session on the server and did not just forget it locally.
    QVERIFY(!await(restart().load()).error);
    verifySignedOutAndForgotten();
  }

  void logoutWithoutServer_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("stopped") << false;
    QTest::newRow("silent") << true;
  }
  void logoutWithoutServer() {
    QFETCH(bool, silent);
    signUp();
    // Set after the sign-up, which still needs a working server.
    if (silent) QVERIFY(m_server.setFault({{"hang", true}}));
    else
      m_store->setString(QStringLiteral("server_address"),
                         QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort()));
    const auto outcome = await(m_account->logout());
    QVERIFY(!outcome.error);
    // The upper bound is 5000 + 15000 = 20000 ms. Signing out has to finish locally even if the
    // server never answers.
    QVERIFY(outcome.elapsedMs < kLimit.count() + 15000);
    verifySignedOutAndForgotten();
  }

  void deleteAccount() {
    const QString email = signUp();
    // A wrong password must leave everything in place, both the sign-in and the stored token.
    auto wrong = await(m_account->deleteAccount(QStringLiteral("nope")));
    QCOMPARE(accountMessage(wrong), QStringLiteral("Şifre hatalı."));
    QVERIFY(m_account->isSignedIn());
    QVERIFY(m_secrets.token());

    QVERIFY(!await(m_account->deleteAccount(QStringLiteral("secret1"))).error);
    verifySignedOutAndForgotten();
    // The same e-mail and password worked before, so the 401 shows that the account is gone on the
    // server too.
    auto again = await(m_account->login(email, QStringLiteral("secret1")));
    QCOMPARE(accountStatus(again), std::optional<int>(401));
  }

  // The two fixed messages: no answer in time, and no connection at all.
  void connectionMessages() {
    signUp();
    QVERIFY(m_server.setFault({{"hang", true}}));
    const auto silent = await(m_account->updateProfile(QStringLiteral("X")));
    const AccountException *timeout = silent.errorAs<AccountException>();
    QVERIFY(timeout);
    QCOMPARE(timeout->message(), QString::fromUtf8(AccountService::kNoAnswerMessage));
    // No status, because no HTTP answer arrived that could have carried one.
    QCOMPARE(timeout->status(), std::nullopt);
    // At least 4980 ms: the call must really have waited for the limit. The 20 ms allow for
    // rounding in timers and clocks.
    QVERIFY2(silent.elapsedMs >= kLimit.count() - 20, qPrintable(QString::number(silent.elapsedMs)));
    QVERIFY(m_server.reset());

    m_store->setString(QStringLiteral("server_address"),
                       QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort()));
    const auto refused = await(m_account->login(QStringLiteral("a@x"), QStringLiteral("p")));
    const AccountException *unreachable = refused.errorAs<AccountException>();
    QVERIFY(unreachable);
    QCOMPARE(unreachable->message(), QString::fromUtf8(AccountService::kUnreachableMessage));
    QCOMPARE(unreachable->status(), std::nullopt);
    // Far below the 5000 ms limit, so a refused connection is reported straight away and not
    // waited out.
    QVERIFY(refused.elapsedMs < 1000);
    QCOMPARE(m_account->currentUser()->name(), QStringLiteral("Ada"));  // a failed call changes nothing

    m_store->setString(QStringLiteral("server_address"), QStringLiteral("not an address"));
    const auto invalid = await(m_account->login(QStringLiteral("a@x"), QStringLiteral("p")));
    QVERIFY(invalid.error);
    // An unusable address fails as another kind of error, apart from the two fixed connection
    // messages.
    QVERIFY(!invalid.errorAs<AccountException>());
  }

  // A changed address is used from the next request on.
  void addressIsReadForEveryRequest() {
    m_store->setString(QStringLiteral("server_address"),
                       QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort()));
    QVERIFY(await(m_account->registerUser(QStringLiteral("A"), uniqueEmail(), QStringLiteral("secret1"))).error);
    // The same service object is used without a restart, so an address remembered from its
    // construction would fail here. The spaces around it and the slash at the end must be
    // tolerated.
    m_store->setString(QStringLiteral("server_address"), QStringLiteral(" ") + m_server.address() + QStringLiteral("/ "));
    QVERIFY(!await(m_account->registerUser(QStringLiteral("A"), uniqueEmail(), QStringLiteral("secret1"))).error);
  }

  // No secret store on the machine: signing in works for this run, nothing is kept, and the
  // token never lands in the preferences.
  void withoutSecretStoreTheSignInIsForThisRunOnly() {
    m_secrets.available = false;
    QSignalSpy changed(m_account.get(), &AccountService::changed);
    const auto outcome = await(m_account->registerUser(QStringLiteral("Ada"), uniqueEmail(), QStringLiteral("secret1")));
    QVERIFY(!outcome.error);
    QVERIFY(m_account->isSignedIn());
    QVERIFY(m_account->isSessionOnly());
    QVERIFY(changed.count() >= 1);
    QVERIFY(!m_store->contains(QStringLiteral("account_token")));
    QVERIFY(!m_store->contains(QStringLiteral("account_user")));
    QVERIFY(!await(m_account->updateProfile(QStringLiteral("Ada B"))).error);  // the session works
    // A rename normally stores the user again; in a session without a secret store it must not, or
    // a user without a token would be left behind.
    QVERIFY(!m_store->contains(QStringLiteral("account_user")));

    QVERIFY(!await(m_account->logout()).error);
    QVERIFY(!m_account->isSignedIn());
    QVERIFY(!m_account->isSessionOnly());

    // The store is still unavailable here, so this also shows that load() copes with a failing
    // read and ends signed out without an error.
    QVERIFY(!await(restart().load()).error);
    QVERIFY(!m_account->isSignedIn());
  }

  // An old plain token is removed from the preferences even when it cannot be moved.
  void plainTokenWithoutSecretStore() {
    signUp();
    const QString token = *m_secrets.token();
    m_secrets.entries.clear();
    // Switched off after the sign-up, so the token is valid on the server and the user is stored,
    // but the move into the secret store cannot succeed. The service then keeps the token for this
    // run.
    m_secrets.available = false;
    m_store->setString(QStringLiteral("account_token"), token);
    QVERIFY(!await(restart().load()).error);
    QVERIFY(m_account->isSignedIn());
    QVERIFY(m_account->isSessionOnly());
    QVERIFY(preferencesFreeOf(token));
  }
};

// Runs the tests with a QCoreApplication, which supplies the event loop that timers and network
// need, without a display. The include below brings in the moc output, as the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(AccountServiceTest)
#include "account_service_test.moc"
