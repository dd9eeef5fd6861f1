#include "screens/search_screen.h"

#include "foundation/workers.h"
#include "foundation/guarded.h"
#include "foundation/log.h"

#include <QFuture>
#include <numeric>
#include <QPointer>
#include <qcoro/qcorofuture.h>

namespace {

// Between the fields of a search key; a query holding it is compared field by field.
constexpr QChar kFieldSeparator(SearchKeys::kFieldSeparator);

QString keyOf(const Song &song) { return SearchScreenController::searchKey(song.title(), song.artist(), song.album()); }

// A song that shows its tags is found by them and by its own title (its file name) too.
QString keyOf(const LocalSong &song) {
  QString key = SearchScreenController::searchKey(song.title(), song.artist(), song.album());
  if (song.showsDetails() && song.recordTitle() != song.title())
    key.append(kFieldSeparator).append(SearchScreenController::foldCase(song.recordTitle()));
  return key;
}

template <typename SongType>
SearchKeys keysOf(const QList<SongType> &songs) {
  SearchKeys keys;
  keys.reserve(songs.size());
  for (const SongType &song : songs) keys.append(keyOf(song));
  keys.squeeze();
  return keys;
}

// The positions of the keys that answer the folded `query` (every position for none).
QList<int> matchingPositions(const SearchKeys &keys, const QString &query) {
  QList<int> positions;
  if (query.isEmpty()) {
    positions.resize(keys.size());
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
  }
  const QByteArray utf8 = query.toUtf8();
  for (int position = 0; position < keys.size(); ++position)
    if (keys.matches(position, utf8)) positions.append(position);
  return positions;
}

// The library as the list shows it (worker thread): the songs' keys, the positions of those
// that answer `query`, and the change from the rows shown before.
struct LibraryShown {
  SearchKeys keys;
  QList<int> positions;
  RowsChange change;
};

LibraryShown libraryShown(const SearchRowsModel::Shown &before, const QList<LocalSong> &songs, const QString &query) {
  LibraryShown out;
  out.keys = keysOf(songs);
  out.positions = matchingPositions(out.keys, query);
  out.change = RowsChange::between(
      before.rows.size(), out.positions.size(), [&](qsizetype row) -> const QString & { return before.idAt(row); },
      [&](qsizetype row) -> const QString & { return songs.at(out.positions.at(row)).id(); });
  return out;
}

}  // namespace

SearchScreenController::SearchScreenController(QObject *parent) : ScreenController(parent) {
  // Single-shot, so a pause in typing sends one search and not the same query again at each
  // interval.
  m_pendingSearch.setSingleShot(true);
  m_pendingSearch.setInterval(kSearchDelayMs);
  connect(&m_pendingSearch, &QTimer::timeout, this, [this] {
    Guarded::run(loadYt(m_pendingQuery), QStringLiteral("SearchScreen::loadYt"));
  });
}

// ---- case and matching ----------------------------------------------------------------------

QString SearchScreenController::foldCase(QStringView text) {
  QString folded;
  folded.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // This range includes the separator 0x1F, which passes unchanged, so folding a joined key
    // keeps its field borders.
    if (unit < 0x80) {
      folded.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit));
    } else if (unit == 0x130 || unit == 0x131) {  // İ and ı
      // Tested before the general case, because the simple lower case of ı is ı itself, which
      // would not match "i".
      folded.append(u'i');
    } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      // A pair is lower-cased as one code point, since its halves have no case of their own: D801
      // DC00 is U+10400, and its lower case U+10428 is written as D801 DC28.
      const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
      folded.append(QChar::fromUcs4(lower));
      ++i;
    } else {
      folded.append(QChar::fromUcs4(QChar::toLower(char32_t(unit))));
    }
  }
  return folded;
}

