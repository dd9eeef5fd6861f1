// The account road, through the program's own window: the real root over a private store, the
// stand-in companion server on a free loopback port, and the real Secret Service on the
// private session bus that scripts/test starts. Every step is a click or typing in the window,
// and the program is closed and started again on the same data folder half-way.

#include "foundation/guarded.h"
#include "platform/keychain_secret_store.h"
#include "support/companion_server.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace json = boost::json;
using TestSupport::await;
using namespace WindowSteps;

namespace {

const QString kPassword = QStringLiteral("Road-pass-7Qx!");
const QString kWrongPassword = QStringLiteral("Not-the-pass-3Zk");
const QString kWelcome =
    QStringLiteral("Work! Your account was created. You can sign in with the same account on the website.");

// Everything the process writes to its standard output and error while it lives, kept in a
// file (and written out again at the end, so the test's log still shows it).
class OutputCapture {
 public:
  OutputCapture() {
    m_file.open();
    std::fflush(stdout);
    std::fflush(stderr);
    m_out = dup(STDOUT_FILENO);
    m_err = dup(STDERR_FILENO);
    dup2(m_file.handle(), STDOUT_FILENO);
    dup2(m_file.handle(), STDERR_FILENO);
  }
  ~OutputCapture() { stop(); }
  QByteArray stop() {
    if (m_out >= 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      dup2(m_out, STDOUT_FILENO);
      dup2(m_err, STDERR_FILENO);
      close(m_out);
      close(m_err);
      m_out = m_err = -1;
      QFile read(m_file.fileName());
      read.open(QIODevice::ReadOnly);
      m_text = read.readAll();
      std::fwrite(m_text.constData(), 1, static_cast<size_t>(m_text.size()), stderr);
    }
    return m_text;
  }

 private:
  QTemporaryFile m_file;
  int m_out = -1;
  int m_err = -1;
  QByteArray m_text;
};

// One run of the program, its account's secrets kept by the real secret store under
// `secretService`.
ProgramWindow::Options withSecretsUnder(const QString &secretService) {
  ProgramWindow::Options options;
  options.secrets = std::make_unique<KeychainSecretStore>(secretService);
  return options;
}

}  // namespace

class AccountRoadTest : public QObject {
  Q_OBJECT

  CompanionServer m_server;

