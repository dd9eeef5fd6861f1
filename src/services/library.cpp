#include "services/library.h"

#include "foundation/guarded.h"
#include "foundation/large_blocks.h"
#include "foundation/log.h"
#include "foundation/workers.h"
#include "services/download_service.h"
#include "services/library_records.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/store_access.h"

#include <qcoro/qcorofuture.h>

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <utility>


Library::Library(SettingsService &settings, DownloadService &downloads, ProfileService *profiles, QObject *parent)
    : QObject(parent), m_settings(settings), m_downloads(downloads), m_profiles(profiles) {}

void Library::prepareFirstRead() {
  if (m_songsRead || !m_profiles) return;
  if (const std::optional<QString> id = m_profiles->storedActiveId()) m_settings.prepareLocalSongs(*id);
}

void Library::follow() {
  if (m_following) return;
  m_following = true;
  m_watch.watch(m_settings.preferenceStore());
  connect(&m_watch, &LibraryWatch::songsChanged, this, [this] { start(readSongs(), "Library::readSongs"); });
  connect(&m_watch, &LibraryWatch::likesChanged, this, [this] { start(readLikes(), "Library::readLikes"); });
  connect(&m_watch, &LibraryWatch::playlistsChanged, this,
          [this] { start(readPlaylists(), "Library::readPlaylists"); });
  if (m_profiles) connect(m_profiles, &ProfileService::changed, this, &Library::onProfileChanged);
}

QString Library::activeProfileId() const {
  if (!m_profiles) return {};
  const auto active = m_profiles->active();
  return active ? active->id() : QString();
}

void Library::start(QCoro::Task<> task, const char *where) {
  Guarded::run(counted(std::move(task)), QString::fromLatin1(where));
}

QCoro::Task<> Library::counted(QCoro::Task<> task) {
  QPointer<Library> self(this);
  changeBusy([this] { ++m_reading; });
  const auto ended = qScopeGuard([&self] {
    if (!self) return;
    self->changeBusy([&] { --self->m_reading; });
    if (self->m_reading == 0) self->wakeWaiters();
  });
  co_await std::move(task);
}

void Library::NextNews::await_suspend(std::coroutine_handle<> waiter) { library->m_waiters.append(waiter); }

void Library::wakeWaiters() {
  if (m_waiters.isEmpty()) return;
  // Resumed from the event loop, never from inside the read that ended.
  QMetaObject::invokeMethod(
      this, [waiters = std::exchange(m_waiters, {})] {
        for (const std::coroutine_handle<> &waiter : waiters) waiter.resume();
      },
      Qt::QueuedConnection);
}

void Library::changeBusy(const std::function<void()> &change) {
  const bool was = isBusy();
  change();
  if (isBusy() != was) emit busyChanged();
}

bool Library::isSettled() const { return !m_watch.isPending() && m_reading == 0 && !m_refreshRunning; }

QCoro::Task<> Library::settled() {
  QPointer<Library> self(this);
  co_await ensureRead();
  while (self && !isSettled()) co_await NextNews{this};
}

void Library::onProfileChanged() {
  m_profileSwitched = true;  // every part is read anew for it
  // The new profile's library: its songs folder walked into it as at a start. (Not counted
  // with the store's reads: a refresh waits for those.)
  Guarded::run(refresh(true), QStringLiteral("Library::refresh"));
}

std::optional<Playlist> Library::playlist(const QString &playlistId) const {
  for (const Playlist &playlist : m_playlists)
    if (playlist.id() == playlistId) return playlist;
  return std::nullopt;
}

QCoro::Task<QList<Song>> Library::playlistSongs(QString playlistId) {
  const std::optional<Playlist> found = playlist(playlistId);
  if (!found) co_return QList<Song>{};
  // Matching the ids against a large library takes a while: done off the UI thread.
  QFuture<QList<Song>> resolving = Workers::run(LibraryRecords::playlistSongsIn, found->songIds(), m_entries, m_streamed);
  co_return co_await resolving;
}

QCoro::Task<> Library::ensureRead() {
  QPointer<Library> self(this);
  follow();
  while (self && !m_songsRead) {
    if (m_refreshRunning) {
      co_await NextNews{this};
      continue;
    }
    co_await refresh(true);
  }
}

