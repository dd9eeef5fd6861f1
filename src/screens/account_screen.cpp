/*
 * Runs the account page: the view's actions start coroutines through Guarded::run, and outcomes
 * come back as message() texts and property changes. The signed-in state is not copied here but
 * read from the account service on every call, so accountChanged is what makes the view read it
 * again. Each coroutine keeps a QPointer to the controller and checks it after a wait before
 * touching members, because the page can close while a request runs.
 */
#include "screens/account_screen.h"

#include "foundation/errors.h"
#include "foundation/guarded.h"
#include "foundation/log.h"
#include "services/locale_controller.h"
#include "services/profile_service.h"
#include "services/settings_service.h"

#include <optional>
#include <utility>

AccountScreenController::AccountScreenController(QObject *parent) : ScreenController(parent) {}

void AccountScreenController::setAccount(AccountService *account) {
  if (m_account == account) return;
  // Without this a replaced service would go on raising accountChanged here. The kept handle cuts
  // just this one connection.
  if (m_accountConnection) disconnect(m_accountConnection);
  m_account = account;
  if (account)
    m_accountConnection = connect(account, &AccountService::changed, this, &AccountScreenController::accountChanged);
  emit servicesChanged();
  // Name, email and sign-in state are all derived from m_account, so swapping the service changes
  // them even though no service reported anything.
  emit accountChanged();
}

void AccountScreenController::setSignUpMode(bool value) {
  // std::exchange stores the new value and returns the old one, so the signal goes out only on a
  // real change, and a handler that reads the property already sees the new value.
  if (std::exchange(m_signUpMode, value) != value) emit signUpModeChanged();
}

void AccountScreenController::setBusy(bool value) {
  if (std::exchange(m_busy, value) != value) emit busyChanged();
}

void AccountScreenController::setServerAddress(const QString &text) {
  // The four field setters share fieldsChanged, so a change of one text makes the view read all
  // four again.
  if (std::exchange(m_serverAddress, text) != text) emit fieldsChanged();
}

void AccountScreenController::setName(const QString &text) {
  if (std::exchange(m_name, text) != text) emit fieldsChanged();
}

void AccountScreenController::setEmail(const QString &text) {
  if (std::exchange(m_email, text) != text) emit fieldsChanged();
}

void AccountScreenController::setPassword(const QString &text) {
  if (std::exchange(m_password, text) != text) emit fieldsChanged();
}

bool AccountScreenController::signedIn() const { return m_account && m_account->isSignedIn(); }

QString AccountScreenController::userName() const { return m_account ? m_account->userOrEmpty().name() : QString(); }

QString AccountScreenController::userEmail() const {
  return m_account ? m_account->userOrEmpty().email() : QString();
}

QString AccountScreenController::badgeLetter() const {
  const QString name = userName();
  if (name.isEmpty()) return QStringLiteral("?");
  // One whole character, also when it is outside the basic plane.
  const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  // For "ada" the length is 1 and the badge "A". A name that starts with an emoji stored as a
  // surrogate pair takes 2 units, since one alone would be half a character.
  return name.left(length).toUpper();
}

bool AccountScreenController::sessionOnly() const { return m_account && m_account->isSessionOnly(); }

QString AccountScreenController::sessionOnlyText(bool english) {
  // Not in the text table: the table's keys are fixed; this line is the page's own.
  return english ? QStringLiteral("This computer has no secure store for the sign-in: you will be signed out when "
                                  "the app closes.")
                 : QStringLiteral("Bu bilgisayarda giriş için güvenli bir depo yok: uygulama kapanınca oturumun "
                                  "kapanacak.");
}

QString AccountScreenController::failureText(const QString &unexpected) {
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type. With no
    // exception in flight this would end the program.
    throw;
  } catch (const AccountException &error) {
    return error.message();
  } catch (...) {
    return unexpected;
  }
}

void AccountScreenController::start() {
  qCDebug(lcUi, "account screen opened");
  Guarded::run(load(), QStringLiteral("AccountScreen::load"));
}

void AccountScreenController::submit() { Guarded::run(runSubmit(), QStringLiteral("AccountScreen::submit")); }

void AccountScreenController::updateName() {
  Guarded::run(runUpdateName(), QStringLiteral("AccountScreen::updateName"));
}

void AccountScreenController::logout() { Guarded::run(runLogout(), QStringLiteral("AccountScreen::logout")); }

void AccountScreenController::deleteAccount(const QString &password) {
  Guarded::run(runDeleteAccount(password), QStringLiteral("AccountScreen::deleteAccount"));
}

QCoro::Task<> AccountScreenController::load() {
  QPointer<AccountScreenController> self(this);
  const QString address = co_await settings()->getServerAddress();
  if (self) setServerAddress(address);
}

