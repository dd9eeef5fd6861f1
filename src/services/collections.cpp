/*
 * Keeps a profile's playlists and liked songs as stored values, with every edit being a load, a
 * change in memory and a save of the whole value. The active profile's playlists pass through one
 * load and save pair, and the load result travels on to the save so that unreadable content is set
 * aside before it is overwritten. No coroutine here has a suspension point, so a load and its save
 * run in one go; a co_await between them would let another edit slip in and be lost. Removal
 * across all profiles works on the stored JSON directly instead.
 */
#include "services/collections.h"

#include "foundation/errors.h"
#include "models/json_form.h"
#include "services/preference_keys.h"
#include "services/preference_store.h"

#include <QDateTime>
#include <QSet>

#include <exception>
#include <functional>

// The profile's playlists and liked songs.

namespace json = boost::json;
using JsonForm::decodeArray;
using JsonForm::tryDecodeArray;
using SongIdForms::kLocalPrefix;
using SongIdForms::kServerPrefix;

namespace {

const QString kNewPlaylistName = QStringLiteral("Yeni Liste");

}  // namespace

// --- OrderedIdSet ---------------------------------------------------------------------------

OrderedIdSet::OrderedIdSet(const QStringList &ids) {
  // The set answers membership and the list keeps the order, so both must be filled together.
  m_set.reserve(ids.size());
  for (const QString &id : ids) {
    // Growth of the set tells whether the id was new, which saves a separate lookup. For a, b, a
    // the third insert leaves the size at 2, so the list stays a, b.
    const qsizetype before = m_set.size();
    m_set.insert(id);
    if (m_set.size() != before) m_values.append(id);
  }
}

// --- Playlists ------------------------------------------------------------------------------

struct Collections::LoadedPlaylists {
  // May be only part of the stored list when `undecodable` is set, which is why both travel
  // together to the save.
  QList<Playlist> playlists;
  QString undecodable;  // why the stored value could not be read whole; empty when it could
};

// Never lets a decoding failure out: it becomes a reason in the result. A non-object element is
// skipped and the rest still load, so [playlist, 5, playlist] gives two playlists and a reason,
// whereas an exception from decoding gives no playlists at all.
Collections::LoadedPlaylists Collections::loadPlaylists(const QString &key) const {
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
    // Drops the playlists read before the failure, so the result is empty and not cut off at an
    // arbitrary element.
    out.playlists.clear();
    out.undecodable = QString::fromUtf8(error.what());
  }
  return out;
}

void Collections::savePlaylists(const QString &key, const QList<Playlist> &playlists,
                                    const LoadedPlaylists &from) {
  // Must come before setString below, which replaces the old text under the same key.
  if (!from.undecodable.isEmpty()) preserveUndecodable(key, from.undecodable);
  json::array array;
  array.reserve(size_t(playlists.size()));
  for (const Playlist &playlist : playlists) array.emplace_back(playlist.toJson());
  store()->setString(key, JsonForm::serialize(array));
}

QCoro::Task<QList<Playlist>> Collections::getPlaylists() {
  co_return loadPlaylists(PreferenceKeys::kPlaylists.forProfile(profileId())).playlists;
}

QCoro::Task<std::optional<Playlist>> Collections::getPlaylist(QString playlistId) {
  // The loop runs over a member of the returned temporary, which keeps the whole struct alive
  // until the loop ends. Going through an accessor function instead would not give that guarantee
  // before C++23.
  for (const Playlist &playlist : loadPlaylists(PreferenceKeys::kPlaylists.forProfile(profileId())).playlists)
    if (playlist.id() == playlistId) co_return playlist;
  co_return std::nullopt;
}

void Collections::editPlaylists(const std::function<void(QList<Playlist> &)> &edit) {
  const QString key = PreferenceKeys::kPlaylists.forProfile(profileId());
  const LoadedPlaylists loaded = loadPlaylists(key);
  // Edits a copy, since `loaded` is still needed for its reason when saving.
  QList<Playlist> playlists = loaded.playlists;
  edit(playlists);
  savePlaylists(key, playlists, loaded);  // also when nothing changed
}

