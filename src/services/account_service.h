#pragma once

#include "models/app_user.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class PreferenceStore;
class SecretStore;
class SettingsService;

// The account on the companion server: sign in, sign up, rename, sign out and delete, and the
// signed-in user kept across runs. A change notifier: `changed` is emitted whenever the user
// (or whether the sign-in is remembered) changes.
//
// The server's bearer token is kept in memory and in the operating system's secret store
// under "account_token", nowhere else: it is never written to the preference store, never
// logged and never part of an error message. When the secret store cannot keep it, the
// sign-in holds for this run only and `sessionOnly` says so.
//
// Failures reach the caller as exceptions: AccountException (a message for the user and the
// server's status when it answered), DecodeError for an answer of the wrong form, VirelError
// for an address that is not a URL.
class AccountService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
  Q_PROPERTY(AppUser user READ userOrEmpty NOTIFY changed)
  Q_PROPERTY(bool sessionOnly READ isSessionOnly NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kRequestLimit{8000};
  static constexpr const char *kNoAnswerMessage = "Sunucuya yanıt gelmedi. Sunucunun çalıştığından emin olun.";
  static constexpr const char *kUnreachableMessage = "Sunucuya ulaşılamadı. Sunucu adresi yanlış ya da sunucu kapalı.";

  // A token that may go into a request header: 1 to 4096 visible ASCII characters (no spaces,
  // no line breaks), so that it can never add a header line of its own.
  static bool isPlainToken(const QString &token);

  // `settings` gives the server address (read again for every request), `secrets` holds the
  // token and `store` "account_user" (nullptr: the process-wide store). None is owned.
  // Tests may shorten the request limit.
  AccountService(SettingsService *settings, SecretStore *secrets, PreferenceStore *store = nullptr,
                 QObject *parent = nullptr, std::chrono::milliseconds requestLimit = kRequestLimit);

  std::chrono::milliseconds requestLimit() const { return m_limit; }

  // The signed-in user, or none.
  const std::optional<AppUser> &currentUser() const { return m_user; }
  bool isSignedIn() const { return m_user.has_value(); }
  AppUser userOrEmpty() const { return m_user.value_or(AppUser()); }
  // True while signed in with a token that the secret store could not keep: the sign-in ends
  // with this run.
  bool isSessionOnly() const { return m_sessionOnly; }

  // Restores the stored sign-in and confirms it with the server (GET /api/me). A 401 signs
  // out and deletes what was stored; no answer keeps the stored user signed in.
  QCoro::Task<> load();
  QCoro::Task<AppUser> login(QString email, QString password);
  QCoro::Task<AppUser> registerUser(QString name, QString email, QString password);
  // An empty name sends {} (the server keeps the name).
  QCoro::Task<AppUser> updateProfile(QString name);
  // Tells the server, ignoring every failure, and always signs out here.
  QCoro::Task<> logout();
  // Signs out only when the server deleted the account.
  QCoro::Task<> deleteAccount(QString password);

  // The reading of the server's answers, without the server (the requests above use these).
  struct SignInAnswer {
    AppUser user;
    QString token;
  };
  // The answer body as a JSON object; none when it is not one.
  static std::optional<boost::json::object> answerObject(const QByteArray &body);
  // The message of a failed request: the answer's "error" member as text, else
  // "İstek başarısız (<status>)".
  static QString failureMessage(int status, const std::optional<boost::json::object> &answer);
  // The answer's "user" member as an AppUser; DecodeError when it is not an account's user.
  static AppUser userOf(const boost::json::object &answer);
  // The user and the token of a sign-in answer; DecodeError when either is missing or the token
  // is not a plain token.
  static SignInAnswer signInOf(const boost::json::object &answer);
  // The user stored by an earlier run; none when the stored text is not a user.
  static std::optional<AppUser> storedUser(const QString &text);

 signals:
  void changed();

 private:
  // One JSON request to the base address + path: GET when `body` is none, else POST of the
  // object. Completes with the answer object ({} when the answer has none) for a 2xx status.
  QCoro::Task<boost::json::object> request(QString path, std::optional<boost::json::object> body);
  // Sets, announces, then stores the token and user (both or neither).
  QCoro::Task<> persist(std::optional<QString> token, std::optional<AppUser> user);
  QCoro::Task<AppUser> signIn(QString path, boost::json::object body);
  QCoro::Task<QString> base();
  QCoro::Task<std::optional<QString>> readStoredToken();

  SettingsService *m_settings;
  SecretStore *m_secrets;
  PreferenceStore *m_store;
  std::chrono::milliseconds m_limit;
  std::optional<QString> m_token;
  std::optional<AppUser> m_user;
  bool m_sessionOnly = false;
};