QString SearchScreenController::searchKey(const QString &title, const QString &artist, const QString &album) {
  QString joined;
  joined.reserve(title.size() + artist.size() + album.size() + 2);
  joined.append(title).append(kFieldSeparator).append(artist).append(kFieldSeparator).append(album);
  return foldCase(joined);
}

bool SearchScreenController::keyMatches(const QString &key, const QString &query) {
  return SearchKeys::keyMatches(key.toUtf8(), query.toUtf8());
}

bool SearchScreenController::isOnServer(const QString &streamUrl, const QString &serverAddress) {
  const QString base = ServerApi::clean(serverAddress);
  // With an empty base, the test below would accept an empty stream address and anything that
  // starts with a slash.
  if (base.isEmpty()) return false;
  // The added slash keeps out longer addresses with the same beginning: a base ending in port 80
  // would otherwise also match a stream on port 8080.
  return streamUrl == base || streamUrl.startsWith(base + u'/');
}

// ---- state --------------------------------------------------------------------------------

void SearchScreenController::setSearchText(const QString &text) {
  // Stopping on equal text also ends the loop when a two-way binding writes the same value back.
  if (text == m_searchText) return;
  m_searchText = text;
  emit searchTextChanged();
  onExternalSearchChanged();
}

void SearchScreenController::setLibraryLoading(bool loading) {
  if (std::exchange(m_libraryLoading, loading) != loading) emit stateChanged();
}

// Both flags are set before the single signal, so a view that reads them on the signal sees a
// matching pair.
void SearchScreenController::setServerState(bool loading, bool error) {
  if (m_serverLoading == loading && m_serverError == error) return;
  m_serverLoading = loading;
  m_serverError = error;
  emit stateChanged();
}

void SearchScreenController::setYtState(bool loading, bool error) {
  if (m_ytLoading == loading && m_ytError == error) return;
  m_ytLoading = loading;
  m_ytError = error;
  emit stateChanged();
}

// The same id can be shown in several lists, so all three models are told. Change the set first:
// the models read it when the view asks for the mark again.
void SearchScreenController::markAll(const QString &id, SearchRowsModel::Role role) {
  m_library.rows.markChanged(id, role);
  m_server.rows.markChanged(id, role);
  m_ytRows.markChanged(id, role);
}

SearchRowsModel *SearchScreenController::rowsOf(int mode) {
  switch (mode) {
    case Library:
      return &m_library.rows;
    case Server:
      return &m_server.rows;
    case YouTubeMusic:
      return &m_ytRows;
    default:
      return nullptr;
  }
}

// Gives the full song behind a server or online row. Library rows have none, because songAt reads
// the list of Song while that model holds LocalSong items.
std::optional<Song> SearchScreenController::probeOf(int mode, int row) {
  SearchRowsModel *rows = rowsOf(mode);
  if (mode == Library || !rows || row < 0 || row >= rows->count()) return std::nullopt;
  return rows->songAt(row);
}

// ---- start, profile and text listeners, mode bar -------------------------------------------

void SearchScreenController::start() {
  if (m_started) return;
  m_started = true;
  qCDebug(lcUi, "search screen started");
  followLibrary();
  runTracked(showLibrary(Shown::OnceRead), QStringLiteral("SearchScreen::showLibrary"));
  // Busy until the first walk's songs have been read too (they show as they come).
  if (::Library *shared = library()) runTracked(shared->settled(), QStringLiteral("SearchScreen::settled"));
}

void SearchScreenController::connectLibrary(::Library &shared) {
  // What changes anywhere in the program (a download, an import, a like, another profile)
  // shows here at once.
  connect(&shared, &::Library::songsChanged, this,
          [this] { runTracked(showLibrary(Shown::AsItIs), QStringLiteral("SearchScreen::showLibrary")); });
  connect(&shared, &::Library::likeChanged, this, [this](const QString &id) {
    m_likedIds = library()->likedIds();
    markAll(id, SearchRowsModel::LikedRole);
  });
  followLikes([this](const QSet<QString> &liked) {
    if (m_likedIds == liked) return;
    m_likedIds = liked;
    m_library.rows.allMarksChanged();
    m_server.rows.allMarksChanged();
    m_ytRows.allMarksChanged();
  });
}


