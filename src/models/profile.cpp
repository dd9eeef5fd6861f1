/*
 * Converts a profile to and from its JSON object.
 */
#include "models/profile.h"

#include "models/json_form.h"

using namespace JsonForm;

Profile::Profile(QString id, QString name, QDateTime createdAt)
    : m_id(std::move(id)), m_name(std::move(name)), m_createdAt(std::move(createdAt)) {}

Profile Profile::fromJson(const boost::json::object &object) {
  std::optional<QDateTime> createdAt;
  // Going through textForm means a number or list here does not throw; its text is parsed like any
  // other.
  if (!isAbsent(object, "createdAt")) createdAt = parseDateTime(textForm(*member(object, "createdAt")));
  // With the current time as fallback, reading the same undated object twice can give unequal
  // profiles.
  return Profile(textFormOr(object, "id", QString()), textOrAbsent(object, "name").value_or(QStringLiteral("Profil")),
                 createdAt.value_or(QDateTime::currentDateTime()));
}

boost::json::object Profile::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  object["name"] = toJsonString(m_name);
  object["createdAt"] = toJsonString(formatDateTime(m_createdAt));
  return object;
}
