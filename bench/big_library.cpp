// The program over a big library: SONGS (100,000 unless given) real tagged files in an
// artist/album/"NN Title.ext" tree (mostly mp3, some flac, ogg and m4a, a cover picture in one
// song of ten), synced with song details from tags into four profiles, each with 2,000 liked
// songs and 20 playlists of 200, all stored through the program's own services. Measured:
//   - the resident memory of the real program at rest (its start and first folder sync done),
//     with an empty library and with this one, each in a child process of its own (the
//     benchmark's own memory stays out), and what that is per song;
//   - the time from the program's start to Home's library list drawn with its rows (a second
//     start: the library was synced and stored before);
//   - in the program's own window (a child process again): the longest block of the
//     user-interface thread from a like until it settles, the time until every screen that
//     shows the song shows it liked, and the longest block of an import, a download from the
//     stand-in companion server on loopback, a deletion and a profile switch;
//   - the first folder sync with song details from tags, in files per second.
// The tree is made once per size and kept in /tmp/virel-big-library-<SONGS> (copies of one
// short encoded tone per format, each written with tags of its own); the run says how long
// making it took. Usage: bench_big_library [SONGS]; with VIREL_BENCH_KEEP_WORK=1 the program's
// data folder is kept (its path is printed).

#include "harness/bench_hooks.h"
#include "foundation/guarded.h"
#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "screens/player_screen.h"
#include "screens/search_screen.h"
#include "screens/settings_screen.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"
#include "support/audio_fixtures.h"
#include "support/companion_server.h"
#include "support/memory_secret_store.h"
#include "support/window_steps.h"

#include "first_frame.h"
#include "process_use.h"
#include "stall_probe.h"
#include "programs.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultSongs = 100000;
constexpr int kProfiles = 4;
constexpr int kLikesPerProfile = 2000;
constexpr int kPlaylistsPerProfile = 20;
constexpr int kSongsPerPlaylist = 200;
constexpr int kRestAfterMs = 10000;    // rest is read no sooner than startup.cpp reads it
constexpr int kShownRuns = 3;
constexpr int kSettleMs = 500;         // what a change may still do after it shows
constexpr qint64 kLongWaitMs = 600000;  // a 100,000-song sync on two loaded cores

// --- the tree -------------------------------------------------------------------------------

TagLib::String text(const QString &value) { return TagLib::String(value.toStdString(), TagLib::String::UTF8); }

// Seven songs of ten are mp3, one each flac, ogg and m4a.
QString formatOf(int song) {
  static const char *const formats[] = {"mp3", "mp3", "mp3", "flac", "mp3", "mp3", "ogg", "mp3", "m4a", "mp3"};
  return QLatin1String(formats[song % 10]);
}

// One song of ten has a cover, spread over the formats.
bool hasCover(int song) { return song % 10 == (song / 10) % 10; }

QByteArray coverJpeg() {
  QImage image(240, 240, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0x3a, 0x6e, 0xa5));
  painter.fillRect(QRect(40, 40, 160, 160), QColor(0xe0, 0x9f, 0x3e));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return bytes;
}

