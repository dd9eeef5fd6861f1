#include "models/app_user.h"

#include "models/json_form.h"

using namespace JsonForm;

AppUser::AppUser(QString id, QString name, QString email)
    : m_id(std::move(id)), m_name(std::move(name)), m_email(std::move(email)) {}

AppUser AppUser::fromJson(const boost::json::object &object) {
  return AppUser(scalarTextFormOr(object, "id", QString()), scalarTextFormOr(object, "name", QString()),
                 scalarTextFormOr(object, "email", QString()));
}

boost::json::object AppUser::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  object["name"] = toJsonString(m_name);
  object["email"] = toJsonString(m_email);
  return object;
}
