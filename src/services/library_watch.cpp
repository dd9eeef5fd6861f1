#include "services/library_watch.h"

#include "services/preference_store.h"
#include "services/settings_service.h"

#include <QTimer>

LibraryWatch::LibraryWatch(QObject *parent) : QObject(parent) {}

void LibraryWatch::watch(PreferenceStore *store) {
  if (store == m_store) return;
  disconnect(m_connection);
  m_store = store;
  if (store) m_connection = connect(store, &PreferenceStore::changed, this, &LibraryWatch::onChanged);
}

void LibraryWatch::onChanged(const QString &key) {
  if (!m_store) return;
  const QString profile =
      m_store->getString(SettingsService::kActiveProfileKey).value_or(SettingsService::kDefaultProfileId);
  const auto is = [&](const QString &prefix) { return key.size() == prefix.size() + profile.size() &&
                                                      key.startsWith(prefix) && key.endsWith(profile); };
  bool any = false;
  if (is(SettingsService::kLocalSongsPrefix) || key == SettingsService::kSongDetailsFromTagsKey) {
    m_songs = any = true;
  } else if (is(SettingsService::kFavoritesPrefix)) {
    m_likes = any = true;
  } else if (is(SettingsService::kPlaylistsPrefix)) {
    m_playlists = any = true;
  } else if (is(SettingsService::kStreamedMetaPrefix)) {
    m_likes = m_playlists = any = true;
  }
  if (!any || std::exchange(m_scheduled, true)) return;
  QTimer::singleShot(0, this, &LibraryWatch::tell);
}

void LibraryWatch::tell() {
  m_scheduled = false;
  const bool songs = std::exchange(m_songs, false);
  const bool likes = std::exchange(m_likes, false);
  const bool playlists = std::exchange(m_playlists, false);
  if (songs) emit songsChanged();
  if (likes) emit likesChanged();
  if (playlists) emit playlistsChanged();
}
