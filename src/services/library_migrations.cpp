#include "services/library_migrations.h"

#include "foundation/workers.h"
#include "models/song_paths.h"
#include "platform/paths.h"
#include "services/folder_sync.h"
#include "services/settings_service.h"
#include "services/song_files.h"
#include "services/songs_folder.h"

#include <QSet>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace SongFiles;

namespace {

// The moves that bring the audio files below `old` (recursively, links not followed) directly
// into `root`, each under a name free in `root` and not taken by an earlier move of the plan.
struct MovePlan {
  QList<SongFileMove> moves;
  bool walked = true;  // false when the walk of `old` ended at an error
};

MovePlan planMovesToRoot(const QString &old, const QString &root) {
  MovePlan plan;
  QStringList files;
  plan.walked = walkFiles(old, [&](const QString &path) {
    if (SongPaths::isAudioName(lastComponent(path))) files.append(path);
  });
  QSet<QString> taken;
  for (const QString &file : files) {
    const QString target = uniqueFileAvoiding(root, lastComponent(file), taken);
    taken.insert(SongPaths::comparisonForm(target));
    plan.moves.append({file, target});
  }
  return plan;
}

// The audio files lying directly in `support` whose name is free in `songs`.
QList<SongFileMove> planMovesFromSupport(const QString &support, const QString &songs) {
  QList<SongFileMove> moves;
  listEntries(support, [&](const QString &path, fs::file_type type) {
    if (type != fs::file_type::regular || !SongPaths::isAudioName(lastComponent(path))) return;
    const QString target = Paths::join(songs, lastComponent(path));
    if (!entryExists(target)) moves.append({path, target});
  });
  return moves;
}

// Carries out the moves; answers those that happened. A target that is taken by now is
// left alone (the file stays where it is).
QList<SongFileMove> performMoves(const QList<SongFileMove> &moves) {
  QList<SongFileMove> done;
  for (const SongFileMove &move : moves) {
    if (entryExists(move.to)) continue;
    if (moveFile(move.from, move.to)) done.append(move);
  }
  return done;
}

}  // namespace

QCoro::Task<> LibraryMigrations::moveJournaled(QList<Move> moves) {
  if (moves.isEmpty()) co_return;
  // The plan is on disk before the first file moves: a run that stops half-way (a crash, a
  // power cut) leaves files whose stored paths the next start still knows how to follow.
  co_await m_settings.setPendingMoves(moves);
  co_await m_settings.persist();
  auto moveJob = Workers::run([moves] { return performMoves(moves); });
  const QList<Move> done = co_await moveJob;
  co_await m_settings.rewriteMovedPaths(done);  // one pass over every profile
  co_await m_settings.setPendingMoves({});
}

QCoro::Task<> LibraryMigrations::finishPendingMoves() {
  const QList<Move> pending = co_await m_settings.getPendingMoves();
  if (pending.isEmpty()) co_return;
  auto checkJob = Workers::run([pending] {
    QList<Move> done;
    for (const Move &move : pending)
      if (!entryExists(move.from) && entryExists(move.to)) done.append(move);
    return done;
  });
  const QList<Move> done = co_await checkJob;
  co_await m_settings.rewriteMovedPaths(done);
  co_await m_settings.setPendingMoves({});
}

QCoro::Task<> LibraryMigrations::migrateLibrary() {
  // The migration holds the sync queue's place: no folder sync runs until it has finished.
  SyncQueuePlace place;
  if (place.previous) co_await *place.previous;
  try {
    co_await finishPendingMoves();
    if (co_await m_settings.isLibraryMigratedV2()) co_return;
    const LocatedSongsFolder located = co_await m_folder.locate();
    const QStringList roots{located.path};
    QStringList unavailable;
    if (located.problem) unavailable.append(located.problem->folder);
    if (!roots.isEmpty()) {
      const QString root = roots.first();
      static const QStringList oldNames{QStringLiteral("songs"), QStringLiteral("şarkılar")};
      for (const QString &name : oldNames) {
        const QString old = Paths::join(Paths::executableDir(), name);
        auto oldCheck = Workers::run([old] { return isDirectory(old); });
        if (!co_await oldCheck) continue;
        if (SongPaths::comparisonForm(old) == SongPaths::comparisonForm(root)) continue;
        auto planJob = Workers::run([old, root] { return planMovesToRoot(old, root); });
        const MovePlan plan = co_await planJob;
        // Every moved file's entries follow it by its own path (also files from subfolders
        // and files that received a numbered name), so their likes and playlist entries stay;
        // a file that could not be moved keeps its entry where it is.
        co_await moveJournaled(plan.moves);
        auto tidy = Workers::run([old, walked = plan.walked] {
          if (walked && isDirectory(old) && folderIsEmpty(old)) {
            std::error_code ec;
            fs::remove(toFs(old), ec);
          }
        });
        co_await tidy;
      }
      auto listJob = Workers::run([roots] {
        QSet<QString> seen;
        QList<RootListing> listings;
        for (const QString &root : roots) listings.append(listAudioFiles(root, &seen, false));
        return listings;
      });
      unavailable += unavailableRoots(roots, co_await listJob);
    }
    co_await m_settings.cleanupLibrary({}, unavailable);
    co_await m_settings.setLibraryMigratedV2();
  } catch (...) {
    // Silent: the flag stays unset and the next start runs the migration again.
  }
}

QCoro::Task<> LibraryMigrations::migrateFromSupport(QString support, QString songs) {
  try {
    using SongPaths::comparisonForm;
    using SongPaths::folderForm;
    if (comparisonForm(folderForm(support)) == comparisonForm(folderForm(songs))) co_return;
    auto planJob = Workers::run([support, songs] { return planMovesFromSupport(support, songs); });
    co_await moveJournaled(co_await planJob);
    auto purge = Workers::run([support] { purgeCacheJunk(support); });
    co_await purge;
  } catch (...) {
  }
}

QCoro::Task<> LibraryMigrations::migrateLegacySongsDir(QString support, QString songs) {
  try {
    const QString legacy = Paths::join(support, QStringLiteral("şarkılar"));
    auto rename = Workers::run([legacy, songs] {
      if (!isDirectory(legacy)) return false;
      std::error_code ec;
      fs::rename(toFs(legacy), toFs(songs), ec);
      return !ec;
    });
    const bool renamed = co_await rename;
    if (renamed) co_await m_settings.migrateStoredPaths(legacy, songs);
  } catch (...) {
  }
}