void Collections::editPlaylist(const QString &playlistId, const std::function<void(Playlist &)> &edit) {
  editPlaylists([&](QList<Playlist> &playlists) {
    for (Playlist &playlist : playlists) {
      if (playlist.id() != playlistId) continue;
      edit(playlist);
      // Stops at the first match, so a later playlist with the same id stays unchanged.
      break;
    }
  });
}

QCoro::Task<Playlist> Collections::createPlaylist(QString name) {
  const QString trimmed = name.trimmed();
  std::optional<Playlist> created;
  editPlaylists([&](QList<Playlist> &playlists) {
    // "pl_" and the clock's milliseconds; a later millisecond when that id is taken (two
    // playlists made within one millisecond), so an id is never handed out twice.
    QSet<QString> taken;
    for (const Playlist &playlist : playlists) taken.insert(playlist.id());
    // With the clock at 1000 and pl_1000 and pl_1001 taken, the loop below ends at 1002.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    while (taken.contains(QStringLiteral("pl_%1").arg(stamp))) ++stamp;
    created = Playlist(QStringLiteral("pl_%1").arg(stamp), trimmed.isEmpty() ? kNewPlaylistName : trimmed, {},
                       QDateTime::currentDateTime());
    playlists.append(*created);
  });
  // Set by now, because editPlaylists calls the edit exactly once before it returns.
  co_return *created;
}

QCoro::Task<> Collections::renamePlaylist(QString playlistId, QString newName) {
  const QString trimmed = newName.trimmed();
  editPlaylist(playlistId, [&](Playlist &playlist) {
    // A name that is blank after trimming becomes the default name, as it does on creation.
    playlist = playlist.withName(trimmed.isEmpty() ? kNewPlaylistName : trimmed);
  });
  co_return;
}

QCoro::Task<> Collections::deletePlaylist(QString playlistId) {
  editPlaylists([&](QList<Playlist> &playlists) {
    playlists.removeIf([&](const Playlist &playlist) { return playlist.id() == playlistId; });
  });
  co_return;
}

QCoro::Task<> Collections::addSongToPlaylist(QString playlistId, QString songId) {
  editPlaylist(playlistId, [&](Playlist &playlist) {
    if (!playlist.songIds().contains(songId)) playlist = playlist.withSongIds(playlist.songIds() + QStringList{songId});
  });
  co_return;
}

QCoro::Task<> Collections::removeSongFromPlaylist(QString playlistId, QString songId) {
  editPlaylist(playlistId, [&](Playlist &playlist) {
    QStringList ids = playlist.songIds();
    ids.removeOne(songId);
    playlist = playlist.withSongIds(ids);
  });
  co_return;
}

QCoro::Task<> Collections::addSongsToPlaylist(QString playlistId, QStringList songIds) {
  editPlaylist(playlistId, [&](Playlist &playlist) {
    QStringList ids = playlist.songIds();
    // Starts from the ids already in the playlist and grows with each append, so it catches
    // repeats within `songIds` as well. Holding a, b and given b, c, c, the playlist becomes a, b,
    // c.
    QSet<QString> held(ids.cbegin(), ids.cend());
    for (const QString &id : std::as_const(songIds)) {
      if (held.contains(id)) continue;
      held.insert(id);
      ids.append(id);
    }
    playlist = playlist.withSongIds(ids);
  });
  co_return;
}

QCoro::Task<> Collections::movePlaylistSong(QString playlistId, QString songId, QString targetId) {
  const QString key = PreferenceKeys::kPlaylists.forProfile(profileId());
  const LoadedPlaylists loaded = loadPlaylists(key);
  QList<Playlist> playlists = loaded.playlists;
  for (Playlist &playlist : playlists) {
    if (playlist.id() != playlistId) continue;
    QStringList ids = playlist.songIds();
    const qsizetype from = ids.indexOf(songId);
    const qsizetype to = ids.indexOf(targetId);
    // Leaves before savePlaylists, so this does its own load and save instead of using
    // editPlaylist, which would write regardless.
    if (from < 0 || to < 0 || from == to) co_return;
    // Both indexes are taken before the move, so the song ends up after the target when moving
    // down and before it when moving up. In a, b, c, d, moving a to c gives b, c, a, d, and moving
    // d to b gives a, d, b, c.
    ids.move(from, to);
    playlist = playlist.withSongIds(ids);
    savePlaylists(key, playlists, loaded);
    co_return;
  }
}