QCoro::Task<> Library::refresh(bool withSync) {
  QPointer<Library> self(this);
  follow();
  const quint64 asked = ++m_refreshesAsked;
  m_syncAsked = m_syncAsked || withSync;
  while (self && m_refreshesDone < asked) {
    if (m_refreshRunning) {
      co_await NextNews{this};
      continue;
    }
    changeBusy([this] { m_refreshRunning = true; });
    const quint64 covers = m_refreshesAsked;
    const bool sync = std::exchange(m_syncAsked, false);
    co_await runRefresh(sync);
    if (!self) co_return;
    changeBusy([this] { m_refreshRunning = false; });
    m_refreshesDone = covers;
    wakeWaiters();
  }
}

QCoro::Task<> Library::runRefresh(bool withSync) {
  QPointer<Library> self(this);
  // What is stored shows first (the first read, another profile's library); the walk of the
  // songs folder adds to it after.
  if (!withSync || !m_songsRead || std::exchange(m_profileSwitched, false)) {
    QElapsedTimer timer;
    timer.start();
    const QString profileId = activeProfileId();
    // The playlists and likes are read first: the songs' read resolves the liked songs anew.
    co_await readPlaylists();
    if (!self) co_return;
    co_await readLikes();
    if (!self) co_return;
    co_await readSongs();
    if (!self) co_return;
    qCDebug(lcLibrary, "read profile %s: %lld songs, %lld liked, %lld playlists in %lld ms", qUtf8Printable(profileId),
            qlonglong(m_songs.size()), qlonglong(m_likedIds.size()), qlonglong(m_playlists.size()), timer.elapsed());
  }
  if (!withSync) co_return;
  Walk walk;
  try {
    walk.added = co_await m_downloads.scanFolder();
  } catch (...) {
    walk.failed = true;
    Guarded::logException(std::current_exception(), QStringLiteral("Library::refresh -> scanFolder"));
  }
  if (!self) co_return;
  if (!m_firstWalk) m_firstWalk = std::move(walk);
  // What the walk stored is read as every change is (the store tells it). Read anew also when
  // it stored nothing: the songs folder itself may have come back or gone since the last read.
  const quint64 before = m_songsGeneration;
  while (self && (m_watch.isPending() || m_reading > 0)) co_await NextNews{this};
  if (self && m_songsGeneration == before) co_await readSongs();
}

QCoro::Task<Library::Walk> Library::firstWalk() {
  QPointer<Library> self(this);
  follow();
  while (self && !m_firstWalk) {
    if (m_refreshRunning) {
      co_await NextNews{this};
      continue;
    }
    co_await refresh(true);
  }
  co_return self ? *m_firstWalk : Walk{};
}

QCoro::Task<> Library::readSongs() {
  QPointer<Library> self(this);
  const QString profileId = activeProfileId();
  const quint64 read = ++m_songsGeneration;
  // Whatever this read ends in, the lists it made or replaced are freed by then.
  const auto freed = qScopeGuard([] { LargeBlocks::giveBackFreedSoon(); });
  QList<LocalSong> entries = co_await readOr(m_settings.getLocalSongs(), QList<LocalSong>{},
                                             QStringLiteral("Library::readSongs -> getLocalSongs"));
  if (!self) co_return;
  QList<LocalSong> songs = co_await readOr(m_downloads.inSongsFolder(entries), entries,
                                           QStringLiteral("Library::readSongs -> inSongsFolder"));
  // What this read and does not keep is freed on a worker (the songs it keeps are taken out).
  const auto unkept = qScopeGuard([&] {
    Workers::release(std::move(entries));
    Workers::release(std::move(songs));
  });
  // A later read, or the new profile's, brings the right songs.
  if (!self || read != m_songsGeneration || activeProfileId() != profileId) co_return;
  // Held once: the songs are the entries themselves when all of them lie in the folder.
  if (songs.size() == entries.size()) Workers::replace(songs, entries);
  if (m_songsRead && songs.size() == m_songs.size() && entries.size() == m_entries.size()) {
    // Read again and found as they were (a walk that found nothing new): nothing to show anew.
    QFuture<bool> comparing = Workers::run(
        [was = m_entries, wasShown = m_songs, entries, songs] { return was == entries && wasShown == songs; });
    const bool same = co_await comparing;
    if (!self || read != m_songsGeneration || activeProfileId() != profileId) co_return;
    if (same) {
      wakeWaiters();
      co_return;
    }
  }
  Workers::replace(m_entries, std::move(entries));
  Workers::replace(m_songs, std::move(songs));
  m_songsRead = true;
  emit songsChanged();
  wakeWaiters();
  co_await resolveLikedSongs();
}

