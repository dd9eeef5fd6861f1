/*
 * Builds the library's songs from stored entries and writes them back under the same member names.
 * A changed song is a copy with one field set, so the first one stays as it was. Whether details
 * are shown is not saved: a loaded song hides them until showingDetails() is called.
 */
#include "models/local_song.h"

#include "models/json_form.h"
#include "models/text_pool.h"

using namespace JsonForm;

LocalSong::LocalSong(QString id, QString title, QString artist, QString album, QString path)
    : m_id(std::move(id)),
      m_title(std::move(title)),
      m_artist(std::move(artist)),
      m_album(std::move(album)),
      m_path(std::move(path)) {}

// The showing flag is carried over: a song already showing details shows the new ones at once.
LocalSong LocalSong::withDetails(std::optional<SongDetails> details) const {
  LocalSong song = *this;
  song.m_details = std::move(details);
  return song;
}

LocalSong LocalSong::withPrint(std::optional<FilePrint> print) const {
  LocalSong song = *this;
  song.m_print = std::move(print);
  return song;
}

LocalSong LocalSong::showingDetails(bool show) const {
  LocalSong song = *this;
  song.m_showDetails = show;
  return song;
}

LocalSong LocalSong::fromJson(const boost::json::object &object, TextPool *pool) {
  // The id may be a number, 7 becoming "7"; the other four must be text. The fallbacks stand in
  // for missing or null members only, so an empty title stays empty.
  LocalSong song(textFormOr(object, "id", QString()),
                 textOrAbsent(object, "title").value_or(QStringLiteral("Bilinmeyen")),
                 textOrAbsent(object, "artist").value_or(QStringLiteral("Bilinmeyen Sanatçı")),
                 textOrAbsent(object, "album").value_or(QString()),
                 textOrAbsent(object, "path").value_or(QString()));
  if (pool) {
    song.m_artist = pool->shared(std::move(song.m_artist));
    song.m_album = pool->shared(std::move(song.m_album));
  }
  if (const boost::json::value *tags = member(object, "tags")) song.m_details = SongDetails::fromJson(*tags, pool);
  if (const boost::json::value *print = member(object, "print")) song.m_print = FilePrint::fromJson(*print);
  return song;
}

boost::json::object LocalSong::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  // Written from the fields because title(), artist() and album() would, on a song showing its
  // details, put the tags' texts in place of the entry's own.
  object["title"] = toJsonString(m_title);
  object["artist"] = toJsonString(m_artist);
  object["album"] = toJsonString(m_album);
  object["path"] = toJsonString(m_path);
  if (m_details) object["tags"] = m_details->toJson();
  if (m_print) object["print"] = m_print->toJson();
  return object;
}
