#pragma once

#include "models/song.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

class SettingsService;
class SongsFolder;

// Downloads of songs from the companion server into the songs folder, with their records.
class SongDownload {
 public:
  SongDownload(SettingsService &settings, SongsFolder &folder) : m_settings(settings), m_folder(folder) {}

  // Downloads the song into the songs folder and records it; answers the file's path. The
  // file is the one this song id downloaded before, else a free name made of its id (never
  // another song's or the user's file, never through a link). The body is streamed to disk
  // and capped at the stored download limit; the whole request is limited to `timeout`.
  // Throws HttpError, TimeoutError, ConnectionError, FileError or DecodeError (see
  // DownloadService::download). A failed download leaves no file behind.
  QCoro::Task<QString> download(Song song, std::chrono::milliseconds timeout);
  // Stores a library entry for a downloaded file unless one has its path already.
  QCoro::Task<> addServerSongToLibrary(Song song, QString file);

  // The file name a download of `song` gets in the songs folder before any "(n)" is added.
  static QString fileName(const Song &song);

 private:
  SettingsService &m_settings;
  SongsFolder &m_folder;
};
