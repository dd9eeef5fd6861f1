// The account page's controller against the stand-in companion server on loopback, the real
// preference store and profile service in a temporary folder, and a secret store in memory.

#include "screens/account_screen.h"
#include "services/locale_controller.h"
#include "support/companion_server.h"
#include "support/memory_secret_store.h"
#include "support/screen_env.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
namespace json = boost::json;
using TestSupport::await;
using TestSupport::MemorySecretStore;
using TestSupport::ScreenEnv;

namespace {

// Used both to sign up and to sign in again, so the two match. Tests that need a refusal pass a
// different text.
const QString kPassword = QStringLiteral("secret-pass");
const QString kUnreachable = QString::fromUtf8(AccountService::kUnreachableMessage);

// One open page over its own program run: store, profiles, account service, page.
struct Page {
  // Member order matters: the account service is given pointers to env and secrets, so both must
  // be built before it. Destruction runs the other way round, taking the spy and the controller
  // down before the services they use.
  ScreenEnv env;
  MemorySecretStore secrets;
  AccountService account{&env.settings, &secrets, env.store.get(), nullptr, 3000ms};
  std::unique_ptr<AccountScreenController> controller = std::make_unique<AccountScreenController>();
  std::unique_ptr<QSignalSpy> messages;

  // The address goes into the store first because load fills the page's server field from there.
  // The services are attached before load, and the spy too, so a message shown while loading would
  // also be counted.
  explicit Page(const QString &serverAddress) {
    await(env.settings.setServerAddress(serverAddress));
    controller->setSettings(&env.settings);
    controller->setProfiles(&env.profiles);
    controller->setAccount(&account);
    messages = std::make_unique<QSignalSpy>(controller.get(), &AccountScreenController::message);
    await(controller->load());
  }

  // Sets all three fields, so a value left from an earlier step is overwritten. Sign-in tests pass
  // an empty name, which only sign-up requires.
  void fill(const QString &name, const QString &email, const QString &password) {
    controller->setName(name);
    controller->setEmail(email);
    controller->setPassword(password);
  }
  // An empty text means no message has been shown yet, so a comparison fails in the ordinary way
  // instead of reading from an empty list.
  QString lastMessage() const { return messages->isEmpty() ? QString() : messages->last().at(0).toString(); }
  // There may be no active profile, in which case the name is empty.
  QString activeName() const { return env.profiles.active() ? env.profiles.active()->name() : QString(); }
  QStringList profileNames() const {
    QStringList names;
    for (const Profile &profile : env.profiles.profiles()) names.append(profile.name());
    return names;
  }
};

}  // namespace

// One server serves the whole class and is reset before each test, while every test builds its own
// Page with fresh services. Request counts therefore start from zero in each test.
class AccountScreenTest : public QObject {
  Q_OBJECT

  CompanionServer m_server;
  int m_counter = 0;

  // The counter is not set back between tests, so the addresses run page1, page2 and so on, and no
  // two sign-ups in one run collide on the same account.
  QString uniqueEmail() { return QStringLiteral("page%1@example.com").arg(++m_counter); }

  // Counts the requests logged since the last reset whose path matches exactly. A count of 0
  // proves that an input was stopped before anything was sent.
  int requestsTo(const char *path) {
    int count = 0;
    for (const json::value &request : m_server.requests())
      if (request.as_object().at("path").as_string() == path) ++count;
    return count;
  }

  // A page signed up as `name`, then signed in again (the server knows the account).
  QString signUp(Page &page, const QString &name) {
    const QString email = uniqueEmail();
    page.controller->setSignUpMode(true);
    page.fill(name, email, kPassword);
    await(page.controller->runSubmit());
    // Only the mode changes here: the user is still signed in from the sign-up and the form is
    // still filled. Callers that want to test a sign-in must log out first; their next submit then
    // goes to login instead of registration.
    page.controller->setSignUpMode(false);
    return email;
  }

