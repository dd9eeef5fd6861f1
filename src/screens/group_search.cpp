/*
 * Matches the typed text against artist names and album titles and keeps the hits as two lists for
 * the search page. A new query, another groups object and the groups' own change signal all end in
 * match(), which builds both lists from scratch. They replace the held ones, and are announced,
 * only when something differs.
 */
#include "screens/group_search.h"

#include "screens/search_screen.h"
#include "widgets/browse_rows_model.h"

void GroupSearchController::setGroups(LibraryGroups *groups) {
  if (m_groups == groups) return;
  if (m_groups) disconnect(m_groups, nullptr, this, nullptr);
  m_groups = groups;
  if (groups) connect(groups, &LibraryGroups::changed, this, &GroupSearchController::match);
  emit groupsChanged();
  match();
}

void GroupSearchController::setQuery(const QString &query) {
  if (m_query == query) return;
  m_query = query;
  emit queryChanged();
  match();
}

void GroupSearchController::match() {
  QVariantList artists, albums;
  const QString query = SearchScreenController::foldCase(m_query.trimmed());
  // With no groups or a blank query both lists stay empty, which clears earlier matches.
  if (m_groups && !query.isEmpty()) {
    m_groups->follow();  // made the first time they are looked for
    const MusicGroups::Groups &groups = m_groups->groups();
    const QList<LocalSong> &songs = m_groups->songs();
    const auto matches = [&](const QString &name) {
      return !name.isEmpty() && SearchScreenController::foldCase(name).contains(query);
    };
    for (const MusicGroups::Group &artist : groups.artists) {
      if (artists.size() == kMost) break;
      if (!matches(artist.name)) continue;
      artists.append(QVariantMap{
          {QStringLiteral("name"), artist.name},
          {QStringLiteral("albumCount"), int(artist.albums.size())},
          {QStringLiteral("songCount"), int(artist.songs.size())},
          {QStringLiteral("cover"), artist.albums.isEmpty() ? QString()
                                                           : BrowseRowsModel::coverOf(songs, groups.albums[artist.albums.first()].songs)}});
    }
    // Walks by index because albumValue() takes the album's place among all albums, not among the
    // matches: if only the album at 7 matches, 7 is passed.
    for (qsizetype i = 0; i < groups.albums.size() && albums.size() < kMost; ++i)
      if (matches(groups.albums[i].title)) albums.append(BrowseRowsModel::albumValue(groups.albums[i], int(i), songs));
  }
  if (artists == m_artists && albums == m_albums) return;
  m_artists = std::move(artists);
  m_albums = std::move(albums);
  emit matchesChanged();
}
