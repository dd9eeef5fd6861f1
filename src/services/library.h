#pragma once

#include "models/local_song.h"
#include "models/playlist.h"
#include "models/song.h"
#include "services/library_watch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <optional>

class DownloadService;
class ProfileService;
class SettingsService;

// The library of the active profile, held once for the whole run and shared by every screen:
// its songs (local and downloaded, with their details as the song-details setting shows them),
// its liked songs and its playlists. Screens show it through their own order or filter (positions
// into these lists, never copies of them).
//
// It follows the store: whatever changes the songs, likes or playlists (a screen, the folder
// sync, a download, an import, a deletion, the player, the song-details setting) is read here
// once, and announced, so every screen agrees at once, shown or not. A like made through it is
// announced before it is written. A read that a profile switch overtook changes nothing; the
// switch brings the new profile's library.
class Library : public QObject {
  Q_OBJECT
  // The number of songs of the songs folder in the library.
  Q_PROPERTY(int songCount READ songCount NOTIFY songsChanged)

 public:
  Library(SettingsService &settings, DownloadService &downloads, ProfileService *profiles, QObject *parent = nullptr);

  // Starts reading the stored active profile's songs ahead of the first read (at start, while
  // the window is being made); the first read takes that answer when it is for the same profile.
  void prepareFirstRead();

  // The songs of the songs folder, in stored order.
  const QList<LocalSong> &songs() const { return m_songs; }
  int songCount() const { return int(m_songs.size()); }
  // Every readable entry of the stored library, also those outside the songs folder (what a
  // liked id or a playlist entry may point at), in stored order.
  const QList<LocalSong> &entries() const { return m_entries; }
  const QSet<QString> &likedIds() const { return m_likedIds; }
  bool isLiked(const QString &id) const { return m_likedIds.contains(id); }
  // The liked songs that can be played, in the order they were liked.
  const QList<Song> &likedSongs() const { return m_likedSongs; }
  const QList<Playlist> &playlists() const { return m_playlists; }
  std::optional<Playlist> playlist(const QString &playlistId) const;
  // The songs of a playlist that can be played, in its order (none for an unknown playlist).
  QCoro::Task<QList<Song>> playlistSongs(QString playlistId);
  // Whether a read or a refresh runs.
  bool isBusy() const { return m_reading > 0 || m_refreshRunning; }
  // Whether the songs have been read once.
  bool hasSongs() const { return m_songsRead; }

  // The first use (any of the three below) makes it follow the store and the profile switches.

  // Reads everything anew: `withSync` walks the songs folder first (the start, a profile
  // switch, a refresh). Callers that ask while one runs share one more read after it, so none
  // misses a change made before it asked. Never fails: a part that cannot be read shows empty
  // (and is logged).
  QCoro::Task<> refresh(bool withSync = true);
  // The first read of the songs, unless one has been done (not the walk of the songs folder
  // that follows it): what a screen that starts waits for.
  QCoro::Task<> ensureRead();
  // Once the first read is done and every change seen so far in the store has been read: what
  // a screen's own load waits for, so it shows what was stored before it asked.
  QCoro::Task<> settled();
  // What the first walk of the songs folder added (the start's; it is made now when none was
  // made yet): none when the walk failed. A screen that tells of the start's walk waits for
  // this instead of walking the folder a second time.
  struct Walk {
    QList<LocalSong> added;
    bool failed = false;
  };
  QCoro::Task<Walk> firstWalk();
  bool hasWalked() const { return m_firstWalk.has_value(); }
  // Likes or unlikes a song: every screen shows it at once, then it is written. (A streamed
  // song's details are stored by the screen first, so the liked list can show it.)
  QCoro::Task<> setLiked(QString id, bool liked);

 signals:
  void songsChanged();
  // The liked ids or liked songs changed (also after songsChanged: liked songs may be gone).
  void likesChanged();
  // One song was liked or unliked through setLiked (likesChanged follows).
  void likeChanged(const QString &id, bool liked);
  void playlistsChanged();
  void busyChanged();

 private:
  QString activeProfileId() const;
  // From the first use on: follows the store and the profile switches.
  void follow();
  void onProfileChanged();
  QCoro::Task<> runRefresh(bool withSync);
  QCoro::Task<> readSongs();
  QCoro::Task<> readLikes();
  QCoro::Task<> readPlaylists();
  void start(QCoro::Task<> task, const char *where);
  QCoro::Task<> counted(QCoro::Task<> task);
  // Awaits the next end of a read or a refresh (then the waiter looks again at what it waits for).
  struct NextNews {
    Library *library;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}
  };
  void wakeWaiters();
  // Makes `change` to what isBusy() reads, telling busyChanged when the answer changed.
  void changeBusy(const std::function<void()> &change);
  bool isSettled() const;
  // The liked songs anew from the liked ids, the entries and the streamed songs' details
  // (announced when done, unless the ids or songs changed meanwhile).
  QCoro::Task<> resolveLikedSongs();
  // The song a liked id names, as the full resolution finds it.
  std::optional<Song> resolveLiked(const QString &id) const;

  SettingsService &m_settings;
  DownloadService &m_downloads;
  QPointer<ProfileService> m_profiles;
  LibraryWatch m_watch;

  QList<LocalSong> m_entries;
  QList<LocalSong> m_songs;  // shares m_entries when every entry lies in the songs folder
  QStringList m_likedOrder;
  QSet<QString> m_likedIds;
  QList<Song> m_likedSongs;
  QHash<QString, Song> m_streamed;
  QList<Playlist> m_playlists;
  bool m_songsRead = false;
  bool m_profileSwitched = false;  // since the last refresh began
  bool m_following = false;

  // Reads may overlap and end in any order: only the one started last applies what it read.
  quint64 m_songsGeneration = 0;
  quint64 m_likesGeneration = 0;
  quint64 m_playlistsGeneration = 0;
  quint64 m_resolveGeneration = 0;
  // Refreshes asked for, and covered by one that ended.
  quint64 m_refreshesAsked = 0;
  quint64 m_refreshesDone = 0;
  bool m_refreshRunning = false;
  int m_reading = 0;  // reads the store's changes started, still running
  QList<std::coroutine_handle<>> m_waiters;
  bool m_syncAsked = false;
  std::optional<Walk> m_firstWalk;
};
