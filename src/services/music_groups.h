#pragma once

#include "models/local_song.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <qcoro/qcorotask.h>

class Library;
class LocaleController;

// The albums, artists and genres of a library's songs, as their tags name them. Every group
// holds positions into the songs it was made from, never copies of them.
//
// An album is its album artist (else its artist) and its title. Songs without an album artist
// that share a title in one folder but name several artists are one album of various artists.
// A song without an album tag belongs to its artist's unknown album; one without an artist to
// the unknown artist. A song naming several artists (genres) is listed under each of them.
// Names compare as the song orders compare them (case and accents, Turkish letters), so "ABBA"
// and "Abba" are one artist. Songs whose details are hidden count as untagged.
namespace MusicGroups {

struct Album {
  QString title;   // empty: the unknown album
  QString artist;  // the album artist, else the artist, as shown; empty: unknown (or various)
  bool variousArtists = false;
  int year = 0;    // 0: unknown
  qint64 lengthMs = 0;
  int discCount = 1;  // the discs its songs name (at least one)
  // Positions of its songs, disc then track order (songs without a number after those with one).
  QList<int> songs;
  // The artists (indexes into Groups::artists) its album artist names.
  QList<int> artists;
};

// An artist or a genre.
struct Group {
  QString name;  // empty: the unknown artist
  QList<int> albums;  // indexes into Groups::albums, in album order
  QList<int> songs;   // positions of its songs, album by album
};

struct Groups {
  // Album artist, year, title; unknown names after known ones, various artists before unknown.
  QList<Album> albums;
  // Name order; the unknown artist last.
  QList<Group> artists;
  // Name order; songs without a genre are in none.
  QList<Group> genres;
  // For each song position: its album, and the first artist it names (-1: none).
  QList<int> albumOfSong;
  QList<int> artistOfSong;
};

// The groups of `songs` for the language (`english`, else Turkish). Long lists take a while:
// call it on a worker.
Groups build(const QList<LocalSong> &songs, bool english);

// The disc a song of an album is shown under (1 when its tag names none).
int discOf(const LocalSong &song);

}  // namespace MusicGroups

// The groups of the library's songs, made anew off the UI thread whenever its songs or the
// language change, and announced (changed) once made. Until the first are made it holds none.
class LibraryGroups : public QObject {
  Q_OBJECT

 public:
  LibraryGroups(Library &library, LocaleController *locale, QObject *parent = nullptr);

  // The songs the groups were made from (the library's, as they were) and the groups.
  const QList<LocalSong> &songs() const { return m_songs; }
  const MusicGroups::Groups &groups() const { return *m_groups; }
  bool isReady() const { return m_ready; }
  // The groups as made last, held as long as the caller keeps them (a rebuild makes new ones).
  std::shared_ptr<const MusicGroups::Groups> snapshot() const { return m_groups; }

  // Where a song (by id) is: its album and first artist; -1 when it is not grouped.
  int albumOf(const QString &songId) const;
  int artistOf(const QString &songId) const;
  // A group by what a page was opened with (its shown names); -1 when there is none now.
  int findAlbum(const QString &title, const QString &artist, bool variousArtists) const;
  int findArtist(const QString &name) const;
  int findGenre(const QString &name) const;

  // Makes the groups now unless they are (being) made; what a screen that shows them calls.
  void follow();
  // Groups `songs` (the library's, as they are now) off the UI thread and announces them, unless
  // newer songs were handed over meanwhile.
  QCoro::Task<> group(QList<LocalSong> songs);

 signals:
  void changed();

 private:
  void rebuild();
  int positionOf(const QString &songId) const;
  QCoro::Task<> build(QList<LocalSong> songs, bool english, quint64 generation);
  bool english() const;

  Library &m_library;
  QPointer<LocaleController> m_locale;
  QList<LocalSong> m_songs;
  std::shared_ptr<const MusicGroups::Groups> m_groups;
  quint64 m_generation = 0;
  bool m_following = false;
  bool m_ready = false;
  mutable QHash<QString, int> m_positionOfId;  // made on first use after each rebuild
};
