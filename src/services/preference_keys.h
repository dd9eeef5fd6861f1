#pragma once

#include <QLatin1String>
#include <QString>

// Every key the preference store is read and written under. A global key names one value; a
// per-profile key is a prefix followed directly by the profile's id. The texts are the stored
// files' own: never change one.
namespace PreferenceKeys {

// A key that names one value.
struct Global {
  const char *name;

  QString text() const { return QString::fromLatin1(name); }
  operator QString() const { return text(); }  // NOLINT: a key is used where a text is wanted
};

// A key per profile: the prefix followed directly by the profile's id.
struct PerProfile {
  const char *prefix;

  QString prefixText() const { return QString::fromLatin1(prefix); }
  // The key of this value for the profile `profileId`.
  QString forProfile(const QString &profileId) const { return QLatin1String(prefix) + profileId; }
  // Whether `key` begins with the prefix (it may also begin a longer prefix's keys).
  bool begins(const QString &key) const { return key.startsWith(QLatin1String(prefix)); }
  // The profile id of a key that begins with the prefix.
  QString profileOf(const QString &key) const { return key.mid(qsizetype(qstrlen(prefix))); }
};

// The profile used when none is chosen (a profile id, not a key).
inline constexpr char kDefaultProfileId[] = "default";

// Profiles and account.
inline constexpr Global kActiveProfile{"active_profile"};
inline constexpr Global kProfiles{"profiles"};
inline constexpr Global kAccountUser{"account_user"};
inline constexpr Global kAccountToken{"account_token"};  // the old plain token, read once

// Plain settings.
inline constexpr Global kServerAddress{"server_address"};
inline constexpr Global kMusicDirectory{"music_directory"};
inline constexpr Global kSongDetailsFromTags{"song_details_from_tags"};
inline constexpr Global kMaxDownloadMegabytes{"max_download_mb"};
inline constexpr Global kLocale{"app_locale"};

// The desktop around the window: closing it keeps the music playing in the tray; a
// notification names a new song while the window is not in front.
inline constexpr Global kKeepPlayingInTray{"tray_keep_playing"};
inline constexpr Global kSongNotifications{"song_notifications"};

// Appearance.
inline constexpr Global kAccentColor{"accent_color"};
inline constexpr Global kUiScale{"ui_scale"};
inline constexpr Global kShowArtwork{"show_artwork"};
inline constexpr Global kBackgroundStyle{"background_style"};
inline constexpr Global kTileRadius{"tile_radius"};

// Playback memory. The queue's parts are kept under "playback_queue.<generation>.<part>".
inline constexpr Global kPlaybackVolume{"playback_volume"};
inline constexpr Global kPlaybackRepeat{"playback_repeat"};
inline constexpr Global kPlaybackShuffle{"playback_shuffle"};
inline constexpr Global kVolumeLevelling{"volume_levelling"};
inline constexpr Global kPlaybackQueue{"playback_queue"};
inline constexpr Global kPlaybackPlace{"playback_place"};

// Library migrations.
inline constexpr Global kLibraryMigrated{"library_migrated_v2"};
inline constexpr Global kPendingMoves{"library_migration_moves"};

// Per profile. kDownloadedSongs also begins the keys of kDownloadedMeta.
inline constexpr PerProfile kPlaylists{"playlists_"};
inline constexpr PerProfile kFavorites{"favorite_songs_"};
inline constexpr PerProfile kLocalSongs{"local_songs_"};
inline constexpr PerProfile kDownloadedSongs{"downloaded_songs_"};
inline constexpr PerProfile kDownloadedMeta{"downloaded_songs_meta_"};
inline constexpr PerProfile kStreamedMeta{"streamed_songs_meta_"};
inline constexpr PerProfile kSongSort{"song_sort_"};
inline constexpr PerProfile kMusicView{"music_view_"};

}  // namespace PreferenceKeys
