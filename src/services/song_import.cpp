/*
 * Copies chosen files into the songs folder under generated names and stores a library record for
 * each; deletion removes a song's files first and its records afterwards. The picker route only
 * builds the dialog request and hands the result to importFiles, which takes the files one at a
 * time. Copying and deleting run as worker jobs that the coroutines await between their settings
 * calls.
 */
#include "services/song_import.h"

#include "foundation/errors.h"
#include "foundation/workers.h"
#include "models/song_paths.h"
#include "platform/file_picker.h"
#include "services/settings_service.h"
#include "services/song_files.h"
#include "services/songs_folder.h"

#include <QDateTime>

#include <qcoro/qcorofuture.h>

using namespace SongFiles;

// ---- import -------------------------------------------------------------------------------

QCoro::Task<QList<LocalSong>> SongImport::importFromPicker() {
  if (!m_picker) throw VirelError(QStringLiteral("no file picker"));
  static const QStringList offered = SongPaths::offeredExtensions();
  FilePicker::Request request;
  request.title = QStringLiteral("Select File");
  // The join puts its separator only between extensions, so the literal supplies the first "*.":
  // mp3 and flac give "Files (*.mp3,*.flac)".
  request.filterLabel = QStringLiteral("Files (*.") + offered.join(QStringLiteral(",*.")) + u')';
  for (const QString &extension : offered) request.filterPatterns.append(QStringLiteral("*.") + extension);
  request.multiple = true;

  const QList<QUrl> chosen = co_await m_picker->openFiles(request);
  if (chosen.isEmpty()) co_return QList<LocalSong>();
  co_return co_await importFiles(chosen);
}

QCoro::Task<QList<LocalSong>> SongImport::importFiles(QList<QUrl> chosen) {
  QList<LocalSong> added;
  if (chosen.isEmpty()) co_return added;

  const QString folder = co_await m_folder.path();
  for (const QUrl &location : chosen) {
    if (!location.isLocalFile()) continue;
    const QString source = location.toLocalFile();
    const QString name = lastComponent(source);
    // The count keeps ids apart when two songs are added in the same millisecond:
    // local_1700000000000_0, then local_1700000000000_1.
    const QString id = QStringLiteral("local_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(added.size());
    const QString target = folder + u'/' + safeFileName(id) + u'.' + safeFileName(extensionOf(name));
    auto copy = Workers::run([source, target] { return copyReplacing(source, target); });
    if (!co_await copy) continue;
    // Reached only after a complete copy, so no record is stored for a file that failed to arrive.
    const LocalSong song(id, fileNameWithoutExtension(name), kDeviceArtist, QString(), target);
    co_await m_settings.addLocalSong(song);
    added.append(song);
  }
  co_return added;
}

// ---- deletion -----------------------------------------------------------------------------

QCoro::Task<> SongImport::deleteLocalSong(QString id) {
  // The song's files are looked for and removed off the UI thread, where the library read for
  // it is let go of too.
  QList<LocalSong> library = co_await m_settings.getLocalSongs();
  auto removal = Workers::run([songs = std::move(library), id] {
    QStringList files;
    for (const LocalSong &song : songs)
      if (song.id() == id) files.append(song.path());
    removeFiles(files);
  });
  co_await removal;
  // The records go last because the paths to delete are read from them.
  co_await m_settings.removeLocalSong(id);
  co_await m_settings.removeSongIdFromCollections(id);
}
