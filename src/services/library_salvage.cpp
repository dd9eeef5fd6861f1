#include "services/library_salvage.h"

#include "foundation/errors.h"
#include "models/json_form.h"
#include "models/json_salvage.h"
#include "models/song_paths.h"

#include <QSet>

#include <algorithm>

namespace LibrarySalvage {

namespace {

namespace json = boost::json;

QString pathForm(const QString &path) { return SongPaths::storedForm(path); }

// The recorded title, artist and album of the downloaded server song `serverId`, as members.
json::object recordedDetails(const QMap<QString, QString> &meta, const QString &serverId) {
  const auto it = meta.constFind(serverId);
  if (it == meta.cend()) return {};
  try {
    const json::value value = JsonForm::parse(*it);
    if (!value.is_object()) return {};
    json::object details;
    for (const char *name : {"title", "artist", "album"})
      if (const json::value *member = value.get_object().if_contains(name); member && member->is_string())
        details[name] = *member;
    return details;
  } catch (const VirelError &) {
    return {};  // a record that cannot be read tells nothing
  }
}

// The song entry `members` still tell, member by member: its id (text or number) and path
// (text) as stored, its title, artist and album where they are texts; for a downloaded server
// song whose details do not read, the ones recorded at download. None without a path.
std::optional<LocalSong> entryOf(const json::object &members, const QMap<QString, QString> &meta) {
  const json::value *path = members.if_contains("path");
  if (!path || !path->is_string() || path->get_string().empty()) return std::nullopt;
  json::object entry;
  if (const json::value *id = members.if_contains("id"); id && (id->is_string() || id->is_number()))
    entry["id"] = JsonForm::toJsonString(JsonForm::textForm(*id));
  const QString id = JsonForm::textFormOr(entry, "id", QString());
  const json::object recorded =
      id.startsWith(QLatin1String("server_")) ? recordedDetails(meta, id.mid(7)) : json::object();
  for (const char *name : {"title", "artist", "album"}) {
    if (const json::value *member = members.if_contains(name); member && member->is_string())
      entry[name] = *member;
    else if (const json::value *known = recorded.if_contains(name))
      entry[name] = *known;
  }
  entry["path"] = *path;
  return LocalSong::fromJson(entry);
}

// Adds the song entries still readable in `text`, the first of each path.
void scanText(const QString &text, const QMap<QString, QString> &meta, QSet<QString> &paths, QList<LocalSong> &out) {
  JsonSalvage::forEachObject(text, [&](const json::object &members) {
    std::optional<LocalSong> song = entryOf(members, meta);
    if (!song) return;
    const QString form = pathForm(song->path());
    if (form.isEmpty() || paths.contains(form)) return;
    paths.insert(form);
    out.append(std::move(*song));
  });
}

}  // namespace

QList<LocalSong> entriesIn(const PreferenceStore::Value &value, const QMap<QString, QString> &downloadedMeta) {
  QSet<QString> paths;
  QList<LocalSong> out;
  if (const QString *text = std::get_if<QString>(&value)) {
    scanText(*text, downloadedMeta, paths, out);
  } else if (const QStringList *texts = std::get_if<QStringList>(&value)) {
    for (const QString &element : *texts) scanText(element, downloadedMeta, paths, out);
  }
  return out;
}

QList<LocalSong> downloadedSongsMissingFrom(const QList<LocalSong> &entries, const QMap<QString, QString> &meta,
                                            const std::function<bool(const QString &)> &exists) {
  QSet<QString> paths;
  for (const LocalSong &entry : entries) paths.insert(pathForm(entry.path()));
  QList<LocalSong> out;
  for (auto it = meta.cbegin(); it != meta.cend(); ++it) {
    try {
      const boost::json::value value = JsonForm::parse(it.value());
      if (!value.is_object()) continue;
      const boost::json::object &object = value.get_object();
      const QString path = JsonForm::textOrAbsent(object, "localPath").value_or(QString());
      const QString form = pathForm(path);
      if (form.isEmpty() || paths.contains(form) || !exists(path)) continue;
      paths.insert(form);
      out.append(LocalSong(QStringLiteral("server_") + it.key(), JsonForm::textOrAbsent(object, "title").value_or(QString()),
                           JsonForm::textOrAbsent(object, "artist").value_or(QString()),
                           JsonForm::textOrAbsent(object, "album").value_or(QString()), path));
    } catch (const VirelError &) {
      // A record that cannot be read names no song.
    }
  }
  return out;
}

}  // namespace LibrarySalvage
