#include "services/settings_service.h"

#include "foundation/workers.h"
#include "foundation/crash_log.h"
#include "models/json_form.h"
#include "foundation/errors.h"
#include "services/preference_store.h"

#include <QDateTime>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <functional>
#include <utility>

// The profile's collections (playlists, liked songs, streamed songs' details) and the plain
// preference values. The library records (the songs of the songs folder, downloads, their
// upkeep) are in library_records.cpp.

namespace json = boost::json;
using JsonForm::decodeArray;
using JsonForm::decodeObject;
using JsonForm::tryDecodeArray;
using JsonForm::tryDecodeObject;

namespace {

const QString kServerPrefix = QStringLiteral("server_");
const QString kLocalPrefix = QStringLiteral("local_");
const QString kNewPlaylistName = QStringLiteral("Yeni Liste");

}  // namespace

// --- OrderedIdSet ---------------------------------------------------------------------------

OrderedIdSet::OrderedIdSet(const QStringList &ids) {
  m_set.reserve(ids.size());
  for (const QString &id : ids) {
    const qsizetype before = m_set.size();
    m_set.insert(id);
    if (m_set.size() != before) m_values.append(id);
  }
}

// --- Loaded values --------------------------------------------------------------------------

struct SettingsService::LoadedPlaylists {
  QList<Playlist> playlists;
  QString undecodable;  // why the stored value could not be read whole; empty when it could
};

struct SettingsService::LoadedStreamedMeta {
  QList<std::pair<QString, Song>> members;  // stored order
  QHash<QString, qsizetype> index;          // member name -> position in members
  QString undecodable;
};

SettingsService::SettingsService(PreferenceStore *store) : m_store(store) {}

PreferenceStore *SettingsService::store() const { return m_store ? m_store : PreferenceStore::instance(); }

QString SettingsService::profileId() const {
  return store()->getString(kActiveProfileKey).value_or(kDefaultProfileId);
}

void SettingsService::preserveUndecodable(const QString &key, const QString &why) {
  PreferenceStore *s = store();
  if (!s->setAside(key, why)) return;
  CrashLog::logCrash(QStringLiteral("Preference \"%1\" could not be read in full (%2); its old value was "
                                    "kept in the set_aside table of %3 before being replaced")
                         .arg(key, why, s->filePath()),
                     QStringLiteral("SettingsService"));
}

QString SettingsService::requireText(const QString &key, const QString &fallback) const {
  const auto value = store()->value(key);
  if (!value) return fallback;
  if (const QString *text = std::get_if<QString>(&*value)) return *text;
  throw DecodeError(QStringLiteral("preference \"%1\" does not hold text").arg(key));
}

// --- Playlists ------------------------------------------------------------------------------

SettingsService::LoadedPlaylists SettingsService::loadPlaylists(const QString &key) const {
  LoadedPlaylists out;
  try {
    const json::array array = decodeArray(requireText(key, QStringLiteral("[]")));
    for (const json::value &element : array) {
      if (element.is_object())
        out.playlists.append(Playlist::fromJson(element.get_object()));
      else
        out.undecodable = QStringLiteral("an element is not a playlist object");
    }
  } catch (const std::exception &error) {
    out.playlists.clear();
    out.undecodable = QString::fromUtf8(error.what());
  }
  return out;
}

void SettingsService::savePlaylists(const QString &key, const QList<Playlist> &playlists,
                                    const LoadedPlaylists &from) {
  if (!from.undecodable.isEmpty()) preserveUndecodable(key, from.undecodable);
  json::array array;
  array.reserve(size_t(playlists.size()));
  for (const Playlist &playlist : playlists) array.emplace_back(playlist.toJson());
  store()->setString(key, JsonForm::serialize(array));
}

QCoro::Task<QList<Playlist>> SettingsService::getPlaylists() {
  co_return loadPlaylists(kPlaylistsPrefix + profileId()).playlists;
}

QCoro::Task<std::optional<Playlist>> SettingsService::getPlaylist(QString playlistId) {
  for (const Playlist &playlist : loadPlaylists(kPlaylistsPrefix + profileId()).playlists)
    if (playlist.id() == playlistId) co_return playlist;
  co_return std::nullopt;
}