 private slots:
  void initTestCase() { QVERIFY(m_server.start()); }
  // Qt Test calls this before every data row as well, so a fault set for one row does not reach
  // the next.
  void init() { QVERIFY(m_server.reset()); }

  void startFillsTheServerFieldFromTheStore() {
    Page page(m_server.address());
    QCOMPARE(page.controller->serverAddress(), m_server.address());
    QVERIFY(!page.controller->signUpMode());
    QVERIFY(!page.controller->busy());
    QVERIFY(!page.controller->signedIn());
  }

  // Nothing is sent when a field is missing, but the typed address is stored first.
  void missingFieldsAreCaughtAfterTheAddressIsStored_data() {
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty password") << false << "" << "a@example.com" << "" << "Email and password cannot be empty.";
    // Spaces alone count as empty, for the e-mail here and for the name in the next row.
    QTest::newRow("blank e-mail") << false << "" << "   " << "pw1234" << "Email and password cannot be empty.";
    QTest::newRow("sign-up without name") << true << "  " << "a@example.com" << "pw1234" << "Name cannot be empty.";
  }
  void missingFieldsAreCaughtAfterTheAddressIsStored() {
    QFETCH(bool, signUp);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    // This first address only has to differ from the typed one, so that the check of the stored
    // address below can tell whether the press replaced it.
    Page page(QStringLiteral("http://127.0.0.1:1"));
    page.controller->setServerAddress(QStringLiteral("  ") + m_server.address() + QStringLiteral("/ "));
    page.controller->setSignUpMode(signUp);
    page.fill(name, email, password);
    await(page.controller->runSubmit());
    QCOMPARE(page.lastMessage(), expected);
    // Exactly one message: the check stops at the first problem and nothing further is reported
    // after it.
    QCOMPARE(page.messages->count(), 1);
    QCOMPARE(await(page.env.settings.getServerAddress()), m_server.address());
    QVERIFY(!page.controller->busy());
    QCOMPARE(m_server.requests().size(), 0u);
    QVERIFY(!page.account.isSignedIn());
  }

  void signUpWelcomesAndCreatesTheProfile() {
    Page page(m_server.address());
    // Attached before the press, because the first of the two changes comes as the work begins.
    QSignalSpy busy(page.controller.get(), &AccountScreenController::busyChanged);
    page.controller->setSignUpMode(true);
    page.fill(QStringLiteral("  Work "), QStringLiteral(" ") + uniqueEmail(), kPassword);
    await(page.controller->runSubmit());
    QCOMPARE(page.lastMessage(),
             QStringLiteral("Work! Your account was created. You can sign in with the same account on the website."));
    QVERIFY(page.controller->signedIn());
    QCOMPARE(page.controller->userName(), QStringLiteral("Work"));
    QCOMPARE(page.controller->badgeLetter(), QStringLiteral("W"));
    QCOMPARE(page.activeName(), QStringLiteral("Work"));
    // The new profile is added after the one that was already there and becomes the active one;
    // the existing profile is not renamed.
    QCOMPARE(page.profileNames(), (QStringList{QStringLiteral("Varsayılan"), QStringLiteral("Work")}));
    QCOMPARE(busy.count(), 2);  // on, then off
    QVERIFY(!page.controller->busy());
    // The register request carried the trimmed name and e-mail and the password as typed.
    const json::object body = json::parse(std::string_view(m_server.requests().at(0).as_object().at("body").as_string())).as_object();
    QCOMPARE(QString::fromUtf8(std::string_view(body.at("name").as_string())), QStringLiteral("Work"));
    // The e-mail was typed with a leading space, so a space in the request would mean it was sent
    // untrimmed.
    QVERIFY(!QString::fromUtf8(std::string_view(body.at("email").as_string())).contains(u' '));
  }