  // Clicks the field's input and types `text` over what it holds.
  static void typeInto(QQuickItem *root, const QString &field, const QString &text) {
    QQuickItem *input = named(root, field + QStringLiteral("Input"));
    if (!input) input = named(root, field);
    QVERIFY2(input, qPrintable(field));
    click(input);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), kStepMs);
    QTest::keyClick(input->window(), Qt::Key_A, Qt::ControlModifier);
    typeText(input->window(), text);
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), text, kStepMs);
  }

  static QString fieldText(QQuickItem *root, const QString &field) {
    QQuickItem *input = named(root, field + QStringLiteral("Input"));
    return input ? input->property("text").toString() : QStringLiteral("<no field>");
  }

  // Opens the account page from the Settings tab's account card (its button says `button`).
  static bool openAccountPage(ProgramWindow &program, const QString &button) {
    QQuickWindow *window = program.window();
    if (!openTab(window, 3)) return false;
    QQuickItem *open = nullptr;
    if (!QTest::qWaitFor([&] { return (open = showing(window->contentItem(), button)) != nullptr; }, 10000))
      return false;
    click(open);
    return QTest::qWaitFor(
        [&] { return named(window->contentItem(), QStringLiteral("accountScreen")) && settled(window); }, 10000);
  }

  // The bearer tokens the server received (on `path`, or on every path when null).
  QStringList bearerTokensSentTo(const char *path) {
    QStringList tokens;
    for (const json::value &request : m_server.requests()) {
      const json::object &object = request.as_object();
      if (path && object.at("path").as_string() != path) continue;
      const json::value *header = object.at("headers").as_object().if_contains("authorization");
      if (!header || !header->is_string()) continue;
      const QString value = QString::fromUtf8(std::string_view(header->get_string()));
      if (value.startsWith(QStringLiteral("Bearer "))) tokens.append(value.mid(7));
    }
    return tokens;
  }

  static bool snackSays(ProgramWindow &program, const QString &text) {
    return QTest::qWaitFor(
        [&] {
          QQuickItem *snack = named(named(program.content(), QStringLiteral("accountScreen")), QStringLiteral("snackBar"));
          return snack && snack->property("text").toString() == text;
        },
        20000);
  }

 private slots:
  void initTestCase() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    // As at the program's start: warnings and errors also go to crash.log.
    Guarded::installHooks();
    QVERIFY(m_server.start());
  }

  void signUpRestartRenameSignOutDelete() {
    OutputCapture output;
    TestSupport::LibraryEnv env;
    QDir().mkpath(env.musicDir());
    QDir().mkpath(env.appDir());  // crash.log's folder, beside the executable
    const QString secretService = QStringLiteral("Virel Music road ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainSecretStore secrets(secretService);
    const QString email = QStringLiteral("road%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    QStringList tokens;
    auto noteToken = [&] {
      const std::optional<QString> token = await(secrets.read(QStringLiteral("account_token")));
      if (token && !tokens.contains(*token)) tokens.append(*token);
    };

    // First run: Settings -> Sign In / Sign Up -> sign-up mode; address, name, e-mail, password.
    {
      ProgramWindow program(env.store.get(), withSecretsUnder(secretService));
      QVERIFY(program.open());
      QTRY_VERIFY_WITH_TIMEOUT(program.root().locale()->isEnglish() && program.root().profiles()->active(), kStepMs);
      QVERIFY(openAccountPage(program, QStringLiteral("Sign In / Sign Up")));
      QQuickItem *page = named(program.content(), QStringLiteral("accountScreen"));
      QVERIFY(named(page, QStringLiteral("signInCard")));
      QVERIFY(!named(page, QStringLiteral("nameField")));
      QTRY_COMPARE_WITH_TIMEOUT(fieldText(page, QStringLiteral("serverField")), QStringLiteral("http://127.0.0.1:3000"),
                                kStepMs);

      click(named(page, QStringLiteral("modeSwitch")));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("nameField")), kStepMs);
      QVERIFY(showing(page, QStringLiteral("Create new account")));
      typeInto(page, QStringLiteral("serverField"), m_server.address());
      typeInto(page, QStringLiteral("nameField"), QStringLiteral("Work"));
      typeInto(page, QStringLiteral("emailField"), email);
      typeInto(page, QStringLiteral("passwordField"), kPassword);
      QCOMPARE(named(page, QStringLiteral("passwordFieldInput"))->property("displayText").toString(),
               QString(kPassword.size(), QChar(0x2022)));
      click(named(page, QStringLiteral("submitButton")));

      QVERIFY(snackSays(program, kWelcome));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signedInCard")), kStepMs);
      QVERIFY(!named(page, QStringLiteral("signInCard")));
      QCOMPARE(named(page, QStringLiteral("accountName"))->property("text").toString(), QStringLiteral("Work"));
      QCOMPARE(named(page, QStringLiteral("accountEmail"))->property("text").toString(), email);
      QCOMPARE(named(page, QStringLiteral("badgeLetter"))->property("text").toString(), QStringLiteral("W"));
      QVERIFY(!named(page, QStringLiteral("sessionOnlyLine")));  // the secret store keeps the sign-in
      QTRY_COMPARE_WITH_TIMEOUT(program.root().profiles()->active()->name(), QStringLiteral("Work"), kStepMs);
      QCOMPARE(program.root().profiles()->profiles().size(), 2);  // "Varsayılan" and the new "Work"
      QCOMPARE(await(program.root().settings().getServerAddress()), m_server.address());
      QTRY_VERIFY_WITH_TIMEOUT(await(secrets.read(QStringLiteral("account_token"))).has_value(), kStepMs);
      noteToken();
      QVERIFY(!env.store->contains(QStringLiteral("account_token")));

      // Back to Settings: its account card shows the user at once.
      click(named(page, QStringLiteral("backButton")));
      QTRY_VERIFY_WITH_TIMEOUT(!named(program.content(), QStringLiteral("accountScreen")), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("Manage Account")), kStepMs);
      QVERIFY(showing(program.content(), email));
    }

    // The program closes; it starts again on the same data folder.
    const QString storePath = env.path(QStringLiteral("preferences.sqlite"));
    PreferenceStore::setInstance(nullptr);
    env.store.reset();
    env.store = std::make_unique<PreferenceStore>(storePath);
    PreferenceStore::setInstance(env.store.get());
    QVERIFY(!env.store->contains(QStringLiteral("account_token")));
    QVERIFY(env.store->contains(QStringLiteral("account_user")));
    {
      ProgramWindow program(env.store.get(), withSecretsUnder(secretService));
      QVERIFY(program.open());
      // Still signed in: the token came back from the secret store and the server knew it.
      QTRY_VERIFY_WITH_TIMEOUT(program.root().account()->isSignedIn(), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(bearerTokensSentTo("/api/me").contains(tokens.first()), kStepMs);
      QTest::qWait(200);
      QVERIFY(program.root().account()->isSignedIn());
      QVERIFY(openTab(program.window(), 3));
      QQuickItem *settingsScreen = named(program.content(), QStringLiteral("settingsScreen"));
      QTRY_VERIFY_WITH_TIMEOUT(named(settingsScreen, QStringLiteral("accountName")) &&
                                   named(settingsScreen, QStringLiteral("accountName"))->property("text") == "Work",
                               kStepMs);
      QCOMPARE(named(settingsScreen, QStringLiteral("accountEmail"))->property("text").toString(), email);
      QVERIFY(openAccountPage(program, QStringLiteral("Manage Account")));
      QQuickItem *page = named(program.content(), QStringLiteral("accountScreen"));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signedInCard")), kStepMs);

      // Rename: the card and the active profile follow.
      typeInto(page, QStringLiteral("renameField"), QStringLiteral("Home Office"));
      click(named(page, QStringLiteral("saveNameButton")));
      QVERIFY(snackSays(program, QStringLiteral("Name updated: Home Office")));
      QCOMPARE(named(page, QStringLiteral("accountName"))->property("text").toString(), QStringLiteral("Home Office"));
      QCOMPARE(named(page, QStringLiteral("badgeLetter"))->property("text").toString(), QStringLiteral("H"));
      QTRY_COMPARE_WITH_TIMEOUT(program.root().profiles()->active()->name(), QStringLiteral("Home Office"), kStepMs);
      QCOMPARE(settingsScreen->findChild<QQuickItem *>(QStringLiteral("accountName"))->property("text").toString(),
               QStringLiteral("Home Office"));  // the Settings card, under the page, follows

      // Sign out, then in again on this page: after the next sign-out the form still holds what
      // was typed.
      click(named(page, QStringLiteral("logoutButton")));
      QVERIFY(snackSays(program, QStringLiteral("Signed out.")));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signInCard")), kStepMs);
      QCOMPARE(program.root().profiles()->active()->name(), QStringLiteral("Home Office"));
      QCOMPARE(fieldText(page, QStringLiteral("serverField")), m_server.address());
      typeInto(page, QStringLiteral("emailField"), email);
      typeInto(page, QStringLiteral("passwordField"), kPassword);
      QTest::keyClick(program.window(), Qt::Key_Return);  // Enter in the password field signs in
      QVERIFY(snackSays(program, QStringLiteral("Signed in as Home Office.")));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signedInCard")), kStepMs);
      noteToken();
      click(named(page, QStringLiteral("logoutButton")));
      QVERIFY(snackSays(program, QStringLiteral("Signed out.")));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signInCard")), kStepMs);
      QCOMPARE(fieldText(page, QStringLiteral("emailField")), email);
      QCOMPARE(fieldText(page, QStringLiteral("passwordField")), kPassword);

      // Sign in again with the form as it is.
      click(named(page, QStringLiteral("submitButton")));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signedInCard")), 20000);
      noteToken();

      // Delete: cancelled, it sends nothing; with a wrong password the server's message shows
      // and the account remains; with the right one it is gone.
      QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
      click(named(page, QStringLiteral("deleteAccountButton")));
      QTRY_VERIFY_WITH_TIMEOUT(named(program.content(), QStringLiteral("deletePasswordField")), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(named(program.content(), QStringLiteral("deletePasswordField"))->hasActiveFocus(),
                               kStepMs);
      typeText(program.window(), kWrongPassword);
      click(named(program.content(), QStringLiteral("cancelButton")));
      QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
      QTest::qWait(300);
      QVERIFY(program.root().account()->isSignedIn());

      click(named(page, QStringLiteral("deleteAccountButton")));
      QQuickItem *field = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(
          (field = named(program.content(), QStringLiteral("deletePasswordField"))) && field->hasActiveFocus(),
          kStepMs);
      QCOMPARE(field->property("text").toString(), QString());  // the cancelled text is gone
      typeText(program.window(), kWrongPassword);
      click(named(program.content(), QStringLiteral("confirmButton")));
      QVERIFY(snackSays(program, QStringLiteral("Şifre hatalı.")));
      QVERIFY(program.root().account()->isSignedIn());
      QVERIFY(named(page, QStringLiteral("signedInCard")));

      QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()), kStepMs);
      click(named(page, QStringLiteral("deleteAccountButton")));
      QTRY_VERIFY_WITH_TIMEOUT(
          (field = named(program.content(), QStringLiteral("deletePasswordField"))) && field->hasActiveFocus(),
          kStepMs);
      typeText(program.window(), kPassword);
      click(named(program.content(), QStringLiteral("confirmButton")));
      QVERIFY(snackSays(program, QStringLiteral("Account deleted.")));
      QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("signInCard")), kStepMs);
      QVERIFY(!program.root().account()->isSignedIn());
      QVERIFY(!await(secrets.read(QStringLiteral("account_token"))).has_value());
      QCOMPARE(program.root().profiles()->active()->name(), QStringLiteral("Home Office"));
      const CompanionServer::Answer login = m_server.request(
          "POST", QStringLiteral("/api/login"),
          QByteArray::fromStdString(json::serialize(
              json::object{{"email", email.toStdString()}, {"password", kPassword.toStdString()}})),
          {{"Content-Type", "application/json"}});
      QCOMPARE(login.status, 401);  // the account is gone from the server

      for (const QString &token : bearerTokensSentTo(nullptr))
        if (!tokens.contains(token)) tokens.append(token);

      // With the server stopped, Sign In shows the fixed message and the form stays filled.
      m_server.stop();
      click(named(page, QStringLiteral("submitButton")));
      QVERIFY(snackSays(program, QString::fromUtf8(AccountService::kUnreachableMessage)));
      QCOMPARE(fieldText(page, QStringLiteral("emailField")), email);
      QCOMPARE(fieldText(page, QStringLiteral("passwordField")), kPassword);
      QVERIFY(named(page, QStringLiteral("signInCard")));

      // Esc returns to Settings, whose card says signed out.
      QTest::keyClick(program.window(), Qt::Key_Escape);
      QTRY_VERIFY_WITH_TIMEOUT(!named(program.content(), QStringLiteral("accountScreen")), kStepMs);
      QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("Sign In / Sign Up")), kStepMs);
    }

    // Neither a token nor a password is anywhere in the data folder, crash.log or the output.
    QVERIFY(tokens.size() >= 3);  // sign-up and two sign-ins at least
    QStringList secretsToFind = tokens;
    secretsToFind << kPassword << kWrongPassword;
    PreferenceStore::setInstance(nullptr);
    env.store.reset();
    const QByteArray printed = output.stop();
    QDirIterator files(env.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList read;
    while (files.hasNext()) {
      const QString path = files.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      read.append(QFileInfo(path).fileName());
      for (const QString &secret : secretsToFind) {
        QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(path));
        QVERIFY2(!bytes.contains(QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)),
                 qPrintable(path));
      }
    }
    QVERIFY2(read.contains(QStringLiteral("preferences.sqlite")), qPrintable(read.join(u',')));
    for (const QString &secret : secretsToFind) QVERIFY(!printed.contains(secret.toUtf8()));
  }
};

QTEST_MAIN(AccountRoadTest)
#include "account_road_test.moc"
