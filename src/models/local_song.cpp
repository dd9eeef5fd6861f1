/*
 * Builds a local-library song from a JSON object and writes it back under the same five keys.
 */
#include "models/local_song.h"

#include "models/json_form.h"

using namespace JsonForm;

LocalSong::LocalSong(QString id, QString title, QString artist, QString album, QString path)
    : m_id(std::move(id)),
      m_title(std::move(title)),
      m_artist(std::move(artist)),
      m_album(std::move(album)),
      m_path(std::move(path)) {}

LocalSong LocalSong::fromJson(const boost::json::object &object) {
  // A numeric id is accepted and kept as its decimal text, so 42 becomes "42", while a number in
  // another member throws. The defaults replace only a missing or null member; an empty title
  // stays empty.
  return LocalSong(textFormOr(object, "id", QString()),
                   textOrAbsent(object, "title").value_or(QStringLiteral("Bilinmeyen")),
                   textOrAbsent(object, "artist").value_or(QStringLiteral("Bilinmeyen Sanatçı")),
                   textOrAbsent(object, "album").value_or(QString()),
                   textOrAbsent(object, "path").value_or(QString()));
}

boost::json::object LocalSong::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  object["title"] = toJsonString(m_title);
  object["artist"] = toJsonString(m_artist);
  object["album"] = toJsonString(m_album);
  object["path"] = toJsonString(m_path);
  return object;
}