void SettingsService::editPlaylists(const std::function<void(QList<Playlist> &)> &edit) {
  const QString key = kPlaylistsPrefix + profileId();
  const LoadedPlaylists loaded = loadPlaylists(key);
  QList<Playlist> playlists = loaded.playlists;
  edit(playlists);
  savePlaylists(key, playlists, loaded);  // also when nothing changed
}

void SettingsService::editPlaylist(const QString &playlistId, const std::function<void(Playlist &)> &edit) {
  editPlaylists([&](QList<Playlist> &playlists) {
    for (Playlist &playlist : playlists) {
      if (playlist.id() != playlistId) continue;
      edit(playlist);
      break;
    }
  });
}

QCoro::Task<Playlist> SettingsService::createPlaylist(QString name) {
  const QString trimmed = name.trimmed();
  std::optional<Playlist> created;
  editPlaylists([&](QList<Playlist> &playlists) {
    // "pl_" and the clock's milliseconds; a later millisecond when that id is taken (two
    // playlists made within one millisecond), so an id is never handed out twice.
    QSet<QString> taken;
    for (const Playlist &playlist : playlists) taken.insert(playlist.id());
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    while (taken.contains(QStringLiteral("pl_%1").arg(stamp))) ++stamp;
    created = Playlist(QStringLiteral("pl_%1").arg(stamp), trimmed.isEmpty() ? kNewPlaylistName : trimmed, {},
                       QDateTime::currentDateTime());
    playlists.append(*created);
  });
  co_return *created;
}

QCoro::Task<> SettingsService::renamePlaylist(QString playlistId, QString newName) {
  const QString trimmed = newName.trimmed();
  editPlaylist(playlistId, [&](Playlist &playlist) {
    playlist = playlist.withName(trimmed.isEmpty() ? kNewPlaylistName : trimmed);
  });
  co_return;
}

QCoro::Task<> SettingsService::deletePlaylist(QString playlistId) {
  editPlaylists([&](QList<Playlist> &playlists) {
    playlists.removeIf([&](const Playlist &playlist) { return playlist.id() == playlistId; });
  });
  co_return;
}

QCoro::Task<> SettingsService::addSongToPlaylist(QString playlistId, QString songId) {
  editPlaylist(playlistId, [&](Playlist &playlist) {
    if (!playlist.songIds().contains(songId)) playlist = playlist.withSongIds(playlist.songIds() + QStringList{songId});
  });
  co_return;
}

QCoro::Task<> SettingsService::removeSongFromPlaylist(QString playlistId, QString songId) {
  editPlaylist(playlistId, [&](Playlist &playlist) {
    QStringList ids = playlist.songIds();
    ids.removeOne(songId);
    playlist = playlist.withSongIds(ids);
  });
  co_return;
}

// --- Liked songs and other lists ----------------------------------------------------------------

SettingsService::LoadedList SettingsService::loadList(const QString &key) const {
  LoadedList out;
  const auto value = store()->value(key);
  if (!value) return out;
  if (const QStringList *list = std::get_if<QStringList>(&*value))
    out.list = *list;
  else
    out.undecodable = QStringLiteral("not a list of texts");
  return out;
}

void SettingsService::saveList(const QString &key, const QStringList &list, const LoadedList &from) {
  if (!from.undecodable.isEmpty()) preserveUndecodable(key, from.undecodable);
  store()->setStringList(key, list);
}

QCoro::Task<OrderedIdSet> SettingsService::getFavoriteIdsSet() {
  co_return OrderedIdSet(loadList(kFavoritesPrefix + profileId()).list);
}

QCoro::Task<> SettingsService::setFavorite(QString songId, bool liked) {
  const QString key = kFavoritesPrefix + profileId();
  LoadedList loaded = loadList(key);
  QStringList list = loaded.list;
  if (liked) {
    if (list.contains(songId)) co_return;
    list.append(songId);
  } else {
    list.removeOne(songId);
  }
  saveList(key, list, loaded);
}

// --- Plain settings ---------------------------------------------------------------------------

QCoro::Task<QString> SettingsService::getServerAddress() {
  co_return store()->getString(kServerAddressKey).value_or(kDefaultServerAddress);
}

QCoro::Task<> SettingsService::setServerAddress(QString address) {
  QString value = address.trimmed();
  if (value.endsWith(u'/')) value.chop(1);
  store()->setString(kServerAddressKey, value);
  co_return;
}

