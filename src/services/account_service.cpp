#include "services/account_service.h"

#include "services/preference_keys.h"
#include "models/json_form.h"
#include "platform/secret_store.h"
#include "foundation/errors.h"
#include "foundation/guarded.h"
#include "foundation/log.h"
#include "services/http_exchange.h"
#include "services/preference_store.h"
#include "services/server_api.h"
#include "services/settings_service.h"

#include <QPointer>

#include <algorithm>

namespace json = boost::json;

namespace {

const QString kTokenName = QStringLiteral("account_token");       // secret store entry
const QString kPlainTokenKey = PreferenceKeys::kAccountToken;  // old preference key, read once
const QString kUserKey = PreferenceKeys::kAccountUser;

// Account answers are small; anything bigger is not an account answer.
constexpr qint64 kMaxAnswerBytes = 1 << 20;

// A failed account request as its log line tells it: the server's status, or what kept the
// request from an answer; never the server's own words, which may repeat what was sent.
QString failureLine(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const AccountException &e) {
    return e.status() ? QStringLiteral("status %1").arg(*e.status()) : e.message();
  } catch (...) {
    return Guarded::describe(std::current_exception());
  }
}

}  // namespace

AccountService::AccountService(SettingsService *settings, SecretStore *secrets, PreferenceStore *store,
                               QObject *parent, std::chrono::milliseconds requestLimit)
    : QObject(parent),
      m_settings(settings),
      m_secrets(secrets),
      m_store(store ? store : PreferenceStore::instance()),
      m_limit(requestLimit) {}

std::optional<json::object> AccountService::answerObject(const QByteArray &body) {
  try {
    json::value value = JsonForm::parse(body);
    if (value.is_object()) return std::move(value.get_object());
  } catch (const DecodeError &) {
  }
  return std::nullopt;
}

QString AccountService::failureMessage(int status, const std::optional<json::object> &answer) {
  if (answer && !JsonForm::isAbsent(*answer, "error")) return JsonForm::textForm(*JsonForm::member(*answer, "error"));
  return QStringLiteral("İstek başarısız (%1)").arg(status);
}

AppUser AccountService::userOf(const json::object &answer) {
  const json::value *user = JsonForm::member(answer, "user");
  if (user == nullptr || !user->is_object()) throw DecodeError(QStringLiteral("the answer has no \"user\" object"));
  try {
    return AppUser::fromJson(user->get_object());
  } catch (const DecodeError &error) {
    throw DecodeError(QStringLiteral("the answer's \"user\" is not an account's user: %1").arg(error.message()));
  }
}

AccountService::SignInAnswer AccountService::signInOf(const json::object &answer) {
  AppUser user = userOf(answer);
  const json::value *token = JsonForm::member(answer, "token");
  if (token == nullptr || !token->is_string())
    throw DecodeError(QStringLiteral("the answer has no \"token\" text"));
  QString tokenText = JsonForm::toQString(token->get_string());
  if (!isPlainToken(tokenText)) throw DecodeError(QStringLiteral("the server sent a token that is not a plain token"));
  return {std::move(user), std::move(tokenText)};
}

std::optional<AppUser> AccountService::storedUser(const QString &text) {
  try {
    const json::value value = JsonForm::parse(text);
    if (value.is_object()) return AppUser::fromJson(value.get_object());
  } catch (const VirelError &) {
  }
  return std::nullopt;
}

bool AccountService::isPlainToken(const QString &token) {
  if (token.isEmpty() || token.size() > 4096) return false;
  return std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

// Read for every request, so that a changed address takes effect at once.
QCoro::Task<QString> AccountService::base() { co_return ServerApi::clean(co_await m_settings->getServerAddress()); }

QCoro::Task<json::object> AccountService::request(QString path, std::optional<json::object> body) {
  // The program may close this service while a request waits; what follows must not touch it.
  const QPointer<AccountService> alive(this);
  const auto checkAlive = [&alive] {
    if (!alive) throw AccountException(QStringLiteral("the account service has closed"));
  };
  HttpExchange::Request request;
  request.method = body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
  request.url = QUrl(co_await base() + path);
  checkAlive();
  request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                     {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
  if (m_token && isPlainToken(*m_token))
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + m_token->toLatin1()});
  if (body) request.body = JsonForm::serializeUtf8(*body);
  request.limit = m_limit;
  request.maxBodyBytes = kMaxAnswerBytes;

  HttpExchange::Answer answer;
  try {
    answer = co_await HttpExchange::send(std::move(request));
  } catch (const TimeoutError &) {
    throw AccountException(QString::fromUtf8(kNoAnswerMessage));
  } catch (const ConnectionError &) {
    throw AccountException(QString::fromUtf8(kUnreachableMessage));
  }
  checkAlive();

  std::optional<json::object> object = answerObject(answer.body);
  if (answer.status >= 200 && answer.status <= 299) co_return object.value_or(json::object());

  throw AccountException(failureMessage(answer.status, object), answer.status);
}

QCoro::Task<> AccountService::persist(std::optional<QString> token, std::optional<AppUser> user) {
  const QPointer<AccountService> alive(this);
  m_token = std::move(token);
  m_user = std::move(user);
  m_sessionOnly = false;
  emit changed();

  if (!m_token) {
    m_store->remove(kPlainTokenKey);
    m_store->remove(kUserKey);
    try {
      co_await m_secrets->remove(kTokenName);
    } catch (const SecretStoreError &) {
      // The server no longer accepts that token; the next start signs out on its 401.
    }
    co_return;
  }

  const QString tokenToStore = *m_token;
  const std::optional<AppUser> userToStore = m_user;
  bool stored = true;
  try {
    co_await m_secrets->write(kTokenName, tokenToStore);
  } catch (const SecretStoreError &) {
    stored = false;
  }
  if (!alive) co_return;
  if (stored && userToStore) {
    m_store->setString(kUserKey, JsonForm::serialize(userToStore->toJson()));
  } else if (!stored) {
    // Without the token a stored user means nothing: keep neither, keep the sign-in for this
    // run only, and let the views say that it will not be remembered.
    qCDebug(lcAccount, "the secret store could not keep the sign-in: it holds for this run only");
    m_store->remove(kUserKey);
    if (m_token == tokenToStore) m_sessionOnly = true;
  }
  if (m_sessionOnly) emit changed();
}