void SearchScreenController::reloadLibrary() { runTracked(load(), QStringLiteral("SearchScreen::load")); }

void SearchScreenController::onExternalSearchChanged() { filter(m_searchText); }

void SearchScreenController::selectMode(int mode) {
  if (mode == m_mode || mode < Library || mode > YouTubeMusic) return;
  m_mode = Mode(mode);
  emit modeChanged();
  if (m_mode == Server)
    Guarded::run(loadServer(), QStringLiteral("SearchScreen::loadServer"));
  else
    filter(m_searchText);  // the library shows what matches the text typed meanwhile
}

void SearchScreenController::refreshServer() {
  Guarded::run(loadServer(), QStringLiteral("SearchScreen::loadServer"));
}

void SearchScreenController::refreshYt() { filter(m_searchText); }

// ---- filter ---------------------------------------------------------------------------------

void SearchScreenController::filter(const QString &text) {
  const QString trimmed = text.trimmed();
  switch (m_mode) {
    case YouTubeMusic:
      // Each change restarts the wait: "a" at 0 ms and "ab" at 200 ms send one search, for "ab",
      // at about 650 ms. For empty text this stop cancels the waiting search.
      m_pendingSearch.stop();
      if (!trimmed.isEmpty()) {
        // The online query keeps its case, unlike the folded local ones. Until the timer fires, an
        // earlier search still counts as the newest and may show its results.
        m_pendingQuery = trimmed;
        m_pendingSearch.start();
      } else {
        ++m_ytGeneration;  // an answer still on its way belongs to a text no longer there
        m_ytRows.clear();
        setYtState(false, false);
      }
      break;
    case Server:
      applyQuery(m_server, foldCase(trimmed));
      break;
    case Library:
      applyQuery(m_library, foldCase(trimmed));
      break;
  }
}

void SearchScreenController::applyQuery(SearchList &list, const QString &query) {
  QList<int> rows;
  if (!query.isEmpty() && !list.appliedQuery.isEmpty() && query.contains(list.appliedQuery)) {
    // Whatever matches the longer query matched the shorter one: only the shown rows can.
    const QByteArray utf8 = query.toUtf8();
    for (const int position : list.rows.rows())
      if (list.keys.matches(position, utf8)) rows.append(position);
  } else {
    rows = matchingPositions(list.keys, query);
  }
  list.appliedQuery = query;
  list.rows.setRows(std::move(rows));
}

// ---- loads ----------------------------------------------------------------------------------

QCoro::Task<> SearchScreenController::load(bool withSync) {
  co_await showLibrary(withSync ? Shown::AfterWalk : Shown::Settled);
}