// The tree of `songs` files under `root` (made fresh): 1 artist per 100 songs, 10 albums of 10.
bool makeTree(const QString &root, int songs) {
  const QByteArray cover = coverJpeg();
  QHash<QString, QString> plain, covered;  // format -> encoded tone
  for (const QString &format : {QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("m4a")}) {
    QString error;
    plain[format] = AudioFixtures::tone(format, 1.0, QStringLiteral("big"), &error);
    covered[format] = AudioFixtures::toneWithCover(format, cover, QStringLiteral("bigcover"), &error);
    if (plain[format].isEmpty() || covered[format].isEmpty()) {
      std::fprintf(stderr, "no %s tone: %s\n", qPrintable(format), qPrintable(error));
      return false;
    }
  }
  for (int i = 0; i < songs; ++i) {
    const int artist = i / 100, album = (i / 10) % 10, track = i % 10 + 1;
    const QString folder = root + QStringLiteral("/Artist %1/Album %2").arg(artist, 4, 10, QLatin1Char('0')).arg(album);
    if (track == 1 && !QDir().mkpath(folder)) return false;
    const QString format = formatOf(i);
    const QString path = folder + QStringLiteral("/%1 Title %2.%3").arg(track, 2, 10, QLatin1Char('0')).arg(i).arg(format);
    std::error_code ec;
    fs::copy_file(QFile::encodeName(hasCover(i) ? covered[format] : plain[format]).toStdString(),
                  QFile::encodeName(path).toStdString(), fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef file(name.constData());
    if (file.isNull()) return false;
    TagLib::PropertyMap tags = file.file()->properties();
    tags.replace("TITLE", TagLib::StringList(text(QStringLiteral("Song %1").arg(i))));
    tags.replace("ARTIST", TagLib::StringList(text(QStringLiteral("Artist %1").arg(artist))));
    tags.replace("ALBUM", TagLib::StringList(text(QStringLiteral("Album %1-%2").arg(artist).arg(album))));
    tags.replace("TRACKNUMBER", TagLib::StringList(text(QString::number(track))));
    tags.replace("DATE", TagLib::StringList(text(QString::number(1970 + artist % 50))));
    tags.replace("GENRE", TagLib::StringList(text(QStringLiteral("Genre %1").arg(artist % 12))));
    file.file()->setProperties(tags);
    if (!file.save()) return false;
    if (i % 10000 == 9999) std::fprintf(stderr, "  %d files made\n", i + 1);
  }
  return true;
}

struct Tree {
  QString music;      // the songs folder
  QString serverSongs;  // what the stand-in server offers
  QString spare;      // a file outside the songs folder, for the import
  double madeSeconds = 0;
  bool cached = false;
};

// The tree for `songs`, from the cache when a run made it before.
std::optional<Tree> treeFor(int songs) {
  const QDir cache(QStringLiteral("/tmp/virel-big-library-%1").arg(songs));
  Tree tree{cache.filePath(QStringLiteral("music")), cache.filePath(QStringLiteral("server")),
            cache.filePath(QStringLiteral("spare/Imported Song.mp3"))};
  QFile done(cache.filePath(QStringLiteral("complete")));
  if (done.open(QIODevice::ReadOnly)) {
    tree.madeSeconds = done.readAll().trimmed().toDouble();
    tree.cached = true;
    return tree;
  }
  std::fprintf(stderr, "making %d tagged files in %s...\n", songs, qPrintable(cache.path()));
  QDir(cache.path()).removeRecursively();
  QElapsedTimer clock;
  clock.start();
  const QString partial = cache.filePath(QStringLiteral("music.partial"));
  if (!makeTree(partial, songs) || !QDir().rename(partial, tree.music)) return std::nullopt;
  QDir().mkpath(tree.serverSongs);
  QDir().mkpath(QFileInfo(tree.spare).path());
  for (int i = 0; i < 3; ++i)
    QFile::copy(AudioFixtures::tone(QStringLiteral("mp3"), 1.0, QStringLiteral("big")),
                QDir(tree.serverSongs).filePath(QStringLiteral("Server Song %1.mp3").arg(i)));
  QFile::copy(AudioFixtures::tone(QStringLiteral("mp3"), 1.0, QStringLiteral("big")), tree.spare);
  tree.madeSeconds = clock.nsecsElapsed() / 1e9;
  if (!done.open(QIODevice::WriteOnly)) return std::nullopt;
  done.write(QByteArray::number(tree.madeSeconds, 'f', 1));
  return tree;
}

// What a session may have left at the top of the songs folder (an import, a download) goes;
// the tree itself holds artist folders only.
void tidyTree(const QString &music) {
  for (const QFileInfo &entry : QDir(music).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(entry.filePath());
}

// Reads every file once, so the first sync meets a warm cache as a library in use does.
void warmCache(const QString &root) {
  std::error_code ec;
  std::vector<char> buffer(1 << 16);
  for (fs::recursive_directory_iterator it(QFile::encodeName(root).toStdString(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
    QFile file(QFile::decodeName(QByteArray::fromStdString(it->path().native())));
    if (file.open(QIODevice::ReadOnly))
      while (file.read(buffer.data(), qint64(buffer.size())) > 0) {
      }
  }
}

// --- the stored library ---------------------------------------------------------------------

struct Stored {
  double firstSyncSeconds = 0;
  qsizetype synced = 0;
};

// Four profiles, each synced with tags and given its likes and playlists, through the
// program's services; the first profile is active again at the end. The first sync is timed.
std::optional<Stored> storeLibrary(const QString &storeFile, int songs) {
  PreferenceStore store(storeFile);
  PreferenceStore::setInstance(&store);
  Stored stored;
  {
    SettingsService settings(&store);
    waitForTask(settings.setSongDetailsFromTags(true));
    DownloadService downloads(settings);
    ProfileService profiles(&store);
    waitForTask(profiles.load());
    const Profile first = *profiles.active();
    for (int p = 0; p < kProfiles; ++p) {
      if (p > 0) waitForTask(profiles.create(QStringLiteral("Listener %1").arg(p + 1)));
      QElapsedTimer clock;
      clock.start();
      const QList<LocalSong> added = waitForTask(downloads.scanFolder(), std::chrono::milliseconds(kLongWaitMs));
      const double seconds = clock.nsecsElapsed() / 1e9;
      std::fprintf(stderr, "profile %d: sync with tags %.2f s, %lld songs\n", p + 1, seconds, qlonglong(added.size()));
      if (p == 0) stored = {seconds, added.size()};
      const QList<LocalSong> library = waitForTask(settings.getLocalSongs(), std::chrono::milliseconds(kLongWaitMs));
      if (library.size() != songs) {
        std::fprintf(stderr, "the library holds %lld songs, not %d\n", qlonglong(library.size()), songs);
        return std::nullopt;
      }
      const qsizetype tagged = std::count_if(library.begin(), library.end(), [](const LocalSong &song) {
        return song.title().startsWith(QLatin1String("Song ")) && song.artist().startsWith(QLatin1String("Artist "));
      });
      if (tagged != songs) {
        std::fprintf(stderr, "%lld songs show their tags' title and artist, not %d\n", qlonglong(tagged), songs);
        return std::nullopt;
      }
      clock.restart();
      // Likes on every (songs / likes)-th song from an offset of its own per profile; song 1 of
      // the active profile is never liked (the benchmark likes it).
      const int likes = std::min(kLikesPerProfile, songs / 2);
      const int step = std::max(2, songs / std::max(1, likes));
      for (int i = 0; i < likes; ++i) waitForTask(settings.setFavorite(library.at((i * step + 2 * p) % songs).id(), true));
      const int perList = std::min(kSongsPerPlaylist, songs);
      for (int l = 0; l < kPlaylistsPerProfile; ++l) {
        const Playlist playlist = waitForTask(settings.createPlaylist(QStringLiteral("Mix %1").arg(l + 1)));
        for (int i = 0; i < perList; ++i)
          waitForTask(settings.addSongToPlaylist(playlist.id(), library.at((l * 7919 + i * 13) % songs).id()));
      }
      std::fprintf(stderr, "profile %d: %d likes and %d playlists stored in %.1f s\n", p + 1, likes,
                   kPlaylistsPerProfile, clock.nsecsElapsed() / 1e9);
    }
    waitForTask(profiles.setActive(first));
  }
  store.flush();
  PreferenceStore::setInstance(nullptr);
  return stored;
}

// --- the real program at rest -------------------------------------------------------------

// Resident memory of a child by kind of mapping, from /proc/<pid>/smaps, in MB: the heap
// (brk), anonymous mappings (malloc's other arenas and big blocks, the script engine's heap,
// thread stacks), files (libraries, fonts, the store) and the rest.
QString residentParts(qint64 pid) {
  QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
  if (!smaps.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  double heap = 0, anonymous = 0, files = 0, other = 0;
  double *current = &other;
  for (const QByteArray &line : smaps.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (!fields.first().endsWith(':')) {  // a mapping's first line: range, rights, offset, device, inode, path
      const QByteArray path = fields.size() >= 6 ? fields.at(5) : QByteArray();
      current = path == "[heap]" ? &heap : path.isEmpty() ? &anonymous : path.startsWith('/') ? &files : &other;
    } else if (line.startsWith("Rss:")) {
      *current += line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
  }
  return QStringLiteral("heap=%1 anonymous=%2 files=%3 other=%4")
      .arg(heap, 0, 'f', 1).arg(anonymous, 0, 'f', 1).arg(files, 0, 'f', 1).arg(other, 0, 'f', 1);
}

struct Rest {
  double mb = -1;
  double seconds = -1;  // when it came to rest
  QString parts;
};

// The program at rest: at least 10 s after its start and once it used under 1% of a core for
// two seconds running (its first folder sync and the loads after it done); then its resident
// memory, and it is ended.
Rest restOf(const QString &program, const QProcessEnvironment &env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program, {});
  Rest rest;
  if (!process.waitForStarted(10000)) return rest;
  double lastCpu = 0;
  int quiet = 0;
  while (process.state() == QProcess::Running && clock.elapsed() < kLongWaitMs) {
    process.waitForFinished(1000);
    const double cpu = cpuSecondsOf(process.processId());
    quiet = cpu - lastCpu < 0.01 ? quiet + 1 : 0;
    lastCpu = cpu;
    if (quiet >= 2 && clock.elapsed() >= kRestAfterMs) {
      rest.mb = residentKbOf(process.processId()) / 1024.0;
      rest.seconds = clock.elapsed() / 1000.0;
      rest.parts = residentParts(process.processId());
      break;
    }
  }
  process.terminate();
  if (!process.waitForFinished(30000)) process.kill();
  process.waitForFinished(5000);
  return rest;
}

// --- the session in the program's own window (a child process) ------------------------------

// Bytes malloc hands out now: its arenas' chunks in use and the blocks it mapped on their own
// (a whole library's text or list is one such block).
size_t heapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
  co_await std::move(task);
}

// The longest block of the UI thread over one step, from its action until it is done and has
// settled, and the time until it was done.
struct Step {
  double uiMs = -1;
  double doneMs = -1;
};

class Session {
 public:
  Session(ProgramWindow &program, int songs) : m_program(program), m_window(program.window()), m_songs(songs) {}

  bool findScreens() {
    auto controllerOf = [&](const char *name) -> QObject * {
      auto *item = m_window->findChild<QQuickItem *>(QLatin1String(name));
      return item ? item->property("controller").value<QObject *>() : nullptr;
    };
    m_home = qobject_cast<HomeScreenController *>(controllerOf("homeScreen"));
    m_search = qobject_cast<SearchScreenController *>(controllerOf("searchScreen"));
    m_downloads = qobject_cast<DownloadsScreenController *>(controllerOf("downloadsScreen"));
    m_settings = qobject_cast<SettingsScreenController *>(controllerOf("settingsScreen"));
    return m_home && m_search && m_downloads && m_settings;
  }

  // Every screen that shows the song shows it liked: Home's library row and its liked songs,
  // Search's library list, Downloads, and the full-screen player when it is open on the song.
  // The views bind to these models, so the next frame draws what they hold.
  bool likedEverywhere(const QString &id) const {
    PlayerScreenController *player = playerController();
    return m_home->localSongsModel()->isMarked(id) && m_home->favoritesModel()->ids().contains(id) &&
           m_search->likedIds().contains(id) && m_downloads->songsModel()->isMarked(id) &&
           (!player || player->liked());
  }

  PlayerScreenController *playerController() const {
    auto *page = m_window->findChild<QQuickItem *>(QStringLiteral("playerScreen"));
    return page && page->isVisible() ? page->property("controller").value<PlayerScreenController *>() : nullptr;
  }

  // A row of Home's library that is not liked (none: -1).
  int unlikedRow(int from) const {
    const SongRowsModel *rows = m_home->localSongsModel();
    for (int row = from; row < rows->count(); ++row)
      if (!rows->isMarked(rows->idAt(row))) return row;
    return -1;
  }

  // Runs `act`, waits until `done`, then until the tabs' loads have ended and kSettleMs more.
  Step measure(const char *name, const std::function<void()> &act, const std::function<bool()> &done,
               qint64 limitMs = 60000) {
    std::fprintf(stderr, "step %s...\n", name);
    m_probe.reset();
    QElapsedTimer clock;
    clock.start();
    const double actAt = m_sinceProbeStart.nsecsElapsed() / 1e6;
    act();
    spinUntil(done, limitMs);
    Step step;
    const bool ok = done();
    step.doneMs = clock.nsecsElapsed() / 1e6;
    spinUntil([&] { return tabsLoaded(m_window); }, kLongWaitMs);
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() >= kSettleMs; });
    step.uiMs = m_probe.maxGapMs();
    std::fprintf(stderr, "step %s: %s, done after %.1f ms, longest UI block %.1f ms (ended %.0f ms after the action)\n",
                 name, ok ? "done" : "NOT DONE", step.doneMs, step.uiMs, m_probe.maxGapAtMs() - actAt);
    if (!ok) step = {-1, -1};
    return step;
  }

  // How many items each screen holds (shown or not): where a window's memory goes.
  void reportItems() const {
    std::function<int(QQuickItem *)> count = [&](QQuickItem *item) {
      int n = 1;
      for (QQuickItem *child : item->childItems()) n += count(child);
      return n;
    };
    auto itemsOf = [&](const char *name) {
      QQuickItem *item = m_window->findChild<QQuickItem *>(QLatin1String(name));
      return item ? count(item) : -1;
    };
    QQuickItem *favorites = m_window->findChild<QQuickItem *>(QStringLiteral("favoritesList"));
    QQuickItem *favoriteRows = favorites ? favorites->property("contentItem").value<QQuickItem *>() : nullptr;
    std::printf("SESSION_ITEMS window=%d home=%d home_favorite_rows=%d search=%d downloads=%d settings=%d\n",
                count(m_window->contentItem()), itemsOf("homeScreen"),
                favoriteRows ? int(favoriteRows->childItems().size()) : -1, itemsOf("searchScreen"),
                itemsOf("downloadsScreen"), itemsOf("settingsScreen"));
    // What of the resident memory is in use and what the allocator only keeps after freeing.
    const double residentMb = residentKbOf(QCoreApplication::applicationPid()) / 1024.0;
    malloc_trim(0);
    std::printf("SESSION_REST rss_mb=%.1f heap_in_use_mb=%.1f rss_after_trim_mb=%.1f\n", residentMb,
                heapInUse() / 1048576.0, residentKbOf(QCoreApplication::applicationPid()) / 1024.0);
    std::fflush(stdout);
  }

  // A click in the middle of `item`, which has come to rest (the road tests' click waits for
  // that, with short sleeps that would count as blocks here).
  void press(QQuickItem *item) {
    QTest::mouseClick(m_window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }

  void idle(int ms) {
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= ms; });
  }

  bool ready(int ms = 300) {
    const bool ok = QTest::qWaitFor([&] { return settled(m_window) && tabsLoaded(m_window); }, int(kLongWaitMs));
    idle(ms);
    return ok;
  }

  int run() {
    m_probe.start();
    m_sinceProbeStart.start();
    // Every tab once, so each screen has loaded what it shows; then Home.
    for (int tab : {1, 2, 3, 0}) {
      if (!openTab(m_window, tab)) return fail("tab");
      ready();
    }
    m_probe.reset();
    idle(1000);
    std::fprintf(stderr, "idle window: longest UI block %.1f ms over 1 s\n", m_probe.maxGapMs());
    reportItems();

    // A like through a row's heart on Home.
    const int row = unlikedRow(1);
    if (row < 0) return fail("no song to like");
    const QString id = m_home->localSongsModel()->idAt(row);
    QQuickItem *list = m_window->findChild<QQuickItem *>(QStringLiteral("homeList"));
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* ListView.Center */));
    QQuickItem *heart = nullptr;
    if (!QTest::qWaitFor([&] { return settled(m_window) && (heart = named(list, QStringLiteral("fav_") + id)); }, kStepMs))
      return fail("heart of the row");
    idle(300);
    const Step rowLike = measure("like (Home row)", [&] { press(heart); }, [&] { return likedEverywhere(id); });

    // A like through the full-screen player's heart, on the song it plays.
    const int playedRow = unlikedRow(row + 1);
    if (playedRow < 0) return fail("no song to play");
    const QString played = m_home->localSongsModel()->idAt(playedRow);
    m_home->playLocal(playedRow);
    if (!QTest::qWaitFor([&] { return m_program.root().player()->currentOrEmpty().id() == played; }, kPlayMs))
      return fail("play");
    m_program.root().requestOpenPlayer();
    QQuickItem *playerHeart = nullptr;
    if (!QTest::qWaitFor([&] { return settled(m_window) && playerController() &&
                                      (playerHeart = m_program.item(QStringLiteral("playerLikeButton"))); },
                         kStepMs))
      return fail("player");
    ready();
    const Step playerLike =
        measure("like (player)", [&] { press(playerHeart); }, [&] { return likedEverywhere(played); });
    click(m_program.item(QStringLiteral("closePlayerButton")));
    if (!QTest::qWaitFor([&] { return !m_program.item(QStringLiteral("closePlayerButton")) && settled(m_window); }, kStepMs))
      return fail("closing the player");
    Guarded::run(m_program.root().player()->togglePlay(), QStringLiteral("bench -> pause"));
    ready();

    // An import of one chosen file: the import the file dialog's "Open" starts (the service's
    // import of the chosen files; the toolkit's own dialog, the one this headless window has,
    // is left out: its list showed no file of the folder it was sent to).
    if (!openTab(m_window, 2)) return fail("Downloads");
    ready();
    const int before = m_downloads->songsModel()->count();
    const Step import = measure(
        "import",
        [&] {
          Guarded::run(discard(m_program.root().downloads().importFiles({QUrl::fromLocalFile(m_spare)})),
                       QStringLiteral("bench -> import"));
        },
        [&] { return m_downloads->songsModel()->count() == before + 1; });
    ready();

    // A download of one song of the stand-in server, from Search's server list.
    m_search->selectMode(1);
    if (!QTest::qWaitFor([&] { return !m_search->serverLoading() && m_search->serverSongsModel()->count() > 0; }, kStepMs))
      return fail("server list");
    ready();
    const QString serverId = m_search->serverSongsModel()->idAt(0);
    const int beforeDownload = m_downloads->songsModel()->count();
    const Step download = measure(
        "download", [&] { m_search->downloadRow(1, 0); },
        [&] { return m_search->downloadedIds().contains(serverId) && m_downloads->songsModel()->count() == beforeDownload + 1; });
    m_search->selectMode(0);
    ready();

    // Deletions of the downloaded and the imported song: the call the delete dialog's "yes"
    // makes. The songs folder is left as it was.
    std::vector<Step> deletions;
    for (int i = 0; i < 2; ++i) {
      const SongRowsModel *rows = m_downloads->songsModel();
      QString victim;
      for (const LocalSong &song : m_downloads->songs())
        if (QFileInfo(song.path()).path() == QDir(m_music).absolutePath()) victim = song.id();
      if (victim.isEmpty()) return fail("the song to delete");
      const int count = rows->count();
      deletions.push_back(measure("delete", [&] { m_downloads->deleteSong(victim); }, [&] { return rows->count() == count - 1; }));
      ready();
    }

    // A profile switch, as the Settings tab's profile list makes it.
    const QList<Profile> profiles = m_program.root().profiles()->profiles();
    const QString active = m_program.root().profiles()->active()->id();
    QString other;
    for (const Profile &profile : profiles)
      if (profile.id() != active && other.isEmpty()) other = profile.id();
    if (other.isEmpty()) return fail("a second profile");
    const Step switched = measure(
        "profile switch", [&] { m_settings->switchProfile(other); },
        [&] {
          return m_program.root().profiles()->active()->id() == other && !m_home->loading() &&
                 m_home->localSongsModel()->count() == m_songs && m_downloads->songsModel()->count() == m_songs;
        },
        kLongWaitMs);
    m_probe.stop();

    double change = std::max({import.uiMs, download.uiMs, switched.uiMs});
    for (const Step &step : deletions) change = std::max(change, step.uiMs);
    const bool all = rowLike.uiMs >= 0 && playerLike.uiMs >= 0 && import.uiMs >= 0 && download.uiMs >= 0 &&
                     switched.uiMs >= 0 && std::all_of(deletions.begin(), deletions.end(), [](const Step &s) { return s.uiMs >= 0; });
    std::printf("SESSION ok=%d like_ui_ms=%.1f like_everywhere_ms=%.1f change_ui_ms=%.1f row_like_ui_ms=%.1f "
                "row_like_everywhere_ms=%.1f player_like_ui_ms=%.1f player_like_everywhere_ms=%.1f import_ui_ms=%.1f "
                "download_ui_ms=%.1f delete_ui_ms=%.1f profile_switch_ui_ms=%.1f profile_switch_done_ms=%.1f\n",
                int(all), std::max(rowLike.uiMs, playerLike.uiMs), std::max(rowLike.doneMs, playerLike.doneMs), change,
                rowLike.uiMs, rowLike.doneMs, playerLike.uiMs, playerLike.doneMs, import.uiMs, download.uiMs,
                std::max(deletions[0].uiMs, deletions[1].uiMs), switched.uiMs, switched.doneMs);
    std::fflush(stdout);
    return all ? 0 : 1;
  }

  QString m_spare;
  QString m_music;

 private:
  int fail(const char *what) {
    std::fprintf(stderr, "session: %s not reached (%s)\n", what, qPrintable(tabStates(m_window)));
    return 1;
  }

  ProgramWindow &m_program;
  QQuickWindow *m_window;
  int m_songs;
  StallProbe m_probe;
  QElapsedTimer m_sinceProbeStart;  // started with the probe
  HomeScreenController *m_home = nullptr;
  SearchScreenController *m_search = nullptr;
  DownloadsScreenController *m_downloads = nullptr;
  SettingsScreenController *m_settings = nullptr;
};