QCoro::Task<std::optional<QString>> SettingsService::getMusicDirectory() {
  const auto value = store()->getString(kMusicDirectoryKey);
  if (!value || value->trimmed().isEmpty()) co_return std::nullopt;
  co_return *value;
}

QCoro::Task<> SettingsService::setMusicDirectory(QString folder) {
  store()->setString(kMusicDirectoryKey, folder);
  co_return;
}

QCoro::Task<> SettingsService::clearMusicDirectory() {
  store()->remove(kMusicDirectoryKey);
  co_return;
}

QCoro::Task<bool> SettingsService::getSongDetailsFromTags() {
  co_return store()->getBool(kSongDetailsFromTagsKey).value_or(false);
}

QCoro::Task<> SettingsService::setSongDetailsFromTags(bool on) {
  store()->setBool(kSongDetailsFromTagsKey, on);
  co_return;
}

namespace {

const QStringList &songSortOrders() {
  static const QStringList orders{QStringLiteral("added"), QStringLiteral("title"), QStringLiteral("artist"),
                                  QStringLiteral("album")};
  return orders;
}

}  // namespace

QCoro::Task<QString> SettingsService::getSongSortOrder() {
  const std::optional<QString> order = store()->getString(kSongSortPrefix + profileId());
  co_return order && songSortOrders().contains(*order) ? *order : songSortOrders().first();
}

QCoro::Task<> SettingsService::setSongSortOrder(QString order) {
  if (!songSortOrders().contains(order)) throw VirelError(QStringLiteral("unknown song order: ") + order);
  store()->setString(kSongSortPrefix + profileId(), order);
  co_return;
}

QCoro::Task<qint64> SettingsService::getMaxDownloadMegabytes() {
  const std::optional<qint64> value = store()->getInt(QStringLiteral("max_download_mb"));
  co_return value && *value > 0 ? *value : kDefaultMaxDownloadMegabytes;
}

QCoro::Task<> SettingsService::setMaxDownloadMegabytes(qint64 megabytes) {
  store()->setInt(QStringLiteral("max_download_mb"), megabytes);
  co_return;
}

// --- Streamed songs -----------------------------------------------------------------------

SettingsService::LoadedStreamedMeta SettingsService::loadStreamedMeta(const QString &key) const {
  LoadedStreamedMeta out;
  json::object object;
  try {
    object = decodeObject(requireText(key, QStringLiteral("{}")));
  } catch (const std::exception &error) {
    out.undecodable = QString::fromUtf8(error.what());
    return out;
  }
  for (const auto &member : object) {
    const QString name = JsonForm::toQString(std::string_view(member.key()));
    try {
      if (!member.value().is_object()) throw DecodeError(QStringLiteral("not an object"));
      Song song = Song::fromMeta(member.value().get_object());
      out.index.insert(name, out.members.size());
      out.members.append({name, std::move(song)});
    } catch (const std::exception &error) {
      out.undecodable = QStringLiteral("member \"%1\": %2").arg(name, QString::fromUtf8(error.what()));
    }
  }
  return out;
}

void SettingsService::saveStreamedMetaMembers(const QString &key, const LoadedStreamedMeta &meta) {
  if (!meta.undecodable.isEmpty()) preserveUndecodable(key, meta.undecodable);
  json::object object;
  for (const auto &[name, song] : meta.members) {
    const QByteArray utf8 = name.toUtf8();
    object[json::string_view(utf8.constData(), size_t(utf8.size()))] = song.toMeta();
  }
  store()->setString(key, JsonForm::serialize(object));
}

QCoro::Task<QHash<QString, Song>> SettingsService::getStreamedMeta() {
  QHash<QString, Song> map;
  for (auto &[name, song] : loadStreamedMeta(kStreamedMetaPrefix + profileId()).members) map.insert(name, song);
  co_return map;
}

QCoro::Task<> SettingsService::saveStreamedMeta(Song song) {
  const QString key = kStreamedMetaPrefix + profileId();
  LoadedStreamedMeta meta = loadStreamedMeta(key);
  if (auto it = meta.index.constFind(song.id()); it != meta.index.constEnd())
    meta.members[*it].second = song;
  else
    meta.members.append({song.id(), song});
  saveStreamedMetaMembers(key, meta);
  co_return;
}

