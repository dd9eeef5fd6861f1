/*
 * Puts the running app into a named account-page state so that a picture can be taken of it. Each
 * scene first undoes the one before, then sets the language and the signed-in state while waiting
 * for each task, and only then opens the page. The form is filled in by a timer once the page has
 * had time to appear, so prepare() returns before the scene is complete. The QML side is reached
 * through object names, properties and invoked methods, so renaming any of these there makes a
 * step do nothing instead of failing to compile.
 */
#include "harness/account_scenes.h"

#include "app/app_root.h"
#include "foundation/errors.h"
#include "services/account_service.h"
#include "services/locale_controller.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QTcpServer>
#include <QTimer>

namespace {
constexpr int kPageSettleMs = 500;  // the page has slid in and read the stored address
}

AccountScenes::AccountScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root) {}

// finish() still uses the root here, and m_root is a plain pointer, so the root must outlive this
// object. The window may already be gone.
AccountScenes::~AccountScenes() { finish(); }

QStringList AccountScenes::names() {
  return {QStringLiteral("account-sign-in"),   QStringLiteral("account-sign-up"),
          QStringLiteral("account-busy"),      QStringLiteral("account-signed-in"),
          QStringLiteral("account-delete-dialog"), QStringLiteral("account-english")};
}

// Null when the window is gone or another page is current, which lets finish() run whether or not
// the account page is open.
QObject *AccountScenes::page() const {
  QQuickItem *pages = m_window ? m_window->findChild<QQuickItem *>(QStringLiteral("pages")) : nullptr;
  QObject *shown = pages ? pages->property("currentItem").value<QObject *>() : nullptr;
  return shown && shown->objectName() == QLatin1String("accountScreen") ? shown : nullptr;
}

QObject *AccountScenes::controller() const {
  QObject *shown = page();
  return shown ? shown->property("controller").value<QObject *>() : nullptr;
}

void AccountScenes::signIn() {
  // A demo account on the companion server that scripts/screenshots started.
  const QString server = qEnvironmentVariable("VIREL_SCREENSHOT_SERVER");
  AccountService *account = m_root->account();
  if (server.isEmpty() || account->isSignedIn()) return;
  // The address goes first because both requests depend on it. A failed registration falls through
  // to a login, and if that throws too, the outer handler only warns and the scene continues
  // signed out.
  try {
    waitForTask(m_root->settings().setServerAddress(server));
    const QString email = QStringLiteral("deniz@example.com");
    const QString password = QStringLiteral("demo-password");
    try {
      waitForTask(account->registerUser(QStringLiteral("Deniz Yılmaz"), email, password));
    } catch (const AccountException &) {
      waitForTask(account->login(email, password));  // signed up by an earlier scene
    }
  } catch (...) {
    qWarning("account scenes: the demo sign-in failed");
  }
}

void AccountScenes::prepare(const QString &scene) {
  finish();
  waitForTask(m_root->locale()->setLanguage(scene == QLatin1String("account-english")));
  // A session left by an earlier scene is reused by the signed-in scenes and ended for the others,
  // which need the form.
  if (signedIn(scene))
    signIn();
  else if (m_root->account()->isSignedIn())
    waitForTask(m_root->account()->logout());

  // As the Settings tab's account card does.
  m_root->setSelectedTab(3);
  QMetaObject::invokeMethod(m_window, "openAccount");
  QTimer::singleShot(kPageSettleMs, this, [this, scene] {
    QObject *form = controller();
    if (!form) return;
    if (scene == QLatin1String("account-sign-up")) {
      form->setProperty("signUpMode", true);
      form->setProperty("name", QStringLiteral("Deniz"));
    }
    // Of the form scenes, only sign-up and busy also get a password.
    if (!signedIn(scene)) {
      form->setProperty("email", QStringLiteral("deniz@example.com"));
      if (scene != QLatin1String("account-sign-in") && scene != QLatin1String("account-english"))
        form->setProperty("password", QStringLiteral("demo-password"));
    }
    if (scene == QLatin1String("account-busy")) {
      // A server that takes the request and never answers: the button keeps its ring.
      m_silentServer = std::make_unique<QTcpServer>();
      // Port 0 lets the system pick a free port, read back for the address below.
      if (!m_silentServer->listen(QHostAddress::LocalHost, 0)) return;
      form->setProperty("serverAddress", QStringLiteral("http://127.0.0.1:%1").arg(m_silentServer->serverPort()));
      QMetaObject::invokeMethod(form, "submit");
    } else if (scene == QLatin1String("account-delete-dialog")) {
      // page() is not null here, since controller() has just found the form through it.
      if (QObject *dialog = page()->findChild<QObject *>(QStringLiteral("deleteAccountDialog"))) {
        QMetaObject::invokeMethod(dialog, "open");
        // With the dialog as context, the timer is dropped if the dialog is destroyed first.
        QTimer::singleShot(kPageSettleMs, dialog, [dialog] {
          if (QObject *field = dialog->findChild<QObject *>(QStringLiteral("deletePasswordField")))
            field->setProperty("text", QStringLiteral("demo-pa"));
        });
      }
    }
  });
}

bool AccountScenes::signedIn(const QString &scene) {
  return scene == QLatin1String("account-signed-in") || scene == QLatin1String("account-delete-dialog");
}

void AccountScenes::finish() {
  if (QObject *shown = page())
    if (QObject *dialog = shown->findChild<QObject *>(QStringLiteral("deleteAccountDialog")))
      QMetaObject::invokeMethod(dialog, "close");
  // Deleting the server also deletes the connections it accepted, so a submit still waiting does
  // not hang into the next scene.
  m_silentServer.reset();
  if (m_root) m_root->requestHomePage();
}
