#include "models/app_user.h"

#include "models/json_form.h"

#include "foundation/errors.h"

using namespace JsonForm;

namespace {

// The text form of a member that holds a single value (text, a number, true or false), or ""
// when absent; a list or an object is no field of an account's user.
QString scalarTextForm(const boost::json::object &object, std::string_view key) {
  if (isAbsent(object, key)) return QString();
  const boost::json::value &value = *member(object, key);
  if (value.is_array() || value.is_object())
    throw DecodeError(QStringLiteral("\"%1\" must be text or a number").arg(toQString(key)));
  return textForm(value);
}

}  // namespace

AppUser::AppUser(QString id, QString name, QString email)
    : m_id(std::move(id)), m_name(std::move(name)), m_email(std::move(email)) {}

AppUser AppUser::fromJson(const boost::json::object &object) {
  return AppUser(scalarTextForm(object, "id"), scalarTextForm(object, "name"), scalarTextForm(object, "email"));
}

boost::json::object AppUser::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  object["name"] = toJsonString(m_name);
  object["email"] = toJsonString(m_email);
  return object;
}
