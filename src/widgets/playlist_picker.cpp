/*
 * Runs the playlist actions of a picker as coroutines over the settings service and reports their
 * results through signals. Each public action starts a private coroutine through Guarded::run and
 * returns without handing back a result. The coroutines can outlive the picker, so they test a
 * QPointer to it after waiting and before touching members or emitting. The ticked songs live in
 * m_selection and are mirrored as marks in m_library, and the two must change together.
 */
#include "widgets/playlist_picker.h"

#include "foundation/guarded.h"

PlaylistPicker::PlaylistPicker(QObject *parent) : QObject(parent) {}

void PlaylistPicker::setServices(AppServices *services) {
  if (m_services == services) return;
  m_services = services;
  // Null services clear both the settings and the locale. The actions that read or write playlists
  // need settings to be set first.
  setSettings(services ? services->settings() : nullptr);
  setLocale(services ? services->locale() : nullptr);
  emit settingsChanged();
}

void PlaylistPicker::setSettings(SettingsService *settings) {
  if (m_settings == settings) return;
  m_settings = settings;
  emit settingsChanged();
}

void PlaylistPicker::setLocale(LocaleController *locale) {
  if (m_locale == locale) return;
  m_locale = locale;
  emit settingsChanged();
}

void PlaylistPicker::setSheetOpen(bool open) {
  if (m_sheetOpen == open) return;
  m_sheetOpen = open;
  emit sheetOpenChanged();
}

QString PlaylistPicker::text(const QString &key, const QVariantMap &values) const {
  if (m_locale) return m_locale->t(key, values);
  // Without a locale the static lookup still supplies a text.
  return LocaleController::textIn(true, key, values);
}

QVariantList PlaylistPicker::playlistsForView() const {
  QVariantList list;
  list.reserve(m_playlists.size());
  for (const Playlist &playlist : m_playlists) list.append(QVariant::fromValue(playlist));
  return list;
}

void PlaylistPicker::openPlaylists() { Guarded::run(readPlaylists(), QStringLiteral("PlaylistPicker::openPlaylists")); }

QCoro::Task<> PlaylistPicker::readPlaylists() {
  QPointer<PlaylistPicker> self(this);
  QList<Playlist> playlists = co_await m_settings->getPlaylists();
  if (!self) co_return;
  m_playlists = std::move(playlists);
  // The new list is stored before either signal, so handlers of both already read it.
  emit playlistsChanged();
  emit playlistsReady();
}

void PlaylistPicker::addToPlaylist(const QString &playlistId, const QString &playlistName, const QString &songId) {
  Guarded::run(addSong(playlistId, playlistName, songId), QStringLiteral("PlaylistPicker::addToPlaylist"));
}

// The parameters are taken by value because the coroutine resumes after its caller has returned,
// when references could dangle.
QCoro::Task<> PlaylistPicker::addSong(QString playlistId, QString playlistName, QString songId) {
  QPointer<PlaylistPicker> self(this);
  co_await m_settings->addSongToPlaylist(playlistId, songId);
  if (!self) co_return;
  // Shown also when the playlist held the song already: adding is silent about duplicates.
  emit message(text(QStringLiteral("added_to_playlist"), {{QStringLiteral("name"), playlistName}}));
  emit finished();
}

void PlaylistPicker::createPlaylist(const QString &name, const QString &songId) {
  Guarded::run(create(name, songId), QStringLiteral("PlaylistPicker::createPlaylist"));
}

QCoro::Task<> PlaylistPicker::create(QString name, QString songId) {
  QPointer<PlaylistPicker> self(this);
  // Kept in a local because the second wait may start after the picker is gone, when m_settings
  // can no longer be read. The song is then still added, just without signals.
  SettingsService *settings = m_settings;
  const Playlist playlist = co_await settings->createPlaylist(name);
  if (!songId.isEmpty()) {
    co_await settings->addSongToPlaylist(playlist.id(), songId);
    if (self) emit message(text(QStringLiteral("added_to_playlist"), {{QStringLiteral("name"), playlist.name()}}));
  }
  if (!self) co_return;
  emit created(playlist.id(), playlist.name());
  emit finished();
}

void PlaylistPicker::openLibrary() { Guarded::run(readLibrary(), QStringLiteral("PlaylistPicker::openLibrary")); }

QCoro::Task<> PlaylistPicker::readLibrary() {
  QPointer<PlaylistPicker> self(this);
  const QList<LocalSong> songs = co_await m_settings->getLocalSongs();
  if (!self) co_return;
  // Each opening starts with nothing ticked, in both the selection and the marks, before the view
  // is told.
  m_selection.clear();
  m_library.setLocalSongs(songs);
  m_library.setMarked({});
  emit selectionChanged();
  emit librarySongsReady();
}

void PlaylistPicker::toggle(const QString &songId) { setTicked(songId, !m_selection.contains(songId)); }

void PlaylistPicker::setTicked(const QString &songId, bool ticked) {
  // Ignoring a repeated state keeps each id in the selection at most once, so removeOne is enough
  // to untick it. Ids stay in the order they were ticked.
  if (ticked == m_selection.contains(songId)) return;
  if (ticked)
    m_selection.append(songId);
  else
    m_selection.removeOne(songId);
  m_library.setMarkedFor(songId, ticked);
  emit selectionChanged();
}

void PlaylistPicker::addSelected(const QString &playlistId) {
  Guarded::run(addSongs(playlistId), QStringLiteral("PlaylistPicker::addSelected"));
}

void PlaylistPicker::addSongsTo(const QString &playlistId, const QStringList &songIds) {
  Guarded::run(addSongs(playlistId, songIds, false), QStringLiteral("PlaylistPicker::addSongsTo"));
}

// The selection is copied at this call, so ticks changed while songs are being added do not affect
// the batch.
QCoro::Task<> PlaylistPicker::addSongs(QString playlistId) { co_await addSongs(playlistId, m_selection, true); }

QCoro::Task<> PlaylistPicker::addSongs(QString playlistId, QStringList ids, bool whileOpen) {
  QPointer<PlaylistPicker> self(this);
  SettingsService *settings = m_settings;
  // Songs are added one after another in the given order, and the loop touches no members, so it
  // carries on if the picker is destroyed.
  for (const QString &id : ids) co_await settings->addSongToPlaylist(playlistId, id);
  // For a batch from the sheet, closing it silences the signals but does not undo the additions.
  // addSongsTo passes false and reports whether or not the sheet is open.
  if (!self || (whileOpen && !m_sheetOpen)) co_return;
  emit songsAdded();
  emit message(text(QStringLiteral("songs_added_to_playlist"), {{QStringLiteral("count"), ids.size()}}));
  emit finished();
}
