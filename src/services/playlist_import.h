#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

class DownloadService;
class LocaleController;
class SettingsService;

// A playlist file (".m3u", ".m3u8") made into a playlist of the active profile, named after
// the file. Its entries that name songs of the library (by their real paths) are taken as
// they are; other audio files are copied into the songs folder as the import button does;
// http and https addresses are kept as streamed songs. The file is read on a worker and
// refused when it is too large or not text.
class PlaylistImport {
 public:
  struct Result {
    QString name;      // the playlist's name: the file's name without its extension
    int added = 0;     // songs in the new playlist
    int notFound = 0;  // entries that name nothing that could be added
    enum class Failure { None, TooLarge, NotAPlaylist, Store } failure = Failure::None;
  };

  explicit PlaylistImport(DownloadService &downloads);

  QCoro::Task<Result> importFile(QString path);
  // Lets the user pick a playlist file and imports it; none when the dialog was cancelled.
  QCoro::Task<std::optional<Result>> importFromPicker(QString title);

  // The message telling the user what an import did.
  static QString message(const Result &result, const LocaleController &locale);

 private:
  DownloadService &m_downloads;
  SettingsService &m_settings;
};