  void signInSwitchesToTheExistingProfileOfThatName() {
    Page page(m_server.address());
    const QString email = signUp(page, QStringLiteral("Ada"));
    await(page.account.logout());
    await(page.env.profiles.ensureProfile(QStringLiteral("Other")));
    // Taken after "Other" was added, so an unchanged list at the end proves that signing in reused
    // the profile named Ada rather than adding a second one.
    const QStringList before = page.profileNames();
    // The name field is left empty, so the "Ada" in the message and in the profile can only come
    // from the server's answer.
    page.fill(QString(), email, kPassword);
    await(page.controller->runSubmit());
    QCOMPARE(page.lastMessage(), QStringLiteral("Signed in as Ada."));
    QCOMPARE(page.activeName(), QStringLiteral("Ada"));
    QCOMPARE(page.profileNames(), before);
  }

  // Failures show their message, leave the user signed out and the form filled.
  void failedSignInShowsWhy_data() {
    QTest::addColumn<QString>("fault");  // a fault for /api/login, or "stopped"
    QTest::addColumn<QString>("expected");
    QTest::newRow("server stopped") << "stopped" << kUnreachable;
    // No fault is set: the server itself refuses, since the test's e-mail was never registered.
    QTest::newRow("wrong password") << "" << QStringLiteral("E-posta veya şifre hatalı.");
    // The answer's body is HTML and holds no usable error text, so the message is built from the
    // status code.
    QTest::newRow("status 500 html") << "{\"status\": 500, \"kind\": \"html\"}" << QStringLiteral("İstek başarısız (500)");
    // A status of 200 is not enough. Without a token there is no session, so the user must stay
    // signed out even though the answer names one.
    QTest::newRow("answer without token")
        << QString::fromStdString(json::serialize(json::object{
               {"status", 200}, {"body", "{\"user\": {\"id\": \"1\", \"name\": \"X\", \"email\": \"x@y\"}}"}}))
        << QStringLiteral("Something went wrong.");
  }
  void failedSignInShowsWhy() {
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    // Chosen before the page is built, because its constructor stores the address and loads from
    // it. For the stopped server it points at a port on which nothing answers.
    const QString address = fault == QLatin1String("stopped")
                                ? QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort())
                                : m_server.address();
    Page page(address);
    if (!fault.isEmpty() && fault != QLatin1String("stopped")) {
      json::object object = json::parse(fault.toStdString()).as_object();
      // Added here so that the rows describe only the answer. The fault then applies to the login
      // path and leaves other requests alone.
      object["path"] = "/api/login";
      QVERIFY(m_server.setFault(object));
    }
    const QString email = uniqueEmail();
    page.fill(QString(), email, QStringLiteral("wrong-pass"));
    await(page.controller->runSubmit());
    QCOMPARE(page.lastMessage(), expected);
    QVERIFY(!page.account.isSignedIn());
    QVERIFY(!page.controller->busy());
    // E-mail and password both stay in the form, so a failed attempt can be repeated or corrected
    // without typing everything again.
    QCOMPARE(page.controller->email(), email);
    QCOMPARE(page.controller->password(), QStringLiteral("wrong-pass"));
    QCOMPARE(page.activeName(), QStringLiteral("Varsayılan"));
  }

  // A second press while a sign-in is under way sends nothing more.
  void pressWhileBusyDoesNothing() {
    Page page(m_server.address());
    const QString email = signUp(page, QStringLiteral("Ada"));
    await(page.account.logout());
    // Empties the request log before the presses are counted. The final check needs the account
    // made above to outlast this reset, as the login must still succeed.
    QVERIFY(m_server.reset());
    // The delay holds the first login open long enough for the busy state to be seen and the
    // second press to arrive within it.
    QVERIFY(m_server.setFault(json::object{{"path", "/api/login"}, {"delayMs", 400}}));
    page.fill(QString(), email, kPassword);
    // Starts the sign-in without waiting for it, as a button press does. The call to runSubmit
    // below is the second press; it is awaited and must return without sending a login of its own.
    page.controller->submit();
    QTRY_VERIFY(page.controller->busy());
    await(page.controller->runSubmit());
    QTRY_VERIFY_WITH_TIMEOUT(!page.controller->busy(), 10000);
    QCOMPARE(requestsTo("/api/login"), 1);
    QVERIFY(page.account.isSignedIn());
  }

  // The texts are those of the moment of the press; a page closed meanwhile shows nothing,
  // but the sign-in and the profile switch still happen.
  void pressTimeLanguageAndClosedPage() {
    Page page(m_server.address());
    LocaleController locale(page.env.store.get());
    // False selects Turkish and true English, as the expected message below and the texts checked
    // in sessionOnlyWithoutASecretStore show.
    await(locale.setLanguage(false));
    page.controller->setLocale(&locale);
    const QString email = signUp(page, QStringLiteral("Ada"));
    await(page.account.logout());
    await(page.env.profiles.ensureProfile(QStringLiteral("Other")));

    QVERIFY(m_server.setFault(json::object{{"path", "/api/login"}, {"delayMs", 300}}));
    page.fill(QString(), email, kPassword);
    // Kept without waiting, so that the language can change while the delayed login is still open.
    // The Turkish message afterwards proves the text was fixed at the press and not when the
    // answer came.
    auto pending = page.controller->runSubmit();
    await(locale.setLanguage(true));
    await(std::move(pending));
    QCOMPARE(page.lastMessage(), QStringLiteral("Ada olarak giriş yapıldı."));

    await(page.account.logout());
    await(page.env.profiles.ensureProfile(QStringLiteral("Other")));
    const int shown = page.messages->count();
    page.controller->submit();
    // Destroys the page while its login is pending. What follows must therefore not rely on the
    // controller; the account and profile services belong to Page and are still alive.
    page.controller.reset();
    QTRY_VERIFY_WITH_TIMEOUT(page.account.isSignedIn(), 10000);
    // Waited for separately, because the profile is switched after the sign-in and may lag behind
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(page.activeName(), QStringLiteral("Ada"), 10000);
    // The spy outlives the controller and keeps its count, so a message sent after the press would
    // show up here as a higher number.
    QCOMPARE(page.messages->count(), shown);
  }

  void renameUpdatesAccountAndProfile() {
    Page page(m_server.address());
    signUp(page, QStringLiteral("Work"));
    // A name of spaces is empty once trimmed, so it is refused before any request is made.
    page.controller->setName(QStringLiteral("  "));
    await(page.controller->runUpdateName());
    QCOMPARE(page.lastMessage(), QStringLiteral("Name cannot be empty."));
    QCOMPARE(requestsTo("/api/me/update"), 0);

    // The trimmed name has to arrive in three places: the message, the account's user and the
    // active profile.
    page.controller->setName(QStringLiteral(" Home Office "));
    await(page.controller->runUpdateName());
    QCOMPARE(page.lastMessage(), QStringLiteral("Name updated: Home Office"));
    QCOMPARE(page.controller->userName(), QStringLiteral("Home Office"));
    QCOMPARE(page.activeName(), QStringLiteral("Home Office"));

    // The profile follows the account only after the server has agreed. On a failure both keep the
    // last accepted name, so they cannot drift apart.
    QVERIFY(m_server.setFault(json::object{{"path", "/api/me/update"}, {"status", 500}, {"kind", "html"}}));
    page.controller->setName(QStringLiteral("Third"));
    await(page.controller->runUpdateName());
    QCOMPARE(page.lastMessage(), QStringLiteral("İstek başarısız (500)"));
    QCOMPARE(page.controller->userName(), QStringLiteral("Home Office"));
    QCOMPARE(page.activeName(), QStringLiteral("Home Office"));
  }

  // Signing out ends the session and nothing else: the fields keep their text and the profile used
  // while signed in stays active.
  void signOutKeepsTheFormAndTheProfile() {
    Page page(m_server.address());
    const QString email = signUp(page, QStringLiteral("Work"));
    await(page.controller->runLogout());
    QCOMPARE(page.lastMessage(), QStringLiteral("Signed out."));
    QVERIFY(!page.controller->signedIn());
    QCOMPARE(page.controller->email(), email);
    QCOMPARE(page.controller->password(), kPassword);
    QCOMPARE(page.controller->name(), QStringLiteral("Work"));
    QCOMPARE(page.activeName(), QStringLiteral("Work"));
  }

  void deleteNeedsTheRightPassword() {
    Page page(m_server.address());
    signUp(page, QStringLiteral("Work"));

    // An empty password is caught on the page, so no delete request goes out. A wrong one, as in
    // the next step, is refused and leaves the user signed in.
    await(page.controller->runDeleteAccount(QString()));
    QCOMPARE(page.lastMessage(), QStringLiteral("Password is required to delete."));
    QCOMPARE(requestsTo("/api/me/delete"), 0);

    await(page.controller->runDeleteAccount(QStringLiteral("not-it")));
    QCOMPARE(page.lastMessage(), QStringLiteral("Şifre hatalı."));
    QVERIFY(page.controller->signedIn());

    await(page.controller->runDeleteAccount(kPassword));
    QCOMPARE(page.lastMessage(), QStringLiteral("Account deleted."));
    QVERIFY(!page.controller->signedIn());
    // Deleting the account removes the sign-in and its stored token, but the local profile of the
    // same name remains and stays active.
    QCOMPARE(page.activeName(), QStringLiteral("Work"));
    QVERIFY(!page.secrets.contains(QStringLiteral("account_token")));
  }

  void badgeLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("lower case") << "ada" << "A";
    QTest::newRow("non-ASCII") << "çağrı" << "Ç";
    // This letter takes two UTF-16 units in a QString. A badge made from the first unit alone
    // would hold half a character, so the whole code point must be taken.
    QTest::newRow("outside the basic plane") << "\U0001D49Cda" << "\U0001D49C";
  }
  void badgeLetter() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Page page(m_server.address());
    // The login answer is made up here so that each name reaches the page as given. The empty one
    // could not be produced by signing up, since the form refuses it.
    const json::object user{{"id", "1"}, {"name", name.toStdString()}, {"email", "x@example.com"}};
    // The fault carries its body as text, so the answer is serialized on its own first and then
    // placed in the fault object as a string.
    const std::string body = json::serialize(json::object{{"user", user}, {"token", "t"}});
    QVERIFY(m_server.setFault(json::object{{"path", "/api/login"}, {"status", 200}, {"body", body}}));
    page.fill(QString(), QStringLiteral("x@example.com"), kPassword);
    await(page.controller->runSubmit());
    QVERIFY(page.controller->signedIn());
    QCOMPARE(page.controller->badgeLetter(), expected);
  }

  // Without a secret store the sign-in lasts for this run, and the page says so.
  void sessionOnlyWithoutASecretStore() {
    Page page(m_server.address());
    // Switched off after the page has loaded but before the sign-up, so it is the saving of the
    // new token that finds no store.
    page.secrets.available = false;
    QSignalSpy changed(page.controller.get(), &AccountScreenController::accountChanged);
    signUp(page, QStringLiteral("Ada"));
    QVERIFY(page.controller->signedIn());
    // Polled rather than checked once, as the flag may be set a little after the sign-in itself
    // has finished.
    QTRY_VERIFY(page.controller->sessionOnly());
    QVERIFY(changed.count() >= 1);
    QVERIFY(AccountScreenController::sessionOnlyText(true).contains(QStringLiteral("signed out")));
    // The argument picks the language, so the two texts must differ; the English one says that the
    // user will be signed out.
    QVERIFY(AccountScreenController::sessionOnlyText(false) != AccountScreenController::sessionOnlyText(true));
  }
};

// Creates the application object before the test object, so the server held as a member is built
// when Qt is ready. The .moc include below is needed because the Q_OBJECT class is defined in this
// .cpp file.
QTEST_MAIN(AccountScreenTest)
#include "account_screen_test.moc"
