#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PreferenceStore;

// Tells when the active profile's songs, liked songs or playlists change, whoever changed them
// (a screen, a folder sync, the player, a download, an import): every screen that shows them
// follows at once, shown or not. Several writes in one turn of the event loop are told once,
// after them.
class LibraryWatch : public QObject {
  Q_OBJECT

 public:
  explicit LibraryWatch(QObject *parent = nullptr);

  // Watches `store` from now on (null: nothing).
  void watch(PreferenceStore *store);
  // Whether a change has been seen and not told yet (it is told at the next turn of the loop).
  bool isPending() const { return m_scheduled; }

 signals:
  // The songs of the library, their shown details (the song-details setting) or the songs
  // folder changed.
  void songsChanged();
  // The liked songs changed (or the stored details of streamed songs that they show).
  void likesChanged();
  // The playlists changed (or the stored details of streamed songs that they show).
  void playlistsChanged();

 private:
  void onChanged(const QString &key);
  void tell();

  QPointer<PreferenceStore> m_store;
  QMetaObject::Connection m_connection;
  bool m_songs = false;
  bool m_likes = false;
  bool m_playlists = false;
  bool m_scheduled = false;
};