QCoro::Task<> AccountScreenController::runSubmit() {
  // A second press while the address is still being stored is dropped by m_submitting: m_busy is
  // not raised until that wait is over.
  if (m_submitting || m_busy) co_return;
  m_submitting = true;
  QPointer<AccountScreenController> self(this);
  AccountService *account = m_account;
  ProfileService *profiles = this->profiles();
  // The texts of this press, in the language of the moment of the press.
  const QString unexpected = text(QStringLiteral("unexpected_error"));
  const QString welcome = text(QStringLiteral("welcome_registered"));
  // Still holds its name placeholder, which is filled once the login has returned the user.
  const QString signedInAs = text(QStringLiteral("signed_in_as"));

  // The address first, before any check, so that the requests below go where the user said.
  co_await settings()->setServerAddress(m_serverAddress);
  if (!self) co_return;
  // The fields are read after the wait, so edits made while the address was being stored still
  // count. From here on local copies are used, and typing during the request does not change it.
  // The password is not trimmed, as spaces may belong to it.
  const QString email = m_email.trimmed();
  const QString password = m_password;
  if (email.isEmpty() || password.isEmpty()) {
    // Every early exit that leaves the page open has to lower the flag, or each later press would
    // be dropped at the top.
    m_submitting = false;
    emit message(text(QStringLiteral("email_pass_required")));
    co_return;
  }
  setBusy(true);
  const bool signingUp = m_signUpMode;
  const QString name = m_name.trimmed();
  if (signingUp && name.isEmpty()) {
    setBusy(false);
    m_submitting = false;
    emit message(text(QStringLiteral("name_required")));
    co_return;
  }

  // Kept apart from the text so that "no failure" differs from a failure with an empty message,
  // and sent only after the check that the page still exists.
  std::optional<QString> failure;
  try {
    AppUser user;
    QString shown;
    if (signingUp) {
      user = co_await account->registerUser(name, email, password);
      // For a user named Ada this gives "Ada! " followed by the welcome text.
      shown = user.name() + QStringLiteral("! ") + welcome;
    } else {
      user = co_await account->login(email, password);
      shown = LocaleController::fillPlaceholders(signedInAs, {{QStringLiteral("name"), user.name()}});
    }
    // Said before the profile is prepared, so if ensureProfile() throws, the user sees this
    // message and then the failure.
    if (self) emit message(shown);
    // Runs even when the page has closed meanwhile, so the local profile still follows the
    // sign-in. It takes the name the service returned, not the one typed.
    const Profile active = co_await profiles->ensureProfile(user.name());
    Q_UNUSED(active);
  } catch (...) {
    failure = failureText(unexpected);
  }
  if (!self) co_return;
  if (failure) emit message(*failure);
  setBusy(false);
  m_submitting = false;
}

QCoro::Task<> AccountScreenController::runUpdateName() {
  QPointer<AccountScreenController> self(this);
  AccountService *account = m_account;
  ProfileService *profiles = this->profiles();
  const QString unexpected = text(QStringLiteral("unexpected_error"));
  const QString updated = text(QStringLiteral("name_updated"));
  // The same field serves the sign-up form and the rename, so the text typed in one is the text
  // the other starts from.
  const QString name = m_name.trimmed();
  if (name.isEmpty()) {
    emit message(text(QStringLiteral("name_required")));
    co_return;
  }
  QString shown;
  try {
    const AppUser user = co_await account->updateProfile(name);
    const Profile active = co_await profiles->ensureProfile(user.name());
    Q_UNUSED(active);
    shown = updated + QStringLiteral(": ") + user.name();
  } catch (...) {
    // One variable carries either outcome to the single emit below. A rename that succeeded but
    // whose profile step threw is reported as a failure too.
    shown = failureText(unexpected);
  }
  if (self) emit message(shown);
}

QCoro::Task<> AccountScreenController::runLogout() {
  QPointer<AccountScreenController> self(this);
  const QString shown = text(QStringLiteral("signed_out"));
  // An exception is not caught here: it leaves the coroutine, and the signed-out text is not sent.
  co_await m_account->logout();
  if (self) emit message(shown);
}

// The password is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first wait.
QCoro::Task<> AccountScreenController::runDeleteAccount(QString password) {
  QPointer<AccountScreenController> self(this);
  const QString unexpected = text(QStringLiteral("unexpected_error"));
  if (password.isEmpty()) {
    emit message(text(QStringLiteral("pass_required")));
    co_return;
  }
  // Assumes success; the catch block below replaces it with the failure's text.
  QString shown = text(QStringLiteral("account_deleted"));
  try {
    co_await m_account->deleteAccount(password);
  } catch (...) {
    shown = failureText(unexpected);
  }
  if (self) emit message(shown);
}
