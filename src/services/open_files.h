#pragma once

#include "models/local_song.h"
#include "services/playlist_import.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

class DownloadService;
class LocaleController;

// Files handed to the program from outside — named on the command line, sent by a later start,
// dropped on the window — brought into the songs folder the way the import button does.
class OpenFiles {
 public:
  // What a list of paths holds, in the order given (a folder's audio files in name order).
  struct Sorted {
    QStringList audio;        // audio files to import
    QStringList playlists;    // playlist files (".m3u", ".m3u8") to make playlists of
    QStringList missing;      // paths where nothing is
    QStringList notAudio;     // files that are not audio
    QStringList emptyFolders; // folders without a single audio file
  };

  // What an open did.
  struct Result {
    QList<LocalSong> added;
    QList<PlaylistImport::Result> playlists;  // one per playlist file, in order
    Sorted sorted;
    bool failed = false;  // the import itself failed (the songs folder, the store)
  };

  explicit OpenFiles(DownloadService &downloads) : m_downloads(downloads), m_playlists(downloads) {}

  // Sorts `paths`: files by name (the library's audio extensions), folders walked for their
  // audio files at any depth without following links. Blocking: call off the UI thread.
  static Sorted sort(const QStringList &paths);
  // The local paths of `urls`; anything that is not a local file is left out.
  static QStringList localPaths(const QList<QUrl> &urls);

  // Sorts `paths` on a worker and imports the audio files among them, in order, then makes a
  // playlist of each playlist file.
  QCoro::Task<Result> open(QStringList paths);

  // The one message telling the user what an open did: songs added, then what was skipped.
  // Empty when there is nothing to tell.
  static QString message(const Result &result, const LocaleController &locale);
  // The message for a drop that holds nothing that can be added.
  static QString refusedDropMessage(const LocaleController &locale);
  // The hint shown while something is dragged over the window.
  static QString dropHint(const LocaleController &locale);

 private:
  DownloadService &m_downloads;
  PlaylistImport m_playlists;
};