QCoro::Task<> SearchScreenController::showLibrary(Shown when) {
  QPointer<SearchScreenController> self(this);
  QPointer<::Library> shared = library();
  if (!shared) co_return;
  followLibrary();
  const QString profileId = activeProfileId();
  switch (when) {
    case Shown::AfterWalk: co_await shared->refresh(true); break;
    case Shown::Settled: co_await shared->settled(); break;
    case Shown::OnceRead: co_await shared->ensureRead(); break;
    case Shown::AsItIs:
      if (!shared->hasSongs()) co_return;  // the first read shows them
      break;
  }
  if (!self || !shared || activeProfileId() != profileId) co_return;  // the new profile's songs take over
  // Counted from here: a show that the library's own news started while this waited is older.
  const quint64 load = beginLoad();
  QList<LocalSong> songs = shared->songs();  // shared with the library, not copied
  // The keys, the rows that answer what is typed and what changes in the shown rows are found
  // off the UI thread.
  const QString query = foldCase(m_searchText.trimmed());
  const quint64 shownRevision = m_library.rows.revision();
  QFuture<LibraryShown> finding =
      Workers::runLater([shown = m_library.rows.shown(), songs, query] { return libraryShown(shown, songs, query); });
  LibraryShown found = co_await finding;
  if (!self || !isLatestLoad(load)) {  // a later load shows newer rows
    Workers::release(std::move(found.keys));
    co_return;
  }
  Workers::replace(m_library.keys, std::move(found.keys));
  const QString typed = foldCase(m_searchText.trimmed());  // what is typed stays applied
  if (typed == query && shownRevision == m_library.rows.revision()) {
    m_library.appliedQuery = query;
    m_library.rows.showLocalSongs(std::move(songs), std::move(found.positions), found.change);
  } else {  // typed meanwhile: the rows answer the text as it is now
    m_library.appliedQuery.clear();
    m_library.rows.setLocalSongs(std::move(songs));
    applyQuery(m_library, typed);
  }
  m_likedIds = shared->likedIds();
  m_library.rows.allMarksChanged();
  m_server.rows.allMarksChanged();
  m_ytRows.allMarksChanged();
  setLibraryLoading(false);
}

QCoro::Task<> SearchScreenController::loadServer() {
  QPointer<SearchScreenController> self(this);
  SettingsService *settings = this->settings();
  const ServerApi api = m_api;  // nothing of the screen is used while it waits
  const QString profileId = activeProfileId();
  const quint64 generation = ++m_serverGeneration;
  setServerState(true, false);
  const QString address = co_await settings->getServerAddress();
  if (!self) co_return;

  QList<Song> songs;
  QStringList downloaded;
  SearchKeys keys;
  bool failed = false;
  try {
    songs = co_await api.fetchSongs(address);
    downloaded = co_await settings->getDownloadedSongIds();
    QFuture<SearchKeys> keying = Workers::run(keysOf<Song>, songs);
    keys = co_await keying;
  } catch (...) {
    failed = true;
  }
  if (!self || generation != m_serverGeneration) co_return;  // gone, or a newer load owns the list
  if (failed) {
    setServerState(false, true);
    co_return;
  }
  if (activeProfileId() != profileId) {
    // The answer is dropped; its progress indicator must not keep turning.
    setServerState(false, false);
    co_return;
  }
  m_server.keys = std::move(keys);
  m_server.appliedQuery.clear();
  m_server.rows.setSongs(std::move(songs));
  applyQuery(m_server, foldCase(m_searchText.trimmed()));  // what is typed stays applied
  m_downloadedIds = QSet<QString>(downloaded.begin(), downloaded.end());
  m_server.rows.allMarksChanged();
  m_ytRows.allMarksChanged();
  setServerState(false, false);
}

// Follows the same steps as loadServer but makes no keys, since the results are shown as they
// arrive. The query is taken by value because m_pendingQuery can change during the wait.
QCoro::Task<> SearchScreenController::loadYt(QString query) {
  QPointer<SearchScreenController> self(this);
  const ServerApi api = m_api;  // nothing of the screen is used while it waits
  const QString profileId = activeProfileId();
  const quint64 generation = ++m_ytGeneration;
  setYtState(true, false);
  const QString address = co_await settings()->getServerAddress();
  if (!self) co_return;

  QList<Song> songs;
  bool failed = false;
  try {
    songs = co_await api.ytSearch(address, query);
  } catch (...) {
    failed = true;
  }
  if (!self || generation != m_ytGeneration) co_return;  // gone, or a newer search owns the results
  if (failed) {
    setYtState(false, true);
    co_return;
  }
  if (activeProfileId() != profileId) {
    // The answer is dropped; its progress indicator must not keep turning.
    setYtState(false, false);
    co_return;
  }
  m_ytRows.setSongs(std::move(songs));
  setYtState(false, false);
}

