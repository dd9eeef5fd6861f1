#pragma once

#include <QMetaType>
#include <QString>

#include <boost/json.hpp>

// The account signed in on the companion server. Immutable value.
class AppUser {
  Q_GADGET
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString email READ email CONSTANT)

 public:
  AppUser() = default;
  AppUser(QString id, QString name, QString email);

  const QString &id() const { return m_id; }
  const QString &name() const { return m_name; }
  const QString &email() const { return m_email; }

  // Each member's text form, "" when absent; DecodeError when one is a list or an object.
  static AppUser fromJson(const boost::json::object &object);
  // "id", "name", "email".
  boost::json::object toJson() const;

  friend bool operator==(const AppUser &, const AppUser &) = default;

 private:
  QString m_id;
  QString m_name;
  QString m_email;
};

Q_DECLARE_METATYPE(AppUser)
