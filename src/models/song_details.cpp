/*
 * Converts song details to and from their stored JSON object. Reading goes through helpers that
 * turn a missing or wrongly typed member into an empty text, an empty list or a fallback number,
 * so one bad member never costs the rest. Each text is read before its list, because the list is
 * kept only if it still joins to that text. Writing leaves out what reading would restore as a
 * default.
 */
#include "models/song_details.h"

#include "models/text_pool.h"

#include "models/json_form.h"

using namespace JsonForm;

namespace {

QString textMember(const json::object &object, std::string_view key) {
  const json::value *value = member(object, key);
  return value && value->is_string() ? toQString(value->get_string()) : QString();
}

qint64 numberMember(const json::object &object, std::string_view key, qint64 fallback = 0) {
  const json::value *value = member(object, key);
  if (!value) return fallback;
  if (value->is_int64()) return value->get_int64();
  // A larger unsigned value would not fit qint64, so it takes the fallback, as does a number
  // stored with a fraction or exponent.
  if (value->is_uint64() && value->get_uint64() <= uint64_t(std::numeric_limits<qint64>::max()))
    return qint64(value->get_uint64());
  return fallback;
}

// The values of a stored list, kept only when they are two or more texts whose joined form is
// the stored text (a list that disagrees with its text belongs to an older edit of the text).
QStringList valuesMember(const json::object &object, std::string_view key, const QString &text) {
  const json::value *value = member(object, key);
  if (!value || !value->is_array()) return {};
  QStringList values = textElements(value->get_array());
  // With the text "A, B" the list ["A", "B"] is kept; once the text reads "C", the list is dropped
  // and the text stands alone.
  if (values.size() < 2 || SongDetails::joined(values) != text) return {};
  return values;
}

int smallNumber(const json::object &object, std::string_view key) {
  const qint64 n = numberMember(object, key);
  // The range is checked before the cast: 4294967297 gives 0 (unknown) instead of being cut down
  // to 1.
  return n > 0 && n <= std::numeric_limits<int>::max() ? int(n) : 0;
}

}  // namespace

std::optional<SongDetails> SongDetails::fromJson(const json::value &value, TextPool *pool) {
  if (!value.is_object()) return std::nullopt;
  const json::object &object = value.get_object();
  SongDetails details;
  details.title = textMember(object, "title");
  details.artist = textMember(object, "artist");
  details.album = textMember(object, "album");
  details.albumArtist = textMember(object, "albumArtist");
  details.genre = textMember(object, "genre");
  details.artists = valuesMember(object, "artists", details.artist);
  details.albumArtists = valuesMember(object, "albumArtists", details.albumArtist);
  details.genres = valuesMember(object, "genres", details.genre);
  details.track = smallNumber(object, "track");
  details.disc = smallNumber(object, "disc");
  details.year = smallNumber(object, "year");
  details.lengthMs = std::max<qint64>(0, numberMember(object, "length"));
  // Without a stored size the -1 matches no real file size, so describes() is false.
  details.fileSize = numberMember(object, "size", -1);
  details.modifiedMs = numberMember(object, "modified");
  if (pool) {
    // Each text is swapped for the pool's equal one, so the content stays the same. Titles and the
    // separate list values are not pooled.
    for (QString *shared : {&details.artist, &details.album, &details.albumArtist, &details.genre})
      *shared = pool->shared(std::move(*shared));
  }
  return details;
}

json::object SongDetails::toJson() const {
  json::object object;
  const auto text = [&](std::string_view key, const QString &value) {
    if (!value.isEmpty()) object[key] = toJsonString(value);
  };
  const auto number = [&](std::string_view key, qint64 value) {
    if (value > 0) object[key] = value;
  };
  const auto values = [&](std::string_view key, const QStringList &list) {
    if (list.size() >= 2) object[key] = toJsonArray(list);
  };
  text("title", title);
  text("artist", artist);
  values("artists", artists);
  text("album", album);
  text("albumArtist", albumArtist);
  values("albumArtists", albumArtists);
  text("genre", genre);
  values("genres", genres);
  number("track", track);
  number("disc", disc);
  number("year", year);
  number("length", lengthMs);
  // Written even when 0: a missing size reads back as -1, which would no longer describe an empty
  // file.
  object["size"] = fileSize;
  object["modified"] = modifiedMs;
  return object;
}

// valuesMember() compares stored texts with this form, so another separator would make it drop the
// lists stored so far.
QString SongDetails::joined(const QStringList &values) { return values.join(QStringLiteral(", ")); }

// A single value leaves the list empty, since the text already says it all; no values give an
// empty text.
void SongDetails::setValues(const QStringList &values, QString *text, QStringList *several) {
  *text = joined(values);
  *several = values.size() >= 2 ? values : QStringList();
}
