#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <boost/json.hpp>

#include <optional>

class LocalSong;

// A playable song: from the companion server, from stored streamed-song metadata, or the song
// form of a local song. Immutable value.
class Song {
  Q_GADGET
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString artist READ artist CONSTANT)
  Q_PROPERTY(QString album READ album CONSTANT)
  Q_PROPERTY(qint64 duration READ duration CONSTANT)
  Q_PROPERTY(QString coverUrl READ coverUrlOrEmpty CONSTANT)
  Q_PROPERTY(QString streamUrl READ streamUrl CONSTANT)
  Q_PROPERTY(QString downloadUrl READ downloadUrl CONSTANT)
  Q_PROPERTY(bool isRemote READ isRemote CONSTANT)

 public:
  Song() = default;
  Song(QString id, QString title, QString artist, QString album, qint64 duration,
       std::optional<QString> coverUrl, QString streamUrl, QString downloadUrl);

  const QString &id() const { return m_id; }
  const QString &title() const { return m_title; }
  const QString &artist() const { return m_artist; }
  const QString &album() const { return m_album; }
  qint64 duration() const { return m_duration; }  // milliseconds; 0 or less when unknown
  const std::optional<QString> &coverUrl() const { return m_coverUrl; }
  QString coverUrlOrEmpty() const { return m_coverUrl.value_or(QString()); }
  const QString &streamUrl() const { return m_streamUrl; }
  const QString &downloadUrl() const { return m_downloadUrl; }

  // True when streamUrl begins with "http://" or "https://"; anything else is a file path.
  bool isRemote() const;
  static bool isNetworkAddress(const QString &streamUrl);

  // A server song object; `baseAddress` completes relative addresses (an empty "id" gets no
  // standard stream or download address). Throws DecodeError on a wrongly typed member.
  static Song fromJson(const boost::json::object &object, const QString &baseAddress);
  // An id as the last path segment of the standard stream and download addresses: its UTF-8
  // bytes, every byte but ASCII letters, digits and "-._~" written as %XX.
  static QString pathSegment(const QString &id);
  // The JSON objects of `array`, in order; other elements are skipped.
  static QList<Song> fromList(const boost::json::array &array, const QString &baseAddress);
  // The stored form of a streamed song; addresses taken as they are.
  static Song fromMeta(const boost::json::object &object);
  // The song form of a local song: its shown length (0 unless its details are shown), no
  // cover, both addresses the file path.
  static Song fromLocal(const LocalSong &local);

  // "id", "title", "artist", "album", "duration".
  boost::json::object toJson() const;
  // The stored form of a streamed song: "id", "title", "artist", "album", "duration",
  // "coverUrl" ("" when none), "streamUrl", "downloadUrl".
  boost::json::object toMeta() const;

  friend bool operator==(const Song &, const Song &) = default;

 private:
  QString m_id;
  QString m_title;
  QString m_artist;
  QString m_album;
  qint64 m_duration = 0;
  std::optional<QString> m_coverUrl;
  QString m_streamUrl;
  QString m_downloadUrl;
};

Q_DECLARE_METATYPE(Song)
