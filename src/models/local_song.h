#pragma once

#include <QMetaType>
#include <QString>

#include <boost/json.hpp>

// An audio file in the local library. Immutable value.
class LocalSong {
  Q_GADGET
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString artist READ artist CONSTANT)
  Q_PROPERTY(QString album READ album CONSTANT)
  Q_PROPERTY(QString path READ path CONSTANT)

 public:
  LocalSong() = default;
  LocalSong(QString id, QString title, QString artist, QString album, QString path);

  const QString &id() const { return m_id; }
  const QString &title() const { return m_title; }
  const QString &artist() const { return m_artist; }
  const QString &album() const { return m_album; }
  const QString &path() const { return m_path; }

  // Throws DecodeError on a wrongly typed member.
  static LocalSong fromJson(const boost::json::object &object);
  // "id", "title", "artist", "album", "path".
  boost::json::object toJson() const;

  friend bool operator==(const LocalSong &, const LocalSong &) = default;

 private:
  QString m_id;
  QString m_title;
  QString m_artist;
  QString m_album;
  QString m_path;
};

Q_DECLARE_METATYPE(LocalSong)