QCoro::Task<> Library::readLikes() {
  QPointer<Library> self(this);
  const QString profileId = activeProfileId();
  const quint64 read = ++m_likesGeneration;
  const OrderedIdSet liked = co_await readOr(m_settings.getFavoriteIdsSet(), OrderedIdSet{},
                                             QStringLiteral("Library::readLikes -> getFavoriteIdsSet"));
  if (!self) co_return;
  QHash<QString, Song> streamed = co_await readOr(m_settings.getStreamedMeta(), QHash<QString, Song>{},
                                                  QStringLiteral("Library::readLikes -> getStreamedMeta"));
  if (!self || read != m_likesGeneration || activeProfileId() != profileId) co_return;
  const bool same = liked.values() == m_likedOrder && streamed == m_streamed;
  m_streamed = std::move(streamed);
  if (same) co_return;  // a like made here, already shown
  m_likedOrder = liked.values();
  m_likedIds = QSet<QString>(m_likedOrder.cbegin(), m_likedOrder.cend());
  co_await resolveLikedSongs();
}

QCoro::Task<> Library::readPlaylists() {
  QPointer<Library> self(this);
  const QString profileId = activeProfileId();
  const quint64 read = ++m_playlistsGeneration;
  QList<Playlist> playlists = co_await readOr(m_settings.getPlaylists(), QList<Playlist>{},
                                              QStringLiteral("Library::readPlaylists -> getPlaylists"));
  if (!self) co_return;
  QHash<QString, Song> streamed = co_await readOr(m_settings.getStreamedMeta(), QHash<QString, Song>{},
                                                  QStringLiteral("Library::readPlaylists -> getStreamedMeta"));
  if (!self || read != m_playlistsGeneration || activeProfileId() != profileId) co_return;
  m_streamed = std::move(streamed);
  m_playlists = std::move(playlists);
  emit playlistsChanged();
}

QCoro::Task<> Library::resolveLikedSongs() {
  QPointer<Library> self(this);
  const quint64 resolve = ++m_resolveGeneration;
  // Matching the liked ids against a large library takes a while: done off the UI thread.
  QFuture<QList<Song>> resolving = Workers::run(LibraryRecords::favoriteSongsIn, m_likedOrder, m_entries, m_streamed);
  QList<Song> songs = co_await resolving;
  if (!self || resolve != m_resolveGeneration) co_return;  // the ids or songs changed meanwhile
  m_likedSongs = std::move(songs);
  emit likesChanged();
}

std::optional<Song> Library::resolveLiked(const QString &id) const {
  if (auto it = m_streamed.constFind(id); it != m_streamed.constEnd()) return *it;
  // The first library entry answering to any of the id's forms (as a full resolution finds it).
  const auto forms = SongIdForms::likedForms(id);
  for (const LocalSong &entry : m_entries)
    if (std::find(forms.cbegin(), forms.cend(), entry.id()) != forms.cend()) return Song::fromLocal(entry);
  return std::nullopt;
}

QCoro::Task<> Library::setLiked(QString id, bool liked) {
  QPointer<Library> self(this);
  follow();
  if (liked == m_likedIds.contains(id)) co_return;
  // Shown everywhere first; the write follows in the same turn (its own change is then read
  // as what is shown already).
  const std::optional<Song> song = resolveLiked(id);
  const auto sameSong = [&](const Song &shown) { return song && shown.id() == song->id(); };
  if (liked) {
    m_likedOrder.append(id);
    m_likedIds.insert(id);
    if (song && std::none_of(m_likedSongs.cbegin(), m_likedSongs.cend(), sameSong)) m_likedSongs.append(*song);
  } else {
    m_likedOrder.removeOne(id);
    m_likedIds.remove(id);
    m_likedSongs.removeIf(sameSong);
  }
  ++m_resolveGeneration;  // a resolution still running started from the old ids
  emit likeChanged(id, liked);
  emit likesChanged();
  co_await m_settings.setFavorite(id, liked);
  // Another liked id may name the same song as the one unliked: the full resolution settles it.
  if (self && !liked) co_await resolveLikedSongs();
}
