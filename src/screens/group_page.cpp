/*
 * Shows one album, artist or genre of the library and plays or queues its songs. The key (kind,
 * name, artist, various artists) has to be set before start(), as the setters themselves only emit
 * keyChanged. From then on show() rebuilds the whole page whenever LibraryGroups reports a change,
 * clearing everything first instead of patching it. Groups refer to songs, albums and artists by
 * index, so an index has a meaning only together with the list it was made for.
 */
#include "screens/group_page.h"

#include "screens/player_screen.h"

#include <QRandomGenerator>

void GroupPageController::setGroups(LibraryGroups *groups) {
  if (m_groups == groups) return;
  m_groups = groups;
  emit groupsChanged();
}

void GroupPageController::setKind(const QString &kind) {
  if (std::exchange(m_kind, kind) != kind) emit keyChanged();
}

void GroupPageController::setName(const QString &name) {
  if (std::exchange(m_name, name) != name) emit keyChanged();
}

void GroupPageController::setArtist(const QString &artist) {
  if (std::exchange(m_artist, artist) != artist) emit keyChanged();
}

void GroupPageController::setVariousArtists(bool various) {
  if (std::exchange(m_various, various) != various) emit keyChanged();
}

void GroupPageController::start() {
  // Without groups the flag stays down, so a later call can still start the page.
  if (m_started || !m_groups) return;
  m_started = true;
  followLibrary();
  connect(m_groups, &LibraryGroups::changed, this, &GroupPageController::show);
  m_groups->follow();
  // Covers groups that are ready already. If they are not, this returns at once and the signal
  // connected above brings the first content.
  show();
}

void GroupPageController::connectLibrary(Library &shared) {
  // Only likes are followed here; changed songs reach the page through LibraryGroups::changed.
  followLikes([this](const QSet<QString> &liked) { m_rows.setMarked(liked); });
  Q_UNUSED(shared);
}

void GroupPageController::clearShown() {
  m_found = false;
  m_year = 0;
  m_albumCount = 0;
  // Has to be zero before each rebuild because showGroup() adds to it song by song.
  m_lengthMs = 0;
  m_discCount = 1;
  m_cover.clear();
  m_artistNames.clear();
  m_rows.clear();
  m_albums.clear();
}

void GroupPageController::show() {
  // Leaves before clearing, so what is shown stays up until the groups are ready.
  if (!m_groups || !m_groups->isReady()) return;
  // Held for the whole method, since the two helpers take references into it.
  const auto groups = m_groups->snapshot();
  clearShown();
  if (m_kind == QStringLiteral("album")) {
    // An album is looked up by name, artist and the various-artists flag together, as different
    // albums can share a name. When nothing matches, the page stays cleared with m_found false,
    // and shownChanged is still sent.
    if (const int index = m_groups->findAlbum(m_name, m_artist, m_various); index >= 0) showAlbum(*groups, index);
  } else if (m_kind == QStringLiteral("artist")) {
    if (const int index = m_groups->findArtist(m_name); index >= 0) showGroup(*groups, groups->artists[index]);
  } else if (const int index = m_groups->findGenre(m_name); index >= 0) {
    // Every kind other than album and artist ends here, so an unknown one is looked up as a genre.
    showGroup(*groups, groups->genres[index]);
  }
  // Comes after the rows are filled, because the marks belong to the new rows.
  if (library()) m_rows.setMarked(library()->likedIds());
  emit shownChanged();
}

void GroupPageController::showAlbum(const MusicGroups::Groups &groups, int index) {
  const MusicGroups::Album &album = groups.albums[index];
  m_found = true;
  m_year = album.year;
  m_lengthMs = album.lengthMs;
  m_discCount = album.discCount;
  m_albumCount = 1;
  m_cover = BrowseRowsModel::coverOf(m_groups->songs(), album.songs);
  for (const int artist : album.artists) m_artistNames.append(groups.artists[artist].name);
  m_rows.setLocalSongs(m_groups->songs(), album.songs);
}

void GroupPageController::showGroup(const MusicGroups::Groups &groups, const MusicGroups::Group &group) {
  m_found = true;
  m_albumCount = int(group.albums.size());
  for (const int song : group.songs) {
    // Songs without details add nothing: lengths of 200000 and 180000 ms plus one song without
    // details give 380000.
    const SongDetails *details = m_groups->songs()[song].shownDetails();
    if (details) m_lengthMs += details->lengthMs;
  }
  // A group without albums keeps the empty cover left by clearShown().
  if (!group.albums.isEmpty()) m_cover = BrowseRowsModel::coverOf(m_groups->songs(), groups.albums[group.albums.first()].songs);
  m_albums.showAlbums(m_groups->snapshot(), m_groups->songs(), group.albums);
  m_rows.setLocalSongs(m_groups->songs(), group.songs);
}

void GroupPageController::play(int index) {
  Guarded::run(playFrom(index, false), QStringLiteral("GroupPage::play"));
}

// On an empty page index 0 is already out of range, and playFrom() ignores it.
void GroupPageController::playAll() { play(0); }

void GroupPageController::shuffleAll() {
  if (m_rows.count() == 0) return;
  // The upper limit is excluded, so 12 rows give an index from 0 to 11, which is always a valid
  // row.
  Guarded::run(playFrom(int(QRandomGenerator::global()->bounded(m_rows.count())), true), QStringLiteral("GroupPage::shuffle"));
}

QCoro::Task<> GroupPageController::playFrom(int index, bool shuffled) {
  QPointer<GroupPageController> self(this);
  PlayerService *playing = player();
  if (!playing || index < 0 || index >= m_rows.count()) co_return;
  // Taken before the wait below, so a rebuild of the page meanwhile cannot change the list the
  // index belongs to.
  const QList<LocalSong> songs = m_rows.shownLocalSongs();
  // Shuffle on before the songs are handed over, so that they are played in a shuffled order
  // from the chosen one; a plain Play keeps the setting as it is.
  if (shuffled && !playing->shuffle()) co_await playing->setShuffle(true);
  co_await playing->playLocalSongs(songs, index);
}

void GroupPageController::queueAll() {
  if (!player() || m_rows.count() == 0) return;
  QList<Song> songs;
  for (const LocalSong &local : m_rows.shownLocalSongs()) songs.append(PlayerService::localToSong(local));
  Guarded::run(player()->addToQueue(songs), QStringLiteral("GroupPage::queueAll"));
  // Sent as soon as the queueing has been started, without waiting for it to finish.
  emit message(text(QStringLiteral("queued_last"), {{QStringLiteral("name"), m_name}}));
}

void GroupPageController::toggleFavorite(const QString &id) {
  if (!library()) return;
  Guarded::run(library()->setLiked(id, !library()->isLiked(id)), QStringLiteral("GroupPage::toggleFavorite"));
}

QString GroupPageController::fmt(qint64 milliseconds) { return PlayerScreenController::fmt(milliseconds); }
