#pragma once

#include "models/file_print.h"
#include "models/song_details.h"

#include <QMetaType>
#include <QString>

#include <boost/json.hpp>

class TextPool;

// An audio file in the local library. Immutable value.
//
// It may carry the details read from the file's tags (stored with its entry under "tags").
// Only a song made with showingDetails() shows them: its title, artist and album are then the
// tags' (each falling back to the entry's own when the tag is empty) and its length is known.
// The stored form always keeps the entry's own title, artist and album.
class LocalSong {
  Q_GADGET
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString artist READ artist CONSTANT)
  Q_PROPERTY(QString album READ album CONSTANT)
  Q_PROPERTY(QString path READ path CONSTANT)
  Q_PROPERTY(qint64 duration READ durationMs CONSTANT)
  Q_PROPERTY(int track READ track CONSTANT)

 public:
  LocalSong() = default;
  LocalSong(QString id, QString title, QString artist, QString album, QString path);

  const QString &id() const { return m_id; }
  const QString &title() const { return shown(&SongDetails::title, m_title); }
  const QString &artist() const { return shown(&SongDetails::artist, m_artist); }
  const QString &album() const { return shown(&SongDetails::album, m_album); }
  const QString &path() const { return m_path; }

  // The entry's own title (the file name for a song the folder sync found).
  const QString &recordTitle() const { return m_title; }
  const std::optional<SongDetails> &details() const { return m_details; }
  bool showsDetails() const { return m_showDetails && m_details.has_value(); }
  // The tags' length in milliseconds when shown, else 0 (unknown).
  qint64 durationMs() const { return showsDetails() ? m_details->lengthMs : 0; }
  // The tags' track number when shown, else 0 (unknown).
  int track() const { return showsDetails() ? m_details->track : 0; }
  // The shown details, or none when they are hidden or missing.
  const SongDetails *shownDetails() const { return showsDetails() ? &*m_details : nullptr; }

  // The fingerprint of the file's audio the folder sync recorded (none until it did).
  const std::optional<FilePrint> &print() const { return m_print; }

  LocalSong withDetails(std::optional<SongDetails> details) const;
  LocalSong withPrint(std::optional<FilePrint> print) const;
  LocalSong showingDetails(bool show = true) const;

  // Throws DecodeError on a wrongly typed member; a "tags" member that is no object is ignored.
  // With a `pool`, the texts songs share (artist, album and their tags') are taken from it.
  static LocalSong fromJson(const boost::json::object &object, TextPool *pool = nullptr);
  // "id", "title", "artist", "album", "path", "tags" when the song has details and "print"
  // when it has a fingerprint.
  boost::json::object toJson() const;

  friend bool operator==(const LocalSong &, const LocalSong &) = default;

 private:
  QString m_id;
  QString m_title;
  QString m_artist;
  QString m_album;
  QString m_path;
  std::optional<SongDetails> m_details;
  std::optional<FilePrint> m_print;
  bool m_showDetails = false;

  const QString &shown(QString SongDetails::*field, const QString &own) const {
    return showsDetails() && !((*m_details).*field).isEmpty() ? (*m_details).*field : own;
  }
};

Q_DECLARE_METATYPE(LocalSong)
