#pragma once

#include "app/app_services.h"
#include "widgets/song_rows_model.h"
#include "services/locale_controller.h"
#include "services/settings_service.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

// The work behind the playlist sheets and the create dialog: what they read when they open
// and what they write when the user chooses. Lives inside the sheet of the calling view, so a
// view that left the screen takes it along and nothing more is shown.
//
// The add-songs sheet's selection is an insertion-ordered set: ticking appends, unticking
// removes, ticking again appends at the end; the songs are added in that order.
class PlaylistPicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The root's services: the settings (the playlists) and the language of its messages.
  Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY settingsChanged)
  // Set by the add-songs sheet while it is open.
  Q_PROPERTY(bool sheetOpen READ sheetOpen WRITE setSheetOpen NOTIFY sheetOpenChanged)
  Q_PROPERTY(QVariantList playlists READ playlistsForView NOTIFY playlistsChanged)
  Q_PROPERTY(SongRowsModel *librarySongs READ librarySongs CONSTANT)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

 public:
  explicit PlaylistPicker(QObject *parent = nullptr);

  AppServices *services() const { return m_services; }
  void setServices(AppServices *services);
  SettingsService *settings() const { return m_settings; }
  void setSettings(SettingsService *settings);
  LocaleController *locale() const { return m_locale; }
  void setLocale(LocaleController *locale);
  bool sheetOpen() const { return m_sheetOpen; }
  void setSheetOpen(bool open);
  QVariantList playlistsForView() const;
  const QList<Playlist> &playlists() const { return m_playlists; }
  SongRowsModel *librarySongs() { return &m_library; }
  int selectedCount() const { return int(m_selection.size()); }
  const QStringList &selection() const { return m_selection; }

  // Add-to-playlist sheet: reads the playlists, then emits playlistsReady (the sheet opens).
  Q_INVOKABLE void openPlaylists();
  // A playlist row was chosen: adds the song, tells added_to_playlist, then finished.
  Q_INVOKABLE void addToPlaylist(const QString &playlistId, const QString &playlistName, const QString &songId);
  // The create dialog answered `name`: creates the playlist (and adds `songId` to it when not
  // empty, telling added_to_playlist), then emits created and finished.
  Q_INVOKABLE void createPlaylist(const QString &name, const QString &songId = QString());

  // Add-songs sheet: reads the library with an empty selection, then emits librarySongsReady.
  Q_INVOKABLE void openLibrary();
  Q_INVOKABLE void toggle(const QString &songId);
  Q_INVOKABLE void setTicked(const QString &songId, bool ticked);
  Q_INVOKABLE bool isTicked(const QString &songId) const { return m_selection.contains(songId); }
  // Adds the ticked songs in ticking order; then, if the sheet is still open, emits
  // songsAdded with the message (the sheet closes on it) and finished.
  Q_INVOKABLE void addSelected(const QString &playlistId);
  // Adds `songIds` (an album's songs) to the playlist, in their order.
  Q_INVOKABLE void addSongsTo(const QString &playlistId, const QStringList &songIds);

  QCoro::Task<> readPlaylists();
  QCoro::Task<> addSong(QString playlistId, QString playlistName, QString songId);
  QCoro::Task<> create(QString name, QString songId);
  QCoro::Task<> readLibrary();
  QCoro::Task<> addSongs(QString playlistId);
  // `whileOpen`: only told while the add-songs sheet is open (it may close meanwhile).
  QCoro::Task<> addSongs(QString playlistId, QStringList ids, bool whileOpen);

 signals:
  void settingsChanged();
  void sheetOpenChanged();
  void playlistsChanged();
  void selectionChanged();
  void playlistsReady();
  void librarySongsReady();
  void created(const QString &playlistId, const QString &name);
  void songsAdded();
  // The snack message for the calling view.
  void message(const QString &text);
  // The operation the sheet or dialog started is done (also when it added nothing).
  void finished();

 private:
  QString text(const QString &key, const QVariantMap &values) const;

  QPointer<AppServices> m_services;
  SettingsService *m_settings = nullptr;
  QPointer<LocaleController> m_locale;
  bool m_sheetOpen = false;
  QList<Playlist> m_playlists;
  SongRowsModel m_library;
  QStringList m_selection;
};
