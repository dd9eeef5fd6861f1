#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>

// A playlist: "pl_" + creation milliseconds, a name, song ids in order. Immutable value; a
// change builds a new playlist (withName, withSongIds).
class Playlist {
  Q_GADGET
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QStringList songIds READ songIds CONSTANT)
  Q_PROPERTY(int songCount READ songCount CONSTANT)

 public:
  Playlist() = default;
  Playlist(QString id, QString name, QStringList songIds, std::optional<QDateTime> createdAt);

  const QString &id() const { return m_id; }
  const QString &name() const { return m_name; }
  const QStringList &songIds() const { return m_songIds; }
  int songCount() const { return int(m_songIds.size()); }
  const std::optional<QDateTime> &createdAt() const { return m_createdAt; }

  Playlist withName(const QString &name) const;
  Playlist withSongIds(const QStringList &songIds) const;

  // Throws DecodeError on a wrongly typed member (a numeric "id" included).
  static Playlist fromJson(const boost::json::object &object);
  // "id", "name", "songIds", "createdAt" ("" when none).
  boost::json::object toJson() const;

  friend bool operator==(const Playlist &, const Playlist &) = default;

 private:
  QString m_id;
  QString m_name;
  QStringList m_songIds;
  std::optional<QDateTime> m_createdAt;
};

Q_DECLARE_METATYPE(Playlist)
