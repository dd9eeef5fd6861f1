#include "platform/keychain_secret_store.h"
#include "services/account_service.h"
#include "services/preference_store.h"
#include "services/settings_service.h"
#include "support/await_task.h"
#include "support/companion_server.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using TestSupport::await;

// The real secret store adapter against the session's Secret Service (scripts/test starts a
// private D-Bus session with an unlocked keyring). Without a reachable secret service this
// test fails: the adapter has to be proven, not skipped.
class KeychainSecretStoreTest : public QObject {
  Q_OBJECT

  // A service name of its own, so that nothing of a real user's entries is touched.
  KeychainSecretStore m_store{QStringLiteral("Virel Music test ") + QUuid::createUuid().toString(QUuid::WithoutBraces)};

  static QString describe(const std::exception_ptr &error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const SecretStoreError &e) {
      return QStringLiteral("%1 (unavailable: %2)").arg(e.message(), e.unavailable() ? "yes" : "no");
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
  }

 private slots:
  void initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "no D-Bus session: run the tests through scripts/test, which starts one with a secret service");
  }

  void writeReadDeleteAccountToken() {
    const QString name = QStringLiteral("account_token");
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

    const auto missing = await(m_store.read(name), 30000);
    QVERIFY2(missing.finished && !missing.error, qPrintable(describe(missing.error)));
    QCOMPARE(*missing.value, std::nullopt);

    const auto written = await(m_store.write(name, token), 30000);
    QVERIFY2(written.finished && !written.error, qPrintable(describe(written.error)));
    const auto read = await(m_store.read(name), 30000);
    QVERIFY2(read.finished && !read.error, qPrintable(describe(read.error)));
    QCOMPARE(*read.value, std::optional<QString>(token));

    // A second write replaces the first.
    QVERIFY(!await(m_store.write(name, QStringLiteral("ğ-second"))).error);
    QCOMPARE(*await(m_store.read(name)).value, std::optional<QString>(QStringLiteral("ğ-second")));

    const auto removed = await(m_store.remove(name), 30000);
    QVERIFY2(removed.finished && !removed.error, qPrintable(describe(removed.error)));
    QCOMPARE(*await(m_store.read(name)).value, std::nullopt);
    // Deleting what is not there is not an error.
    QVERIFY(!await(m_store.remove(name)).error);
  }

  // The whole chain: a sign-in on the stand-in server is remembered through the real secret
  // store across a restart, and signing out removes it there.
  void signInIsRememberedInTheSecretStore() {
    CompanionServer server;
    QVERIFY(server.start());
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    SettingsService settings(&prefs);
    prefs.setString(QStringLiteral("server_address"), server.address());

    auto account = std::make_unique<AccountService>(&settings, &m_store, &prefs);
    const auto signedUp = await(account->registerUser(QStringLiteral("Ada"), QStringLiteral("ada@example.com"),
                                                      QStringLiteral("secret1")));
    QVERIFY2(!signedUp.error, qPrintable(describe(signedUp.error)));
    QVERIFY(!account->isSessionOnly());
    const auto stored = await(m_store.read(QStringLiteral("account_token")));
    QVERIFY(stored.value && stored.value->has_value());
    QCOMPARE((*stored.value)->size(), 64);

    account = std::make_unique<AccountService>(&settings, &m_store, &prefs);
    QVERIFY(!await(account->load()).error);
    QVERIFY(account->isSignedIn());
    QCOMPARE(account->currentUser()->name(), QStringLiteral("Ada"));

    QVERIFY(!await(account->logout()).error);
    QCOMPARE(*await(m_store.read(QStringLiteral("account_token"))).value, std::nullopt);
  }
};

QTEST_GUILESS_MAIN(KeychainSecretStoreTest)
#include "keychain_secret_store_test.moc"