// ---- row actions ----------------------------------------------------------------------------

QCoro::Task<> SearchScreenController::downloadSong(Song song) {
  const QString id = song.id();
  // A second request during the download ends here. The id is inserted before the first wait, so
  // two downloads of one song cannot both get past this test.
  if (m_downloadingIds.contains(id)) co_return;
  QPointer<SearchScreenController> self(this);
  DownloadService *downloads = this->downloads();
  m_downloadingIds.insert(id);
  markAll(id, SearchRowsModel::DownloadingRole);
  bool ok = true;
  try {
    co_await downloads->download(song);
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  if (ok) {
    // The id enters this set before it leaves the downloading one, so the row does not read as
    // neither in between.
    m_downloadedIds.insert(id);
    markAll(id, SearchRowsModel::DownloadedRole);
    emit message(text(QStringLiteral("download_done"), {{QStringLiteral("name"), song.title()}}));
  } else {
    emit message(text(QStringLiteral("download_failed")));
  }
  m_downloadingIds.remove(id);
  markAll(id, SearchRowsModel::DownloadingRole);
}

QCoro::Task<> SearchScreenController::toggleFavorite(QString id, std::optional<Song> probe) {
  QPointer<SearchScreenController> self(this);
  QPointer<::Library> shared = library();
  if (!shared) co_return;
  followLibrary();
  const bool liked = shared->isLiked(id);
  if (!liked && probe) co_await saveMetaIfRemote(*probe);
  if (self && shared) co_await shared->setLiked(id, !liked);
}

QCoro::Task<> SearchScreenController::addToPlaylist(QString id, std::optional<Song> probe) {
  QPointer<SearchScreenController> self(this);
  if (probe) co_await saveMetaIfRemote(*probe);
  if (!self) co_return;
  emit playlistSheetRequested(id);
}

QCoro::Task<> SearchScreenController::saveMetaIfRemote(Song song) {
  SettingsService *settings = this->settings();  // `this` is not used past the first wait
  const QString address = co_await settings->getServerAddress();
  // Only a stream that lies outside the companion server has its metadata saved.
  if (song.streamUrl().isEmpty() || isOnServer(song.streamUrl(), address)) co_return;
  co_await settings->saveStreamedMeta(song);
}

void SearchScreenController::playRow(int mode, int row) {
  SearchRowsModel *rows = rowsOf(mode);
  if (!player() || !rows || row < 0 || row >= rows->count()) return;
  // The row can index the list passed along with it, because both count shown rows and not
  // positions in the whole list.
  if (mode == Library) {
    Guarded::run(player()->playLocalSongs(rows->shownLocalSongs(), row), QStringLiteral("SearchScreen::play"));
  } else {
    Guarded::run(player()->playSong(rows->songAt(row), rows->shownSongs()), QStringLiteral("SearchScreen::play"));
  }
}

void SearchScreenController::downloadRow(int mode, int row) {
  // A library row has no probe, so asking to download one does nothing.
  if (const std::optional<Song> song = probeOf(mode, row))
    Guarded::run(downloadSong(*song), QStringLiteral("SearchScreen::downloadSong"));
}

void SearchScreenController::likeRow(int mode, int row) {
  SearchRowsModel *rows = rowsOf(mode);
  if (!rows || row < 0 || row >= rows->count()) return;
  // The id and song are copied out now, because the row may show another song once the coroutine
  // resumes.
  Guarded::run(toggleFavorite(rows->idAt(row), probeOf(mode, row)), QStringLiteral("SearchScreen::toggleFavorite"));
}

void SearchScreenController::addRowToPlaylist(int mode, int row) {
  SearchRowsModel *rows = rowsOf(mode);
  if (!rows || row < 0 || row >= rows->count()) return;
  Guarded::run(addToPlaylist(rows->idAt(row), probeOf(mode, row)), QStringLiteral("SearchScreen::addToPlaylist"));
}
