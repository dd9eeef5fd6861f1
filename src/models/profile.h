#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <boost/json.hpp>

// A local profile: "profile_" + creation milliseconds, or "default". Immutable value.
class Profile {
  Q_GADGET
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)

 public:
  Profile() = default;
  Profile(QString id, QString name, QDateTime createdAt);

  const QString &id() const { return m_id; }
  const QString &name() const { return m_name; }
  const QDateTime &createdAt() const { return m_createdAt; }

  // Throws DecodeError on a wrongly typed "name"; a missing or unreadable "createdAt" gives now.
  static Profile fromJson(const boost::json::object &object);
  // "id", "name", "createdAt".
  boost::json::object toJson() const;

  friend bool operator==(const Profile &, const Profile &) = default;

 private:
  QString m_id;
  QString m_name;
  QDateTime m_createdAt;
};

Q_DECLARE_METATYPE(Profile)