QCoro::Task<> SettingsService::removeStreamedMeta(QString songId) {
  const QString key = kStreamedMetaPrefix + profileId();
  LoadedStreamedMeta meta = loadStreamedMeta(key);
  const auto it = meta.index.constFind(songId);
  if (it == meta.index.constEnd()) co_return;
  meta.members.removeAt(*it);
  saveStreamedMetaMembers(key, meta);
}

// --- Collections as songs -----------------------------------------------------------------

QCoro::Task<QList<LocalSong>> SettingsService::readableLocalSongs() {
  try {
    QList<LocalSong> songs = co_await getLocalSongs();
    co_return songs;
  } catch (const std::exception &) {
    // An unreadable library hides only the local songs: streamed songs still resolve.
    co_return QList<LocalSong>{};
  }
}

QCoro::Task<QList<Song>> SettingsService::resolvePlaylistToSongs(QString playlistId) {
  const std::optional<Playlist> playlist = co_await getPlaylist(playlistId);
  if (!playlist) co_return QList<Song>{};
  const QList<LocalSong> locals = co_await readableLocalSongs();
  const QHash<QString, Song> streamed = co_await getStreamedMeta();
  QHash<QString, qsizetype> byId;  // the later song wins
  byId.reserve(locals.size());
  for (qsizetype i = 0; i < locals.size(); ++i) byId.insert(locals[i].id(), i);

  QList<Song> result;
  QSet<QString> resultIds;
  for (const QString &id : playlist->songIds()) {
    if (auto it = streamed.constFind(id); it != streamed.constEnd()) {
      result.append(*it);
      resultIds.insert(it->id());
      continue;
    }
    qsizetype found = byId.value(id, -1);
    if (found < 0) found = byId.value(kServerPrefix + id, -1);
    if (found < 0) found = byId.value(kLocalPrefix + id, -1);
    if (found < 0 && id.startsWith(kServerPrefix)) found = byId.value(id.mid(kServerPrefix.size()), -1);
    if (found < 0 || resultIds.contains(locals[found].id())) continue;
    result.append(Song::fromLocal(locals[found]));
    resultIds.insert(locals[found].id());
  }
  co_return result;
}

QCoro::Task<QList<Song>> SettingsService::getFavoriteSongs() {
  const OrderedIdSet liked = co_await getFavoriteIdsSet();
  if (liked.isEmpty()) co_return QList<Song>{};
  const QList<LocalSong> locals = co_await readableLocalSongs();
  const QHash<QString, Song> streamed = co_await getStreamedMeta();
  QHash<QString, qsizetype> firstById;  // the first song in library order
  firstById.reserve(locals.size());
  for (qsizetype i = 0; i < locals.size(); ++i)
    if (!firstById.contains(locals[i].id())) firstById.insert(locals[i].id(), i);

  QList<Song> result;
  QSet<QString> resultIds;
  for (const QString &id : liked) {
    if (auto it = streamed.constFind(id); it != streamed.constEnd()) {
      result.append(*it);
      resultIds.insert(it->id());
      continue;
    }
    // resolveLocalById: the first library entry answering to any of the forms.
    qsizetype found = -1;
    const QString bare = id.startsWith(kServerPrefix) ? id.mid(kServerPrefix.size()) : id;
    for (const QString &form : {id, kServerPrefix + id, bare}) {
      const qsizetype at = firstById.value(form, -1);
      if (at >= 0 && (found < 0 || at < found)) found = at;
    }
    if (found < 0 || resultIds.contains(locals[found].id())) continue;
    result.append(Song::fromLocal(locals[found]));
    resultIds.insert(locals[found].id());
  }
  co_return result;
}

// --- Maintenance --------------------------------------------------------------------------

