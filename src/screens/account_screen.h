#pragma once

#include "screens/screen_controller.h"
#include "services/account_service.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

// The account page: sign in or sign up on the companion server (the server address can be
// set here first), and once signed in rename the account, sign out or delete it. Signing in,
// signing up and renaming make the local profile of the account's name the active one.
//
// The four field texts live as long as the page, so after signing out the form shows again
// what was typed. Messages for the user go out through `message`; results that arrive after
// the page closed show nothing.
class AccountScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signUpMode READ signUpMode WRITE setSignUpMode NOTIFY signUpModeChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY fieldsChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
  // The account service's state, for the cards.
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
  Q_PROPERTY(QString userName READ userName NOTIFY accountChanged)
  Q_PROPERTY(QString userEmail READ userEmail NOTIFY accountChanged)
  Q_PROPERTY(QString badgeLetter READ badgeLetter NOTIFY accountChanged)
  Q_PROPERTY(bool sessionOnly READ sessionOnly NOTIFY accountChanged)
  // The hint of the server-address field.
  Q_PROPERTY(QString defaultServerAddress READ defaultServerAddress CONSTANT)

 public:
  explicit AccountScreenController(QObject *parent = nullptr);

  AccountService *account() const { return m_account; }
  void setAccount(AccountService *account);

  bool signUpMode() const { return m_signUpMode; }
  void setSignUpMode(bool value);
  bool busy() const { return m_busy; }

  QString serverAddress() const { return m_serverAddress; }
  QString name() const { return m_name; }
  QString email() const { return m_email; }
  QString password() const { return m_password; }
  void setServerAddress(const QString &text);
  void setName(const QString &text);
  void setEmail(const QString &text);
  void setPassword(const QString &text);

  static QString defaultServerAddress() { return SettingsService::kDefaultServerAddress; }

  bool signedIn() const;
  QString userName() const;
  QString userEmail() const;
  // The first character of the user's name in upper case; "?" when the name is empty.
  QString badgeLetter() const;
  // Signed in for this run only: the operating system keeps no secret for us.
  bool sessionOnly() const;
  // The one line that says so, in English or Turkish.
  Q_INVOKABLE static QString sessionOnlyText(bool english);

  // The view's actions; each starts the matching operation below in the guarded zone.
  Q_INVOKABLE void start();
  Q_INVOKABLE void submit();
  Q_INVOKABLE void updateName();
  Q_INVOKABLE void logout();
  // After the delete dialog answered yes, with the password typed there.
  Q_INVOKABLE void deleteAccount(const QString &password);

  // Puts the stored server address into its field.
  QCoro::Task<> load();
  // The main button: stores the address, then signs up or in and activates the profile.
  QCoro::Task<> runSubmit();
  QCoro::Task<> runUpdateName();
  QCoro::Task<> runLogout();
  QCoro::Task<> runDeleteAccount(QString password);

 signals:
  void signUpModeChanged();
  void busyChanged();
  void fieldsChanged();
  void accountChanged();

 protected:
  void takeServices(const AppServices::Parts &parts) override { setAccount(parts.account); }

 private:
  void setBusy(bool value);
  // The user's message for a failure in flight (call inside a catch block): an account
  // error's own message, else `unexpected`.
  static QString failureText(const QString &unexpected);

  QPointer<AccountService> m_account;
  QMetaObject::Connection m_accountConnection;
  bool m_signUpMode = false;
  bool m_busy = false;
  // Set for the whole of a press of the main button, also before the busy ring shows.
  bool m_submitting = false;
  QString m_serverAddress;
  QString m_name;
  QString m_email;
  QString m_password;
};
