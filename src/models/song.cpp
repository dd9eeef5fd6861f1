#include "models/song.h"

#include "models/json_form.h"
#include "models/local_song.h"

#include <QUrl>

using namespace JsonForm;

namespace {

const QString kUnknownTitle = QStringLiteral("Bilinmeyen");
const QString kUnknownArtist = QStringLiteral("Bilinmeyen Sanatçı");

// An address that starts with "http" is absolute; anything else is appended to the base.
QString completeAddress(const QString &text, const QString &baseAddress) {
  return text.startsWith(QStringLiteral("http")) ? text : baseAddress + text;
}

}  // namespace

Song::Song(QString id, QString title, QString artist, QString album, qint64 duration,
           std::optional<QString> coverUrl, QString streamUrl, QString downloadUrl)
    : m_id(std::move(id)),
      m_title(std::move(title)),
      m_artist(std::move(artist)),
      m_album(std::move(album)),
      m_duration(duration),
      m_coverUrl(std::move(coverUrl)),
      m_streamUrl(std::move(streamUrl)),
      m_downloadUrl(std::move(downloadUrl)) {}

bool Song::isNetworkAddress(const QString &streamUrl) {
  return streamUrl.startsWith(QStringLiteral("http://")) || streamUrl.startsWith(QStringLiteral("https://"));
}

bool Song::isRemote() const { return isNetworkAddress(m_streamUrl); }

QString Song::pathSegment(const QString &id) {
  // Everything but the unreserved characters is escaped, "/" included: the id stays one
  // segment, and "?", "#", spaces and non-ASCII letters reach the server as the id's text.
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

Song Song::fromJson(const boost::json::object &object, const QString &baseAddress) {
  // "null" when absent, as the addresses use it; escaped as one path segment.
  const QString idText = pathSegment(textFormOf(object, "id"));
  std::optional<QString> cover;
  if (!isAbsent(object, "coverUrl")) {
    const QString text = textForm(*member(object, "coverUrl"));
    if (!text.isEmpty()) cover = completeAddress(text, baseAddress);
  }
  // An empty id would leave the standard address with an empty last segment, which names the
  // folder of all songs rather than this one: such a song has no address of that kind.
  const auto standard = [&](QLatin1String path) {
    return idText.isEmpty() ? QString() : baseAddress + path + idText;
  };
  const QString stream = isAbsent(object, "streamUrl")
                             ? standard(QLatin1String("/api/stream/"))
                             : completeAddress(textForm(*member(object, "streamUrl")), baseAddress);
  const QString download = isAbsent(object, "downloadUrl")
                               ? standard(QLatin1String("/api/download/"))
                               : completeAddress(textForm(*member(object, "downloadUrl")), baseAddress);
  return Song(textFormOr(object, "id", QString()), textOrAbsent(object, "title").value_or(kUnknownTitle),
              textOrAbsent(object, "artist").value_or(kUnknownArtist),
              textOrAbsent(object, "album").value_or(QString()),
              integerOrAbsent(object, "duration").value_or(0), cover, stream, download);
}

QList<Song> Song::fromList(const boost::json::array &array, const QString &baseAddress) {
  QList<Song> songs;
  for (const boost::json::value &element : array)
    if (element.is_object()) songs.append(fromJson(element.get_object(), baseAddress));
  return songs;
}

Song Song::fromMeta(const boost::json::object &object) {
  std::optional<QString> cover = textOrAbsent(object, "coverUrl");
  if (cover && cover->isEmpty()) cover.reset();
  return Song(textFormOr(object, "id", QString()), textOrAbsent(object, "title").value_or(kUnknownTitle),
              textOrAbsent(object, "artist").value_or(kUnknownArtist),
              textOrAbsent(object, "album").value_or(QString()),
              integerOrAbsent(object, "duration").value_or(0), cover,
              textOrAbsent(object, "streamUrl").value_or(QString()),
              textOrAbsent(object, "downloadUrl").value_or(QString()));
}

Song Song::fromLocal(const LocalSong &local) {
  return Song(local.id(), local.title(), local.artist(), local.album(), local.durationMs(), std::nullopt, local.path(),
              local.path());
}

boost::json::object Song::toJson() const {
  boost::json::object object;
  object["id"] = toJsonString(m_id);
  object["title"] = toJsonString(m_title);
  object["artist"] = toJsonString(m_artist);
  object["album"] = toJsonString(m_album);
  object["duration"] = m_duration;
  return object;
}

boost::json::object Song::toMeta() const {
  boost::json::object object = toJson();
  object["coverUrl"] = toJsonString(m_coverUrl.value_or(QString()));
  object["streamUrl"] = toJsonString(m_streamUrl);
  object["downloadUrl"] = toJsonString(m_downloadUrl);
  return object;
}
