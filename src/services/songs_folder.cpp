#include "services/songs_folder.h"

#include "foundation/errors.h"
#include "foundation/workers.h"
#include "models/song_paths.h"
#include "platform/paths.h"
#include "services/known_files.h"
#include "services/library_migrations.h"
#include "services/settings_service.h"
#include "services/song_files.h"

#include <algorithm>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace SongFiles;

namespace {

// Once per program run (process-wide).
struct FallbackFlags {
  bool supportMigrated = false;  // fallback folder: support-folder files moved in
  bool supportPurged = false;    // fallback folder: cache left-overs purged
};

FallbackFlags &fallbackFlags() {
  static FallbackFlags flags;
  return flags;
}

using Reason = SongsFolderStatus::Reason;

// Whether songs can be read from `folder`, or why not; a missing folder is made first when its
// parent is there (never a chain of parents: a folder on a drive that is not mounted, or a
// mistyped path, is not laid out anew).
std::optional<Reason> prepareSongsFolder(const QString &folder) {
  std::error_code ec;
  fs::path p = toFs(folder);
  // "…/Music/" names the folder "…/Music": its parent is the folder above.
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  const fs::file_status own = fs::symlink_status(p, ec);
  if (!fs::exists(own)) {
    const fs::path parent = p.parent_path();
    if (parent.empty() || parent == p || !fs::is_directory(fs::status(parent, ec))) return Reason::Missing;
    fs::create_directory(p, ec);
    if (!fs::is_directory(fs::status(p, ec))) return Reason::Missing;
  } else if (fs::is_symlink(own) && !fs::exists(fs::status(p, ec))) {
    return Reason::DanglingLink;
  }
  if (!fs::is_directory(fs::status(p, ec))) return Reason::NotAFolder;
  fs::directory_iterator listing(p, ec);
  if (ec) return Reason::Unreadable;
  return std::nullopt;
}

}  // namespace

void SongsFolder::resetProcessState() { fallbackFlags() = FallbackFlags{}; }

QCoro::Task<QString> SongsFolder::path() { co_return (co_await locate()).path; }

QCoro::Task<LocatedSongsFolder> SongsFolder::locate() {
  const std::optional<QString> stored = co_await m_settings.getMusicDirectory();
  if (stored && !stored->trimmed().isEmpty()) {
    const QString folder = stored->trimmed();
    auto preparing = Workers::run([folder] { return prepareSongsFolder(folder); });
    const std::optional<Reason> unusable = co_await preparing;
    // The chosen folder is answered even when it cannot be used: nothing goes anywhere else.
    LocatedSongsFolder located{folder, std::nullopt};
    if (unusable) located.problem = SongsFolderStatus::Problem{folder, *unusable, QString()};
    co_return located;
  }
  const QString music = Paths::userMusicDir();
  auto musicReady = Workers::run([music] { return prepareSongsFolder(music); });
  const std::optional<Reason> unusable = co_await musicReady;
  if (!unusable) co_return LocatedSongsFolder{music, std::nullopt};
  // New songs go to the fallback; the songs stored from the Music folder wait for it.
  const QString fallback = co_await fallbackDir();
  co_return LocatedSongsFolder{fallback, SongsFolderStatus::Problem{music, *unusable, fallback}};
}

QCoro::Task<QString> SongsFolder::fallbackDir() {
  auto supportJob = Workers::run([] { return Paths::dataDir(); });
  const QString support = co_await supportJob;
  const QString candidate = Paths::join(support, QStringLiteral("songs"));
  auto candidateCheck = Workers::run([candidate] { return entryExists(candidate); });
  if (!co_await candidateCheck) {
    co_await m_migrations.migrateLegacySongsDir(support, candidate);
  }
  auto candidateMade = Workers::run([candidate] { return makePath(candidate); });
  if (!co_await candidateMade) {
    throw FileError(QStringLiteral("cannot create the songs folder %1").arg(candidate));
  }
  FallbackFlags &state = fallbackFlags();
  if (!state.supportMigrated) {
    state.supportMigrated = true;  // set first: a second caller meanwhile does not start it again
    co_await m_migrations.migrateFromSupport(support, candidate);
    try {
      const QString legacy = Paths::join(support, QStringLiteral("şarkılar"));
      co_await m_settings.migrateStoredPaths(legacy, candidate);
    } catch (...) {
    }
  }
  if (!state.supportPurged) {
    state.supportPurged = true;
    auto purge = Workers::run([candidate] { purgeCacheJunk(candidate); });
    co_await purge;
  }
  co_return candidate;
}

QCoro::Task<QList<LocalSong>> SongsFolder::inSongsFolder(QList<LocalSong> songs) {
  const QString folder = co_await path();
  auto filtering = Workers::run([folder, songs = std::move(songs)] {
    const QString inside = SongPaths::comparisonForm(folder) + u'/';
    // The folder as the songs' paths mostly begin: a path that begins with it exactly is inside
    // without making its comparison form (which takes long over a large library).
    QString asGiven = folder;
    while (asGiven.endsWith(u'/')) asGiven.chop(1);
    asGiven += u'/';
    // A song stored from the folder a link leads to (or the other way round) is in it too.
    RealLocations locations;
    std::optional<QString> realInside;
    const auto isInside = [&](const QString &path) {
      if (asGiven.size() > 1 && path.startsWith(asGiven)) return true;
      if (SongPaths::comparisonForm(path).startsWith(inside)) return true;
      if (!realInside) {
        const QString real = RealLocations::ofFolder(folder);
        realInside = real.isEmpty() ? QString() : real + u'/';
      }
      return !realInside->isEmpty() && locations.of(path).startsWith(*realInside);
    };
    // Nothing left out (as mostly): the very list, shared, without a copy of each song.
    const auto outside = std::find_if_not(songs.cbegin(), songs.cend(),
                                          [&](const LocalSong &song) { return isInside(song.path()); });
    if (outside == songs.cend()) return songs;
    QList<LocalSong> kept(songs.cbegin(), outside);
    for (auto song = outside + 1; song != songs.cend(); ++song)
      if (isInside(song->path())) kept.append(*song);
    return kept;
  });
  co_return co_await filtering;
}