QCoro::Task<> SettingsService::removeSongIdFromCollections(QString songId) {
  const QString profile = profileId();
  const QString favoritesKey = kFavoritesPrefix + profile;
  LoadedList favorites = loadList(favoritesKey);
  QStringList liked = favorites.list;
  if (liked.removeOne(songId)) saveList(favoritesKey, liked, favorites);

  const QString playlistsKey = kPlaylistsPrefix + profile;
  LoadedPlaylists loaded = loadPlaylists(playlistsKey);
  QList<Playlist> playlists = loaded.playlists;
  bool changed = false;
  for (Playlist &playlist : playlists) {
    QStringList ids = playlist.songIds();
    if (!ids.removeOne(songId)) continue;
    playlist = playlist.withSongIds(ids);
    changed = true;
  }
  if (changed) savePlaylists(playlistsKey, playlists, loaded);
  co_await removeStreamedMeta(songId);
}

void SettingsService::removeFromCollections(const QStringList &ids) {
  if (ids.isEmpty()) return;
  QSet<QString> forms;
  for (const QString &id : ids) {
    QString bare = id;
    if (id.startsWith(kServerPrefix))
      bare = id.mid(kServerPrefix.size());
    else if (id.startsWith(kLocalPrefix))
      bare = id.mid(kLocalPrefix.size());
    forms.unite({id, kServerPrefix + id, kLocalPrefix + id, bare, kServerPrefix + bare, kLocalPrefix + bare});
  }
  PreferenceStore *s = store();
  for (const QString &key : s->keys()) {
    if (key.startsWith(kFavoritesPrefix)) {
      const auto list = s->getStringList(key);
      if (!list) continue;
      QStringList kept = *list;
      kept.removeIf([&](const QString &id) { return forms.contains(id); });
      if (kept.size() != list->size()) s->setStringList(key, kept);
    } else if (key.startsWith(kPlaylistsPrefix)) {
      const auto text = s->getString(key);
      std::optional<json::array> array = text ? tryDecodeArray(*text) : std::nullopt;
      if (!array) continue;  // left as it is
      bool changed = false;
      for (json::value &element : *array) {
        if (!element.is_object()) continue;
        json::object &playlist = element.get_object();
        json::value *songIds = playlist.if_contains("songIds");
        if (!songIds || !songIds->is_array()) continue;
        bool matches = false;
        for (const json::value &songId : songIds->get_array())
          if (songId.is_string() && forms.contains(JsonForm::toQString(songId.get_string()))) matches = true;
        if (!matches) continue;
        QStringList kept = JsonForm::textElements(songIds->get_array());
        kept.removeIf([&](const QString &id) { return forms.contains(id); });
        *songIds = JsonForm::toJsonArray(kept);
        changed = true;
      }
      if (changed) s->setString(key, JsonForm::serialize(*array));
    }
  }
}

void SettingsService::pruneStreamedMeta() {
  PreferenceStore *s = store();
  for (const QString &key : s->keys()) {
    if (!key.startsWith(kStreamedMetaPrefix)) continue;
    const QString profile = key.mid(kStreamedMetaPrefix.size());
    const auto text = s->getString(key);
    const std::optional<json::object> meta = text ? tryDecodeObject(*text) : std::nullopt;
    if (!meta) continue;
    QSet<QString> keep;
    const LoadedList favorites = loadList(kFavoritesPrefix + profile);
    for (const QString &id : favorites.list) keep.insert(id);
    QString unreadable = favorites.undecodable;
    try {
      for (const json::value &element : decodeArray(requireText(kPlaylistsPrefix + profile, QStringLiteral("[]")))) {
        if (!element.is_object()) continue;
        const json::value *songIds = element.get_object().if_contains("songIds");
        if (songIds && songIds->is_array())
          for (const QString &id : JsonForm::textElements(songIds->get_array())) keep.insert(id);
      }
    } catch (const std::exception &error) {
      unreadable = QString::fromUtf8(error.what());
    }
    json::object kept;
    for (const auto &member : *meta)
      if (keep.contains(JsonForm::toQString(std::string_view(member.key())))) kept.insert(member);
    if (kept.size() == meta->size()) continue;
    // The collections that would name the removed entries could not be read: keep a copy.
    if (!unreadable.isEmpty())
      preserveUndecodable(key, QStringLiteral("pruned while the collections of profile \"%1\" were unreadable (%2)")
                                   .arg(profile, unreadable));
    s->setString(key, JsonForm::serialize(kept));
  }
}

QCoro::Task<> SettingsService::persist() {
  PreferenceStore *s = store();
  QFuture<void> flushing = Workers::run([s] { s->flush(); });
  co_await flushing;
}
