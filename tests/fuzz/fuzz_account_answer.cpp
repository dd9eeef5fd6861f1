// The account answers: the answer body of a sign-in, sign-up, profile or deletion request with
// a status picked by the first input byte, and the user stored by an earlier run
// (AccountService's answer reading, AppUser::fromJson).
//
// Checks: a sign-in answer that is taken carries a plain token; a failure always has a message;
// a user read back from its own stored form is the same user.

#include "fuzz_support.h"

#include "foundation/errors.h"
#include "models/json_form.h"
#include "services/account_service.h"

namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static constexpr int kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 409, 500, 0};
  const int status = kStatuses[Fuzz::byteAt(data, size, 0) % 10];
  const QByteArray body = Fuzz::rest(data, size, 1);

  const std::optional<json::object> answer = AccountService::answerObject(body);
  if (status >= 200 && status <= 299) {
    const json::object object = answer.value_or(json::object());
    try {
      const AppUser user = AccountService::userOf(object);
      Fuzz::check(AppUser::fromJson(user.toJson()) == user, "a user does not survive its own form");
    } catch (const DecodeError &) {
    }
    try {
      const AccountService::SignInAnswer signIn = AccountService::signInOf(object);
      Fuzz::check(AccountService::isPlainToken(signIn.token), "a sign-in with a token that is not plain");
    } catch (const DecodeError &) {
    }
  } else {
    Fuzz::check(!AccountService::failureMessage(status, answer).isEmpty() || (answer && answer->contains("error")),
                "a failure without a message");
  }

  // The same bytes as the user a previous run stored.
  if (const std::optional<AppUser> stored = AccountService::storedUser(QString::fromUtf8(body))) {
    const std::optional<AppUser> again = AccountService::storedUser(JsonForm::serialize(stored->toJson()));
    Fuzz::check(again && *again == *stored, "a stored user does not read back as itself");
  }
  return 0;
}