// --- Liked songs -------------------------------------------------------------------------------

QCoro::Task<OrderedIdSet> Collections::getFavoriteIdsSet() {
  co_return OrderedIdSet(loadList(PreferenceKeys::kFavorites.forProfile(profileId())).list);
}

QCoro::Task<> Collections::setFavorite(QString songId, bool liked) {
  const QString key = PreferenceKeys::kFavorites.forProfile(profileId());
  LoadedList loaded = loadList(key);
  QStringList list = loaded.list;
  if (liked) {
    // Liking a song twice writes nothing and keeps its place in the order.
    if (list.contains(songId)) co_return;
    list.append(songId);
  } else {
    list.removeOne(songId);
  }
  saveList(key, list, loaded);
}

// --- Removal ---------------------------------------------------------------------------------

void Collections::removeSongId(const QString &songId) {
  // Read once, so that both keys below belong to the same profile.
  const QString profile = profileId();
  const QString favoritesKey = PreferenceKeys::kFavorites.forProfile(profile);
  LoadedList favorites = loadList(favoritesKey);
  QStringList liked = favorites.list;
  // Saved only when the id was found, so removing an unknown song touches neither stored value.
  if (liked.removeOne(songId)) saveList(favoritesKey, liked, favorites);

  const QString playlistsKey = PreferenceKeys::kPlaylists.forProfile(profile);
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
}

void Collections::removeFromAllProfiles(const QStringList &ids) {
  if (ids.isEmpty()) return;
  QSet<QString> forms;
  for (const QString &id : ids) {
    QString bare = id;
    if (id.startsWith(kServerPrefix))
      bare = id.mid(kServerPrefix.size());
    else if (id.startsWith(kLocalPrefix))
      bare = id.mid(kLocalPrefix.size());
    // Covers an id stored bare or under either prefix, whichever way it was passed in. With S and
    // L standing for the prefixes, S7 has the bare form 7 and gives S7, SS7, LS7, 7 and L7. The id
    // with a further prefix is included for an id that itself begins with a prefix's text.
    forms.unite({id, kServerPrefix + id, kLocalPrefix + id, bare, kServerPrefix + bare, kLocalPrefix + bare});
  }
  PreferenceStore *s = store();
  // Walks the whole store and picks keys by their beginning, so profiles other than the active one
  // are reached too.
  for (const QString &key : s->keys()) {
    if (PreferenceKeys::kFavorites.begins(key)) {
      const auto list = s->getStringList(key);
      if (!list) continue;
      QStringList kept = *list;
      kept.removeIf([&](const QString &id) { return forms.contains(id); });
      // removeIf can only shorten the list, so an equal size means nothing matched and no write is
      // needed.
      if (kept.size() != list->size()) s->setStringList(key, kept);
    } else if (PreferenceKeys::kPlaylists.begins(key)) {
      const auto text = s->getString(key);
      std::optional<json::array> array = text ? tryDecodeArray(*text) : std::nullopt;
      if (!array) continue;  // left as it is
      bool changed = false;
      for (json::value &element : *array) {
        if (!element.is_object()) continue;
        // Edited in place as JSON, so the playlist's other members are written back as they were,
        // as are elements that are not objects.
        json::object &playlist = element.get_object();
        json::value *songIds = playlist.if_contains("songIds");
        if (!songIds || !songIds->is_array()) continue;
        bool matches = false;
        for (const json::value &songId : songIds->get_array())
          if (songId.is_string() && forms.contains(JsonForm::toQString(songId.get_string()))) matches = true;
        // A playlist without a match keeps its array untouched; only a matching one is rebuilt
        // from its text elements.
        if (!matches) continue;
        QStringList kept = JsonForm::textElements(songIds->get_array());
        kept.removeIf([&](const QString &id) { return forms.contains(id); });
        *songIds = JsonForm::toJsonArray(kept);
        changed = true;
      }
      // One write per key, after all its playlists have been handled.
      if (changed) s->setString(key, JsonForm::serialize(*array));
    }
  }
}
