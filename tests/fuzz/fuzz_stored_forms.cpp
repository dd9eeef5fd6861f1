// Every stored form read back from the preference store: the first input byte picks the form,
// the rest holds up to three texts split at NUL bytes (the form's value, then the local songs
// and the streamed-song metadata it is resolved against). The values are written into a real
// store file and read back through the services the program uses (SettingsService, library
// records, ProfileService); form 7 reads the single records (songs, local songs, playlists,
// profiles) straight from the models.
//
// Checks: reading (and the writes that follow a read) never breaks (sanitizers), and a record
// read back from its own stored form is the same record.
//
// The services' reads that go through a worker thread are waited for with a Core event loop
// (no window, no GUI).

#include "fuzz_support.h"

#include "foundation/errors.h"
#include "foundation/workers.h"
#include "models/json_form.h"
#include "models/local_song.h"
#include "models/playlist.h"
#include "models/profile.h"
#include "models/song.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace json = boost::json;

namespace {

QTemporaryDir *folder = nullptr;
PreferenceStore *store = nullptr;
int runsOnStore = 0;

// A fresh store file now and then, so the values set aside do not pile up over a long run.
PreferenceStore &freshStore() {
  if (store && ++runsOnStore < 2000) {
    for (const QString &key : store->keys()) store->remove(key);
    return *store;
  }
  delete store;
  QFile::remove(folder->filePath(QStringLiteral("fuzz.store")));
  store = new PreferenceStore(folder->filePath(QStringLiteral("fuzz.store")));
  runsOnStore = 0;
  return *store;
}

// Runs a service call to its end; a failure of the value's reading is an answer like any other.
template <typename T>
std::optional<T> run(QCoro::Task<T> task) {
  try {
    return waitForTask(std::move(task), kNoTimeLimit);
  } catch (const VirelError &) {
    return std::nullopt;
  }
}
void runVoid(QCoro::Task<> task) {
  try {
    waitForTask(std::move(task), kNoTimeLimit);
  } catch (const VirelError &) {
  }
}

template <typename Record>
void checkRoundTrip(const Record &record, const char *what) {
  Fuzz::check(Record::fromJson(record.toJson()) == record, what);
}

// Form 7: one record of each kind from the same object.
void readRecords(const QString &text) {
  const std::optional<json::object> object = JsonForm::tryDecodeObject(text);
  if (!object) return;
  try {
    const Song song = Song::fromMeta(*object);
    Fuzz::check(Song::fromMeta(song.toMeta()) == song, "a streamed song does not survive its own form");
  } catch (const DecodeError &) {
  }
  try {
    Song::fromJson(*object, QStringLiteral("http://127.0.0.1:3000"));
  } catch (const DecodeError &) {
  }
  try {
    checkRoundTrip(LocalSong::fromJson(*object), "a local song does not survive its own form");
  } catch (const DecodeError &) {
  }
  try {
    checkRoundTrip(Playlist::fromJson(*object), "a playlist does not survive its own form");
  } catch (const DecodeError &) {
  }
  try {
    checkRoundTrip(Profile::fromJson(*object), "a profile does not survive its own form");
  } catch (const DecodeError &) {
  }
}

// At exit, before the statics made during the runs (the database drivers' among them) go:
// the store's own thread ends after its last write, and the worker pool's tasks end.
void endBeforeExit() {
  delete store;
  store = nullptr;
  Workers::pool().waitForDone();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // Never destroyed: at exit the worker threads may still be ending, and an application object
  // torn down under them crashed the process after its last run.
  new QCoreApplication(*argc, *argv);
  folder = new QTemporaryDir;
  qputenv("VIREL_DATA_DIR", folder->filePath(QStringLiteral("data")).toUtf8());
  qputenv("VIREL_MUSIC_DIR", folder->filePath(QStringLiteral("music")).toUtf8());
  QDir().mkpath(folder->filePath(QStringLiteral("data")));
  QDir().mkpath(folder->filePath(QStringLiteral("music")));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t form = Fuzz::byteAt(data, size, 0) % 8;
  const QList<QByteArray> parts = Fuzz::rest(data, size, 1).split('\0');
  const QString value = QString::fromUtf8(parts.value(0));
  const QString localSongs = QString::fromUtf8(parts.value(1));
  const QString streamedMeta = QString::fromUtf8(parts.value(2));

  if (form == 7) {
    readRecords(value);
    return 0;
  }

  PreferenceStore &prefs = freshStore();
  // Registered once the store and the pool exist, so that it runs before their statics end.
  static const bool endRegistered = [] {
    Workers::pool();
    return std::atexit(endBeforeExit) == 0;
  }();
  Q_UNUSED(endRegistered);
  SettingsService settings(&prefs);
  const QString profile = SettingsService::kDefaultProfileId;
  if (parts.size() > 1) prefs.setString(SettingsService::kLocalSongsPrefix + profile, localSongs);
  if (parts.size() > 2) prefs.setString(SettingsService::kStreamedMetaPrefix + profile, streamedMeta);

  // The key the form lives under, and the reads (and the writes after them) that take it.
  QString key;
  switch (form) {
    case 0:  // local songs
      key = SettingsService::kLocalSongsPrefix + profile;
      prefs.setString(key, value);
      run(settings.getLocalSongs());
      run(settings.getLocalSongsRaw());
      runVoid(settings.addLocalSong(LocalSong(QStringLiteral("local_1"), QStringLiteral("t"), QStringLiteral("a"),
                                              QString(), QStringLiteral("/music/t.mp3"))));
      break;
    case 1: {  // playlists
      key = SettingsService::kPlaylistsPrefix + profile;
      prefs.setString(key, value);
      if (const auto playlists = run(settings.getPlaylists())) {
        for (const Playlist &playlist : *playlists) run(settings.resolvePlaylistToSongs(playlist.id()));
      }
      runVoid(settings.addSongToPlaylist(QStringLiteral("p"), QStringLiteral("s")));
      break;
    }
    case 2: {  // the profile list; the second text is the active profile's id
      key = QStringLiteral("profiles");
      prefs.setString(key, value);
      if (parts.size() > 1) prefs.setString(QStringLiteral("active_profile"), localSongs);
      ProfileService profiles(&prefs);
      runVoid(profiles.load());
      break;
    }
    case 3:  // favourites: a list of ids, one a line
      key = SettingsService::kFavoritesPrefix + profile;
      prefs.setStringList(key, value.split(u'\n'));
      run(settings.getFavoriteSongs());
      runVoid(settings.setFavorite(QStringLiteral("s"), true));
      break;
    case 4:  // favourites stored as something else than a list
      key = SettingsService::kFavoritesPrefix + profile;
      prefs.setString(key, value);
      run(settings.getFavoriteIdsSet());
      runVoid(settings.setFavorite(QStringLiteral("s"), true));
      break;
    case 5:  // streamed-song metadata
      key = SettingsService::kStreamedMetaPrefix + profile;
      prefs.setString(key, value);
      run(settings.getStreamedMeta());
      runVoid(settings.saveStreamedMeta(Song(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("a"), QString(),
                                             1, std::nullopt, QStringLiteral("http://h/s"), QStringLiteral("http://h/d"))));
      break;
    case 6:  // downloaded songs' records and the pending file moves
      key = SettingsService::kDownloadedMetaPrefix + profile;
      prefs.setString(key, value);
      prefs.setString(SettingsService::kPendingMovesKey, localSongs);
      run(settings.getDownloadedSongMeta());
      run(settings.getPendingMoves());
      break;
  }
  return 0;
}
