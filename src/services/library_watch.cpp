/*
 * Turns writes to the preference store into separate signals for songs, likes and playlists. A
 * matching key sets one or more flags, and the first one in a burst queues a zero-length timer;
 * when the event loop runs it, tell() empties the flags and emits what they held.
 */
#include "services/library_watch.h"

#include "services/preference_keys.h"
#include "services/preference_store.h"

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
  // Looked up at the moment of the change, so keys are matched against the profile active now.
  const QString profile = m_store->getString(PreferenceKeys::kActiveProfile)
                              .value_or(QString::fromLatin1(PreferenceKeys::kDefaultProfileId));
  const auto is = [&](const PreferenceKeys::PerProfile &prefix) { return key == prefix.forProfile(profile); };
  bool any = false;
  // The songs shown are the entries that lie in the songs folder, with or without their tags.
  if (is(PreferenceKeys::kLocalSongs) || key == PreferenceKeys::kSongDetailsFromTags.text() ||
      key == PreferenceKeys::kMusicDirectory.text()) {
    m_songs = any = true;
  } else if (is(PreferenceKeys::kFavorites)) {
    m_likes = any = true;
  } else if (is(PreferenceKeys::kPlaylists)) {
    m_playlists = any = true;
  } else if (is(PreferenceKeys::kStreamedMeta)) {
    m_likes = m_playlists = any = true;
  }
  // The order matters: with nothing flagged, the || stops before m_scheduled is set, so a later
  // change can still queue its tell().
  if (!any || std::exchange(m_scheduled, true)) return;
  QTimer::singleShot(0, this, &LibraryWatch::tell);
}

void LibraryWatch::tell() {
  // Cleared before emitting, so a write made inside a slot queues another tell().
  m_scheduled = false;
  const bool songs = std::exchange(m_songs, false);
  const bool likes = std::exchange(m_likes, false);
  const bool playlists = std::exchange(m_playlists, false);
  if (songs) emit songsChanged();
  if (likes) emit likesChanged();
  if (playlists) emit playlistsChanged();
}
