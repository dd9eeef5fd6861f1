#pragma once

#include "models/song.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>

// The client of the companion server's read-only services: the health check, the song list
// and the online-music search. Holds no state between calls; any number may exist. Every call
// takes the server address as configured and sends exactly one GET with the only header
// "Accept: application/json". Operations complete on the UI thread; a song-list answer is
// decoded on a worker thread, so a long list never holds up the window.
class ServerApi {
 public:
  // A library of 100,000 songs with full tags is an answer of about 25 MB; both limits leave
  // room above that and stop a hostile answer long before it costs the program its memory.
  static constexpr qsizetype kMaxSongs = 200000;

  struct Limits {
    std::chrono::milliseconds health{5000};
    std::chrono::milliseconds songs{10000};
    std::chrono::milliseconds search{30000};
    // An answer body larger than this fails the call, as soon as that many bytes arrived (a
    // song list of this size holds far more songs than maxSongs).
    qint64 maxBodyBytes = 40ll << 20;
    // The health answer is a few bytes.
    qint64 maxHealthBytes = 64 << 10;
    // The most songs accepted from one answer; a longer list fails with a message saying so.
    qsizetype maxSongs = kMaxSongs;

    friend bool operator==(const Limits &, const Limits &) = default;
  };

  // Tests may shorten the limits; the program uses the defaults.
  ServerApi();
  explicit ServerApi(Limits limits);

  const Limits &limits() const { return m_limits; }

  // True when GET /api/health answers 200 with a JSON object whose "ok" is the value true.
  // Never fails: every problem (bad address, no connection, time-out, bad body) is false.
  QCoro::Task<bool> testConnection(const QString &serverAddress) const;

  // GET /api/songs. Fails with HttpError ("HTTP <code>") for any status but 200,
  // TimeoutError, ConnectionError, VirelError (bad address) or DecodeError (bad body).
  QCoro::Task<QList<Song>> fetchSongs(const QString &serverAddress) const;

  // GET /api/yt/search?q=<query>; `query` is sent exactly as given. Fails like fetchSongs.
  QCoro::Task<QList<Song>> ytSearch(const QString &serverAddress, const QString &query) const;

  // The base address: white space trimmed at both ends, then one trailing "/" removed.
  static QString clean(const QString &serverAddress);

  // The URL of a request: the base address of `serverAddress` followed directly by
  // `pathAndQuery` (already encoded). An address ending in "//" keeps one slash before the path.
  static QUrl endpoint(const QString &serverAddress, const QByteArray &pathAndQuery);

  // A query component: the UTF-8 bytes, every byte other than ASCII letters, digits and
  // "-._~" written as %XX (upper-case hex), a space as "+".
  static QByteArray encodeQuery(const QString &query);

  // The songs of a song-list answer body: strict UTF-8 JSON, an object whose "songs" member
  // is an array, null or absent; array elements that are not objects are skipped, a song
  // object that cannot be read fails the whole list, and so does a list of more than
  // `maxSongs` songs. Throws DecodeError.
  static QList<Song> readSongList(const QByteArray &body, const QString &baseAddress,
                                  qsizetype maxSongs = kMaxSongs);

 private:
  // Static so that the task does not depend on this object staying alive.
  static QCoro::Task<QList<Song>> getSongList(QString base, QByteArray pathAndQuery,
                                              std::chrono::milliseconds limit, Limits limits);

  Limits m_limits;
};