// bench_big_library --window-steps SONGS SERVER_SONGS SPARE_FILE, with the program's folders in
// the environment: the window steps above.
int runSession(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc < 5) return 2;
  const int songs = QByteArray(argv[2]).toInt();
  // What the store's in-memory copy of every key (each profile's library among them) holds.
  malloc_trim(0);
  const size_t beforeStore = heapInUse();
  PreferenceStore store(QDir(qEnvironmentVariable("VIREL_DATA_DIR")).filePath(QStringLiteral("preferences.sqlite")));
  PreferenceStore::setInstance(&store);
  CompanionServer server;
  CompanionServer::Options options;
  options.songsDir = QString::fromLocal8Bit(argv[3]);
  if (!server.start(options)) {
    std::fprintf(stderr, "session: the stand-in server did not start\n");
    return 1;
  }
  {
    SettingsService settings(&store);
    waitForTask(settings.setServerAddress(server.address()));
    // One copy of the library as the services hand it out, for comparison with what the
    // window holds per song.
    malloc_trim(0);
    const size_t before = heapInUse();
    const QList<LocalSong> library = waitForTask(settings.getLocalSongs(), std::chrono::milliseconds(kLongWaitMs));
    const size_t after = heapInUse();
    std::printf("SESSION_LIBRARY store_bytes_per_song=%.0f copy_bytes_per_song=%.0f\n",
                library.isEmpty() ? 0.0 : double(before - beforeStore) / library.size(),
                library.isEmpty() ? 0.0 : double(after - before) / library.size());
    std::fflush(stdout);
  }
  ProgramWindow::Options windowOptions;
  windowOptions.secrets = std::make_unique<TestSupport::MemorySecretStore>();
  ProgramWindow program(&store, std::move(windowOptions));
  if (!program.open() || !QTest::qWaitFor([&] { return tabsLoaded(program.window()); }, int(kLongWaitMs))) {
    std::fprintf(stderr, "session: the window did not open and load\n");
    return 1;
  }
  Session session(program, songs);
  session.m_spare = QString::fromLocal8Bit(argv[4]);
  session.m_music = qEnvironmentVariable("VIREL_MUSIC_DIR");
  if (!session.findScreens()) {
    std::fprintf(stderr, "session: a screen's controller is missing\n");
    return 1;
  }
  const int code = session.run();
  malloc_trim(0);
  std::printf("SESSION_HEAP used_mb=%.1f\n", heapInUse() / 1048576.0);
  std::fflush(stdout);
  return code;
}

