#pragma once

#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <optional>

// The cover of a local song: the first picture embedded in its audio file (ID3v2 in mp3,
// wav and aiff; picture blocks in flac, ogg and opus; cover atoms in m4a/m4b; WM/Picture in
// wma). One process-wide reader and cache.
//
// Each source is read at most once at a time, however many views ask; tag parsing and image
// decoding run off the user-interface thread. A source without a picture (a missing or
// unreadable file, a file without pictures, a picture whose bytes cannot be decoded, a network
// address) is remembered for the whole run and never read again. Pictures are kept decoded, scaled down to the largest size a view
// shows them at, in a least-recently-used cache bounded in memory; a picture pushed out of it
// is read again when it is asked for again. The cache holds each picture's bytes beside it, so
// loadBytes of a cached source answers at once. Network addresses are never read or fetched.
class CoverArt {
 public:
  static constexpr int kLargestShownSide = 640;               // pixels: the player screen's cover, high-DPI
  static constexpr qint64 kMemoryCapBytes = 96LL * 1024 * 1024;  // decoded pictures kept at most

  // The process-wide instance.
  static CoverArt &instance();

  CoverArt(int largestShownSide = kLargestShownSide, qint64 memoryCapBytes = kMemoryCapBytes);
  CoverArt(const CoverArt &) = delete;
  CoverArt &operator=(const CoverArt &) = delete;

  // The picture's bytes, or nothing. Completes on the calling (user-interface) thread.
  QCoro::Task<std::optional<QByteArray>> loadBytes(const QString &source);
  // The picture decoded and scaled for showing, or nothing (from the cache when it is there).
  QCoro::Task<std::optional<QImage>> loadImage(const QString &source);
  // The cached picture of the source, or nothing; never reads.
  std::optional<QImage> cachedProvider(const QString &source);

  // Reads the first embedded picture of the file at `path` (blocking; used off the
  // user-interface thread). Nothing for a missing file, a network address, a file without
  // pictures and any failure while reading.
  static std::optional<QByteArray> readEmbeddedPicture(const QString &path);
  // True when `source` is an http:// or https:// address.
  static bool isAddress(const QString &source);

  // Figures for tests and benchmarks.
  int readCount() const { return m_reads.load(); }  // files opened so far
  qint64 cachedBytes() const { return qint64(m_images.totalCost()) * 1024; }
  int cachedCount() const { return int(m_images.count()); }
  bool knownWithoutPicture(const QString &source) const { return m_noPicture.contains(source); }

 private:
  struct ReadResult {
    std::optional<QByteArray> bytes;
    QImage image;  // decoded and scaled; null when the bytes are not a picture
  };

  QFuture<ReadResult> readFor(const QString &source);
  QCoro::Task<ReadResult> awaitRead(const QString &source);
  void store(const QString &source, const ReadResult &result);

  // A cached cover: the picture as shown and the bytes it came from.
  struct Entry {
    QImage image;
    QByteArray bytes;
  };

  int m_largestSide;
  QCache<QString, Entry> m_images;            // cost in KiB: decoded picture plus its bytes
  QSet<QString> m_noPicture;                  // sources known to have no picture
  QHash<QString, QFuture<ReadResult>> m_inFlight;
  std::atomic<int> m_reads{0};
};