QCoro::Task<std::optional<QString>> AccountService::readStoredToken() {
  // The secret store may answer after this service is gone (the program closing meanwhile).
  const QPointer<AccountService> alive(this);
  std::optional<QString> token;
  try {
    token = co_await m_secrets->read(kTokenName);
  } catch (const SecretStoreError &) {
    token.reset();
  }
  if (!alive) co_return std::nullopt;
  if (token) co_return token;

  // A token kept in plain text by an older version: move it into the secret store and remove
  // it from the preferences in every case (it is used for this run when the move fails).
  const std::optional<QString> plain = m_store->getString(kPlainTokenKey);
  if (!plain) co_return std::nullopt;
  m_store->remove(kPlainTokenKey);
  if (plain->isEmpty()) co_return std::nullopt;
  try {
    co_await m_secrets->write(kTokenName, *plain);
  } catch (const SecretStoreError &) {
    if (alive) m_sessionOnly = true;
  }
  co_return plain;
}

QCoro::Task<> AccountService::load() {
  const QPointer<AccountService> alive(this);
  std::optional<QString> token = co_await readStoredToken();
  if (!alive) co_return;
  if (token && !isPlainToken(*token)) token.reset();  // never sent; the user signs in again

  std::optional<AppUser> user;
  if (const std::optional<QString> text = m_store->getString(kUserKey)) user = storedUser(*text);

  if (!token || !user) {
    qCDebug(lcAccount, "no stored sign-in");
    m_token.reset();
    m_user.reset();
    m_sessionOnly = false;
    emit changed();
    co_return;
  }

  // Signed in from here on with the stored user, until the server says otherwise.
  m_token = token;
  m_user = user;
  bool tokenRejected = false;
  try {
    const json::object answer = co_await request(QStringLiteral("/api/me"), std::nullopt);
    const AppUser confirmed = userOf(answer);
    qCDebug(lcAccount, "stored sign-in of user %s confirmed", qUtf8Printable(confirmed.id()));
    co_await persist(token, confirmed);
  } catch (const AccountException &error) {
    // No answer, no connection or another status: the stored user stays signed in.
    tokenRejected = error.status() == 401;
    qCDebug(lcAccount, "stored sign-in %s: %s", tokenRejected ? "rejected, signed out" : "kept unconfirmed",
            qUtf8Printable(failureLine(std::current_exception())));
  }
  if (!alive) co_return;
  if (tokenRejected) co_await persist(std::nullopt, std::nullopt);
  if (alive) emit changed();
}

QCoro::Task<AppUser> AccountService::signIn(QString path, json::object body) {
  const char *action = path.endsWith(QLatin1String("/register")) ? "sign-up" : "sign-in";
  try {
    const json::object answer = co_await request(path, std::move(body));
    SignInAnswer signIn = signInOf(answer);
    co_await persist(signIn.token, signIn.user);
    qCDebug(lcAccount, "%s: signed in as user %s", action, qUtf8Printable(signIn.user.id()));
    co_return signIn.user;
  } catch (...) {
    qCDebug(lcAccount, "%s failed: %s", action, qUtf8Printable(failureLine(std::current_exception())));
    throw;
  }
}

QCoro::Task<AppUser> AccountService::login(QString email, QString password) {
  return signIn(QStringLiteral("/api/login"), json::object{{"email", JsonForm::toJsonString(email)},
                                                          {"password", JsonForm::toJsonString(password)}});
}

QCoro::Task<AppUser> AccountService::registerUser(QString name, QString email, QString password) {
  return signIn(QStringLiteral("/api/register"), json::object{{"name", JsonForm::toJsonString(name)},
                                                             {"email", JsonForm::toJsonString(email)},
                                                             {"password", JsonForm::toJsonString(password)}});
}

QCoro::Task<AppUser> AccountService::updateProfile(QString name) {
  json::object body;
  if (!name.isEmpty()) body["name"] = JsonForm::toJsonString(name);
  const json::object answer = co_await request(QStringLiteral("/api/me/update"), std::move(body));
  const AppUser user = userOf(answer);
  co_await persist(m_token, user);
  co_return user;
}

QCoro::Task<> AccountService::logout() {
  const QPointer<AccountService> alive(this);
  try {
    const json::object ignored = co_await request(QStringLiteral("/api/logout"), json::object());
    qCDebug(lcAccount, "signed out");
  } catch (const std::exception &) {
    // Signed out here whatever the server said.
    qCDebug(lcAccount, "signed out here; the server's sign-out failed: %s",
            qUtf8Printable(failureLine(std::current_exception())));
  }
  if (!alive) co_return;
  co_await persist(std::nullopt, std::nullopt);
}

QCoro::Task<> AccountService::deleteAccount(QString password) {
  json::object body{{"password", JsonForm::toJsonString(password)}};
  try {
    const json::object answer = co_await request(QStringLiteral("/api/me/delete"), std::move(body));
  } catch (...) {
    qCDebug(lcAccount, "account deletion failed: %s", qUtf8Printable(failureLine(std::current_exception())));
    throw;
  }
  qCDebug(lcAccount, "account deleted, signed out");
  co_await persist(std::nullopt, std::nullopt);
}
