/*
 * Holds the playlist value's copy-with-change methods and its conversion to and from JSON. Reading
 * rejects a wrongly typed member but tolerates unusable list elements and unreadable dates.
 */
#include "models/playlist.h"

#include "models/json_form.h"
#include "foundation/errors.h"

using namespace JsonForm;

Playlist::Playlist(QString id, QString name, QStringList songIds, std::optional<QDateTime> createdAt)
    : m_id(std::move(id)), m_name(std::move(name)), m_songIds(std::move(songIds)), m_createdAt(std::move(createdAt)) {}

Playlist Playlist::withName(const QString &name) const {
  return Playlist(m_id, name, m_songIds, m_createdAt);
}

Playlist Playlist::withSongIds(const QStringList &songIds) const {
  return Playlist(m_id, m_name, songIds, m_createdAt);
}

Playlist Playlist::fromJson(const boost::json::object &object) {
  QStringList songIds;
  // A missing or null list leaves the playlist empty. The check also has to come before the
  // dereference, as member answers nullptr for a missing key.
  if (!isAbsent(object, "songIds")) {
    const boost::json::value &value = *member(object, "songIds");
    if (!value.is_array()) throw DecodeError(QStringLiteral("\"songIds\" must be a list"));
    // Non-text elements are dropped without an error: ["a", 7, "b"] gives two songs.
    songIds = textElements(value.get_array());
  }
  std::optional<QDateTime> createdAt;
  // A createdAt that is not text throws, but text that cannot be parsed just leaves the playlist
  // without a date.
  if (const auto text = textOrAbsent(object, "createdAt")) createdAt = parseDateTime(*text);
  return Playlist(textOrAbsent(object, "id").value_or(QString()), textOrAbsent(object, "name").value_or(QString()),
                  songIds, createdAt);
}

boost::json::object Playlist::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  object["name"] = toJsonString(m_name);
  object["songIds"] = toJsonArray(m_songIds);
  object["createdAt"] = toJsonString(m_createdAt ? formatDateTime(*m_createdAt) : QString());
  return object;
}
