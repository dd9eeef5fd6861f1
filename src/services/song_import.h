#pragma once

#include "models/local_song.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

class FilePicker;
class SettingsService;
class SongsFolder;

// Bringing the user's files into the songs folder (import) and taking a song's file out of it
// (deletion), with their library records.
class SongImport {
 public:
  SongImport(SettingsService &settings, SongsFolder &folder, FilePicker *picker)
      : m_settings(settings), m_folder(folder), m_picker(picker) {}

  // Lets the user pick audio files and copies them into the songs folder; the songs added
  // (empty when the dialog was cancelled).
  QCoro::Task<QList<LocalSong>> importFromPicker();
  // Copies the chosen files into the songs folder (locations that are not local files and
  // failed copies are left out); the songs added, in order.
  QCoro::Task<QList<LocalSong>> importFiles(QList<QUrl> chosen);
  // Deletes the song's file (ignoring failures) and every stored reference to its id.
  QCoro::Task<> deleteLocalSong(QString id);

 private:
  SettingsService &m_settings;
  SongsFolder &m_folder;
  FilePicker *m_picker;
};