// The session's SESSION line as key -> value.
QHash<QByteArray, double> runSessionChild(const QString &self, const QStringList &args, const QProcessEnvironment &env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(self, args);
  QHash<QByteArray, double> values;
  QElapsedTimer clock;
  clock.start();
  while ((process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) && clock.elapsed() < 3 * kLongWaitMs) {
    process.waitForReadyRead(200);
    while (process.canReadLine()) {
      const QByteArray line = process.readLine().trimmed();
      std::printf("%s\n", line.constData());
      if (!line.startsWith("SESSION")) continue;
      for (const QByteArray &field : line.split(' ')) {
        const int at = field.indexOf('=');
        if (at > 0) values.insert(field.left(at), field.mid(at + 1).toDouble());
      }
    }
  }
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
  return values;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && qstrcmp(argv[1], "--window-steps") == 0) return runSession(argc, argv);

  QGuiApplication app(argc, argv);
  const int songs = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : kDefaultSongs;
  const std::optional<Tree> tree = treeFor(songs);
  if (!tree) {
    std::fprintf(stderr, "could not make the songs\n");
    return 1;
  }
  tidyTree(tree->music);
  std::printf("tree: %d songs in %s, %s %.1f s\n", songs, qPrintable(tree->music),
              tree->cached ? "made by an earlier run in" : "made in", tree->madeSeconds);
  std::fflush(stdout);

  QTemporaryDir work;
  // Kept for a look afterwards (a profiler over the program with this library) when asked.
  if (qEnvironmentVariableIsSet("VIREL_BENCH_KEEP_WORK")) {
    work.setAutoRemove(false);
    std::printf("work folder (kept): %s\n", qPrintable(work.path()));
  }
  const QString data = work.filePath(QStringLiteral("data"));
  const QString emptyData = work.filePath(QStringLiteral("empty-data"));
  const QString emptyMusic = work.filePath(QStringLiteral("empty-music"));
  for (const QString &folder : {data, emptyData, emptyMusic}) QDir().mkpath(folder);
  qputenv("VIREL_DATA_DIR", data.toUtf8());
  qputenv("VIREL_MUSIC_DIR", tree->music.toUtf8());
  qputenv("VIREL_APP_DIR", work.filePath(QStringLiteral("app")).toUtf8());

  warmCache(tree->music);
  const std::optional<Stored> stored = storeLibrary(QDir(data).filePath(QStringLiteral("preferences.sqlite")), songs);
  if (!stored) return 1;
  const double filesPerSecond = stored->synced / stored->firstSyncSeconds;
  std::printf("first sync with tags: %lld files in %.2f s\n", qlonglong(stored->synced), stored->firstSyncSeconds);
  std::fflush(stdout);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
  env.insert(QStringLiteral("VIREL_AUDIO_OUTPUT"), QStringLiteral("null"));
  env.insert(QStringLiteral("VIREL_APP_DIR"), work.filePath(QStringLiteral("app")));
  QProcessEnvironment emptyEnv = env;
  emptyEnv.insert(QStringLiteral("VIREL_DATA_DIR"), emptyData);
  emptyEnv.insert(QStringLiteral("VIREL_MUSIC_DIR"), emptyMusic);
  env.insert(QStringLiteral("VIREL_DATA_DIR"), data);
  env.insert(QStringLiteral("VIREL_MUSIC_DIR"), tree->music);
  // At rest the released program; the drawn list is timed by the harness program's hook.
  const QString player = releasedProgram();

  // At rest: an empty library, then this one; each measured at its second start (the first
  // makes what a first start makes once).
  restOf(player, emptyEnv);
  const Rest empty = restOf(player, emptyEnv);
  std::printf("at rest, empty library: %.1f MB after %.1f s (%s)\n", empty.mb, empty.seconds, qPrintable(empty.parts));
  std::fflush(stdout);
  restOf(player, env);
  const Rest full = restOf(player, env);
  std::printf("at rest, %d songs: %.1f MB after %.1f s (%s)\n", songs, full.mb, full.seconds, qPrintable(full.parts));
  std::fflush(stdout);

  // Home's library list drawn: the hook prints CONTENT_SHOWN as the first frame that shows
  // the list with every song is swapped in (see tools/harness/bench_hooks.h).
  QProcessEnvironment shownEnv = env;
  shownEnv.insert(QStringLiteral("VIREL_BENCH_SHOWN_ROWS"), QString::number(songs));
  std::vector<double> shown;
  for (int run = 0; run < kShownRuns; ++run) {
    const Sample sample = timeStart(harnessProgram(), {}, shownEnv, "CONTENT_SHOWN", kLongWaitMs);
    std::printf("run %d: library list drawn after %.3f s, peak %.1f MB\n", run, sample.seconds, sample.rssMb);
    std::fflush(stdout);
    shown.push_back(sample.seconds);
  }

  // The window steps, in a child over the same store.
  const QHash<QByteArray, double> session = runSessionChild(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--window-steps"), QString::number(songs), tree->serverSongs, tree->spare}, env);
  tidyTree(tree->music);

  const double perSongKb = empty.mb >= 0 && full.mb >= 0 ? (full.mb - empty.mb) * 1024.0 / songs : -1;
  auto value = [&](const char *key) { return session.value(key, -1); };
  std::printf("RESULT big_library songs=%d empty_rest_mb=%.1f rest_mb=%.1f per_song_kb=%.2f content_shown_s=%.3f "
              "like_ui_ms=%.1f like_everywhere_ms=%.1f change_ui_ms=%.1f tag_sync_files_per_s=%.0f\n",
              songs, empty.mb, full.mb, perSongKb, median(shown), value("like_ui_ms"), value("like_everywhere_ms"),
              value("change_ui_ms"), filesPerSecond);
  return 0;
}
