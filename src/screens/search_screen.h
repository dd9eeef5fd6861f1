#pragma once

#include "screens/screen_controller.h"
#include "screens/search_keys.h"
#include "screens/search_rows_model.h"
#include "services/server_api.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <optional>

// The Search tab: one search text over three sources, one at a time — the active profile's
// library, the companion server's song list and the server's online-music search. From the
// results the user plays, likes, adds to playlists and downloads.
//
// Every list is kept whole with a lower-cased search key per song, made once per load off the
// UI thread; a keystroke only compares keys (a longer query that contains the previous one
// looks only at the rows already shown). Loads note the active profile and the screen: an
// answer for another profile or a screen that is gone changes nothing. Of overlapping server
// loads and of overlapping online searches only the newest one changes the screen.
class SearchScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT

 public:
  enum Mode { Library = 0, Server = 1, YouTubeMusic = 2 };
  Q_ENUM(Mode)

 private:
  Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
  // The shared search text; the view binds it to the root's text and writes edits there.
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool libraryLoading READ libraryLoading NOTIFY stateChanged)
  Q_PROPERTY(bool serverLoading READ serverLoading NOTIFY stateChanged)
  Q_PROPERTY(bool serverError READ serverError NOTIFY stateChanged)
  Q_PROPERTY(bool ytLoading READ ytLoading NOTIFY stateChanged)
  Q_PROPERTY(bool ytError READ ytError NOTIFY stateChanged)
  Q_PROPERTY(SearchRowsModel *localSongs READ localSongsModel CONSTANT)
  Q_PROPERTY(SearchRowsModel *serverSongs READ serverSongsModel CONSTANT)
  Q_PROPERTY(SearchRowsModel *ytResults READ ytResultsModel CONSTANT)

 public:
  // The wait between the last change of the text and the online search.
  static constexpr int kSearchDelayMs = 450;

  explicit SearchScreenController(QObject *parent = nullptr);

  Mode mode() const { return m_mode; }
  const QString &searchText() const { return m_searchText; }
  void setSearchText(const QString &text);
  bool libraryLoading() const { return m_libraryLoading; }
  bool serverLoading() const { return m_serverLoading; }
  bool serverError() const { return m_serverError; }
  bool ytLoading() const { return m_ytLoading; }
  bool ytError() const { return m_ytError; }
  // A search waits for its delay.
  bool searchPending() const { return m_pendingSearch.isActive(); }

  SearchRowsModel *localSongsModel() { return &m_library.rows; }
  SearchRowsModel *serverSongsModel() { return &m_server.rows; }
  SearchRowsModel *ytResultsModel() { return &m_ytRows; }
  const QSet<QString> &likedIds() const { return m_likedIds; }
  const QSet<QString> &downloadedIds() const { return m_downloadedIds; }
  const QSet<QString> &downloadingIds() const { return m_downloadingIds; }

  // Loads the library and follows the profile service.
  Q_INVOKABLE void start();
  // Loads the library again (what the songs show changed).
  Q_INVOKABLE void reloadLibrary();
  // A tap on a part of the mode bar.
  Q_INVOKABLE void selectMode(int mode);
  // The Refresh buttons: the server list again; the online search again after its delay.
  Q_INVOKABLE void refreshServer();
  Q_INVOKABLE void refreshYt();
  // The row actions of a mode's list (row = the row shown).
  Q_INVOKABLE void playRow(int mode, int row);
  Q_INVOKABLE void downloadRow(int mode, int row);
  Q_INVOKABLE void likeRow(int mode, int row);
  Q_INVOKABLE void addRowToPlaylist(int mode, int row);

  // The screen's own operations.
  // `withSync`: walk the songs folder first (the first load, a profile change); without it the
  // stored library is read as it is (a change made elsewhere in the program).
  QCoro::Task<> load(bool withSync = true);
  void filter(const QString &text);
  QCoro::Task<> loadServer();
  QCoro::Task<> loadYt(QString query);
  QCoro::Task<> downloadSong(Song song);
  QCoro::Task<> toggleFavorite(QString id, std::optional<Song> probe = std::nullopt);
  QCoro::Task<> addToPlaylist(QString id, std::optional<Song> probe = std::nullopt);
  QCoro::Task<> saveMetaIfRemote(Song song);
  // When the library is shown: after a walk of the songs folder, once every change stored so
  // far has been read, as soon as it has been read once, or as it is now.
  enum class Shown { AfterWalk, Settled, OnceRead, AsItIs };
  QCoro::Task<> showLibrary(Shown when);
  void connectLibrary(::Library &library) override;
  void onExternalSearchChanged();

  // The one case conversion of songs and queries, the same in every language: the simple
  // lower case of each character, with the dotted and dotless capital and small I all read
  // as "i" (so "IŞIK", "Işık" and "ışık" find one another).
  static QString foldCase(QStringView text);
  // The search key of a song: its title, artist and album, folded, one separator apart.
  static QString searchKey(const QString &title, const QString &artist, const QString &album);
  // Whether the title, artist or album of `key` contains the folded, non-empty `query`.
  static bool keyMatches(const QString &key, const QString &query);
  // Whether `streamUrl` lies on the server at `serverAddress` (its base address, then a "/").
  static bool isOnServer(const QString &streamUrl, const QString &serverAddress);

 signals:
  void modeChanged();
  void searchTextChanged();
  void stateChanged();
  // The add-to-playlist sheet is to open for the song (its metadata is saved by then).
  void playlistSheetRequested(const QString &songId);

 private:
  // A whole list with its keys and the query its shown rows answer.
  struct SearchList {
    explicit SearchList(SearchRowsModel::Marks marks) : rows(marks) {}
    SearchRowsModel rows;
    SearchKeys keys;
    QString appliedQuery;
  };

  void applyQuery(SearchList &list, const QString &query);
  void setLibraryLoading(bool loading);
  void setServerState(bool loading, bool error);
  void setYtState(bool loading, bool error);
  void markAll(const QString &id, SearchRowsModel::Role role);
  SearchRowsModel *rowsOf(int mode);
  std::optional<Song> probeOf(int mode, int row);

  SearchRowsModel::Marks marks() const { return {&m_likedIds, &m_downloadedIds, &m_downloadingIds}; }

  ServerApi m_api;
  Mode m_mode = Library;
  QString m_searchText;
  bool m_libraryLoading = true;
  bool m_serverLoading = false;
  bool m_serverError = false;
  bool m_ytLoading = false;
  bool m_ytError = false;
  QSet<QString> m_likedIds;
  QSet<QString> m_downloadedIds;
  QSet<QString> m_downloadingIds;
  SearchList m_library{marks()};
  SearchList m_server{marks()};
  SearchRowsModel m_ytRows{marks()};
  QTimer m_pendingSearch;
  QString m_pendingQuery;
  // Each server load and online search takes the next number; only the newest one's answer
  // (or failure) changes the screen. Emptying the field also passes every search sent.
  quint64 m_serverGeneration = 0;
  quint64 m_ytGeneration = 0;
  bool m_started = false;
};
