// A long session in the program's own window: a queue of short real songs (files of the songs
// folder and streams from the stand-in companion server) plays while a driver skips, seeks,
// likes, switches tabs, opens and closes the player and searches at random, for MINUTES
// (first argument, 30 unless given). Reports the resident memory after the warm-up and at the
// end, its growth per hour, the songs started and the crash log's new entries.
//
// The warm-up lasts until the driver has been once everywhere it goes (every tab, the
// full-screen player, both kinds of search, a like in the list and in the player), and at least
// a minute: pages are built on first use, and that one-time cost is not growth. The growth is
// the slope of a straight line fitted to the resident size read after each action from then on;
// a reading at each end alone would carry the few megabytes the heap moves from minute to minute.

#include "app/app_root.h"
#include "foundation/crash_log.h"
#include "services/player_service.h"
#include "services/settings_service.h"
#include "support/audio_fixtures.h"
#include "support/companion_server.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

constexpr int kLocalSongs = 150;
constexpr int kServerSongs = 150;
constexpr int kWarmUpMs = 60000;

int countItems(QQuickItem *item) {
  int count = 1;
  for (QQuickItem *child : item->childItems()) count += countItems(child);
  return count;
}

// One line of where memory stands, for following a run as it goes (standard error).
void reportMemory(qint64 elapsedMs, QQuickWindow *window, double rssMb, int actions, int missed) {
  const struct mallinfo2 heap = mallinfo2();
  std::fprintf(stderr, "soak t=%.1fmin rss_mb=%.1f heap_used_mb=%.1f heap_free_mb=%.1f heap_mmap_mb=%.1f items=%d objects=%d unsettled=%d actions=%d missed=%d\n",
               elapsedMs / 60000.0, rssMb, heap.uordblks / 1048576.0, heap.fordblks / 1048576.0,
               heap.hblkhd / 1048576.0, countItems(window->contentItem()),
               int(window->findChildren<QObject *>().size()), int(!settled(window)), actions, missed);
}

double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Copies of short tones of a few lengths, each under its own name.
bool fillFolder(const QString &folder, const QString &prefix, int count) {
  if (!QDir().mkpath(folder)) return false;
  for (int i = 0; i < count; ++i) {
    const double seconds = 2.0 + (i % 4);
    const QString made = AudioFixtures::tone(QStringLiteral("mp3"), seconds, QStringLiteral("soak%1").arg(seconds));
    const QString name = QStringLiteral("%1 %2.mp3").arg(prefix).arg(i, 3, 10, QLatin1Char('0'));
    if (made.isEmpty() || !QFile::copy(made, QDir(folder).filePath(name))) return false;
  }
  return true;
}

// The driver: one user action at a time, each only where the window shows what it needs.
class Driver {
 public:
  explicit Driver(ProgramWindow &program) : m_program(program), m_window(program.window()) {}

  int actions = 0;
  int skipped = 0;  // actions whose item was not on screen at that moment

  // Per kind of action: how often it was tried and how often its item was not on screen.
  std::map<const char *, std::pair<int, int>> byKind;

  // Goes once everywhere the random actions go. True when every step was done; a step not done
  // is named on standard error.
  bool tour() {
    bool all = true;
    auto step = [&](const char *name, bool done) {
      if (!done) std::fprintf(stderr, "soak tour: %s not done\n", name);
      all = all && done;
    };
    for (int tab = 0; tab < 4; ++tab) step("tab", openTab(m_window, tab));
    step("start a song", startQueue(false));
    step("song playing",
         QTest::qWaitFor([&] { return m_program.root().player()->hasCurrent() && settled(m_window); }, kStepMs));
    step("open the player", openPlayer());
    step("seek", seek());
    step("like in the player", clickNamed(QStringLiteral("playerLikeButton")));
    step("close the player", closePlayer());
    for (bool streams : {false, true}) step("search", search(streams));
    step("start a stream", startQueue(true));
    step("like in the list", like(false));
    return all;
  }

  void act() {
    ++actions;
    const int choice = int(m_random.bounded(100));
    bool done = false;
    const char *kind = nullptr;
    if (!m_program.root().player()->hasCurrent() || choice < 8) {
      kind = "start";
      done = startQueue(m_random.bounded(2) == 0);
    } else if (choice < 30) {
      kind = "next";
      // The mini player's button, or the full-screen player's while that page covers it.
      done = clickNamed(item(QStringLiteral("closePlayerButton")) ? QStringLiteral("playerNextButton")
                                                                   : QStringLiteral("nextButton"));
    } else if (choice < 45) {
      kind = "seek";
      done = seek();
    } else if (choice < 55) {
      kind = "like";
      done = like(m_random.bounded(2) == 0 || item(QStringLiteral("closePlayerButton")));
    } else if (choice < 70) {
      kind = "tab";
      // The tabs are under the full-screen player: it is closed first.
      done = closePlayer() && openTab(m_window, int(m_random.bounded(4)));
    } else if (choice < 85) {
      kind = "player";
      done = togglePlayer();
    } else {
      kind = "search";
      done = search(m_random.bounded(2) == 1);
    }
    if (m_trace)
      std::fprintf(stderr, "action %d %s %s settled=%d\n", actions, kind, done ? "done" : "missed", int(settled(m_window)));
    if (m_trace && !settled(m_window) && !m_grabbed) {
      m_grabbed = true;
      m_window->grabWindow().save(QStringLiteral("/tmp/soak-unsettled.png"));
      for (QQuickItem *child : m_window->contentItem()->childItems())
        if (child->inherits("QQuickOverlay") && child->isVisible())
          for (QQuickItem *shown : child->childItems())
            std::fprintf(stderr, "overlay: %s %s visible=%d of %s\n", shown->metaObject()->className(),
                         qPrintable(shown->objectName()), int(shown->isVisible()),
                         shown->parent() ? shown->parent()->metaObject()->className() : "nothing");
      QQuickItem *pages = m_window->findChild<QQuickItem *>(QStringLiteral("pages"));
      std::fprintf(stderr, "pages busy=%d depth=%d\n", int(pages && pages->property("busy").toBool()),
                   pages ? pages->property("depth").toInt() : -1);
    }
    auto &[tried, missed] = byKind[kind];
    ++tried;
    if (!done) {
      ++missed;
      ++skipped;
    }
  }

 private:
  QQuickItem *item(const QString &name) const { return m_program.item(name); }

  bool clickNamed(const QString &name) {
    QQuickItem *found = item(name);
    if (!found || !settled(m_window)) return false;
    click(found);
    return true;
  }

  bool closePlayer() {
    if (!item(QStringLiteral("closePlayerButton"))) return true;
    // The page may still be coming in.
    if (!QTest::qWaitFor([&] { return settled(m_window); }, kStepMs)) return false;
    if (!clickNamed(QStringLiteral("closePlayerButton"))) return false;
    return QTest::qWaitFor([&] { return !item(QStringLiteral("closePlayerButton")) && settled(m_window); }, kStepMs);
  }

  bool openPlayer() {
    if (item(QStringLiteral("closePlayerButton"))) return true;
    QQuickItem *mini = item(QStringLiteral("miniPlayer"));
    if (!mini || !settled(m_window)) return false;
    click(mini, 30);
    return QTest::qWaitFor([&] { return item(QStringLiteral("closePlayerButton")) && settled(m_window); }, kStepMs);
  }

  bool togglePlayer() { return item(QStringLiteral("closePlayerButton")) ? closePlayer() : openPlayer(); }

  // A click somewhere along the full-screen player's seek bar.
  bool seek() {
    if (!openPlayer()) return false;
    QQuickItem *bar = item(QStringLiteral("seekSlider"));
    if (!bar || bar->width() < 10) return false;
    click(bar, 5 + m_random.bounded(bar->width() - 10));
    return true;
  }

  // In the full-screen player, or a heart in the Downloads list.
  bool like(bool inPlayer) {
    if (inPlayer) {
      if (!openPlayer()) return false;
      return clickNamed(QStringLiteral("playerLikeButton"));
    }
    // A heart in the Downloads list.
    if (!closePlayer() || !openTab(m_window, 2)) return false;
    QQuickItem *list = nullptr;
    if (!QTest::qWaitFor([&] { return (list = item(QStringLiteral("downloadsList"))) && rowOf(list, 0); }, kStepMs))
      return false;
    const int index = int(m_random.bounded(std::max(1, std::min(5, list->property("count").toInt()))));
    QQuickItem *heart = nullptr;
    // The page may still be coming in: its hearts show once it has.
    if (!QTest::qWaitFor(
            [&] {
              QQuickItem *row = settled(m_window) ? rowOf(list, index) : nullptr;
              heart = row ? findVisible(row, [](QQuickItem *found) {
                return found->objectName().startsWith(QLatin1String("fav_"));
              })
                          : nullptr;
              return heart != nullptr;
            },
            kStepMs))
      return false;
    click(heart);
    return true;
  }

  // A row of the Downloads list (files) or of the Search tab's server mode (streams).
  bool startQueue(bool streams) {
    if (!closePlayer()) return false;
    QQuickItem *list = nullptr;
    if (streams) {
      if (!openTab(m_window, 1)) return false;
      QQuickItem *search = item(QStringLiteral("searchScreen"));
      if (!search) return false;
      if (QQuickItem *clear = item(QStringLiteral("clearSearchButton")); clear && clear->isVisible()) click(clear);
      click(named(search, QStringLiteral("modeChip1")));
      if (!QTest::qWaitFor([&] { return (list = named(search, QStringLiteral("serverList"))) && rowOf(list, 0); }, kStepMs))
        return false;
    } else {
      if (!openTab(m_window, 2)) return false;
      if (!QTest::qWaitFor([&] { return (list = item(QStringLiteral("downloadsList"))) && rowOf(list, 0); }, kStepMs))
        return false;
    }
    QQuickItem *row = rowOf(list, int(m_random.bounded(std::max(1, std::min(6, list->property("count").toInt())))));
    if (!row || !settled(m_window)) return false;
    click(row, 90);
    return true;
  }

  // Types a word into the Search tab, in the songs folder's mode or the server's.
  bool search(bool server) {
    if (!closePlayer() || !openTab(m_window, 1)) return false;
    QQuickItem *search = item(QStringLiteral("searchScreen"));
    QQuickItem *field = search ? named(search, QStringLiteral("searchScreenField")) : nullptr;
    if (!field) return false;
    click(named(search, server ? QStringLiteral("modeChip1") : QStringLiteral("modeChip0")));
    click(field);
    static const QStringList words = {QStringLiteral("song 0"), QStringLiteral("stream 1"), QStringLiteral("2"),
                                      QStringLiteral("zz")};
    typeText(m_window, words[int(m_random.bounded(words.size()))]);
    QTest::qWait(400);
    if (QQuickItem *clear = item(QStringLiteral("clearSearchButton")); clear && clear->isVisible()) click(clear);
    return true;
  }

  ProgramWindow &m_program;
  QQuickWindow *m_window;
  QRandomGenerator m_random{20261215};
  bool m_trace = qEnvironmentVariableIsSet("VIREL_SOAK_TRACE");
  bool m_grabbed = false;
};

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  const double minutes = argc > 1 ? std::max(0.5, QString::fromLocal8Bit(argv[1]).toDouble()) : 30.0;

  TestSupport::LibraryEnv env;
  QTemporaryDir serverDir;
  if (!fillFolder(env.musicDir(), QStringLiteral("Song"), kLocalSongs) ||
      !fillFolder(serverDir.filePath(QStringLiteral("songs")), QStringLiteral("Stream"), kServerSongs)) {
    std::fprintf(stderr, "could not make the songs\n");
    return 1;
  }
  CompanionServer server;
  CompanionServer::Options options;
  options.songsDir = serverDir.filePath(QStringLiteral("songs"));
  if (!server.start(options)) return 1;
  TestSupport::await(env.settings.setServerAddress(server.address()));

  ProgramWindow program(env.store.get());
  if (!program.open()) return 1;
  const qint64 crashLogStart = QFileInfo(CrashLog::path()).size();
  int songs = 0;
  QString lastSong;
  PlayerService *player = program.root().player();
  QObject::connect(player, &PlayerService::changed, &app, [&] {
    if (!player->hasCurrent()) return;
    const QString id = player->currentOrEmpty().id();
    if (id != lastSong) ++songs;
    lastSong = id;
  });

  Driver driver(program);
  QElapsedTimer clock;
  clock.start();
  const qint64 endMs = qint64(minutes * 60000.0);
  const bool toured = driver.tour();
  const qint64 touredAt = clock.elapsed();
  std::fprintf(stderr, "soak tour %s in %.1f s\n", toured ? "done" : "incomplete", touredAt / 1000.0);
  double rssStart = 0;
  qint64 warmedAt = 0;
  // (minutes since the warm-up, resident MB) after each action from the warm-up on.
  std::vector<std::pair<double, double>> readings;
  QRandomGenerator pause(7);
  qint64 reportedAt = 0;
  while (clock.elapsed() < endMs) {
    driver.act();
    if (clock.elapsed() - reportedAt >= 60000) {
      reportedAt = clock.elapsed();
      reportMemory(reportedAt, program.window(), residentMb(), driver.actions, driver.skipped);
    }
    QTest::qWait(800 + int(pause.bounded(1700)));
    if (!warmedAt && clock.elapsed() >= std::max(touredAt, std::min<qint64>(kWarmUpMs, endMs / 4))) {
      warmedAt = clock.elapsed();
      rssStart = residentMb();
    }
    if (warmedAt) readings.emplace_back((clock.elapsed() - warmedAt) / 60000.0, residentMb());
  }
  const double rssEnd = residentMb();
  // What of the end figure is heap the allocator keeps after it was freed: it goes back to
  // the system here (after the end figure was read).
  malloc_trim(0);
  const double rssTrimmed = residentMb();
  reportMemory(clock.elapsed(), program.window(), rssTrimmed, driver.actions, driver.skipped);
  const double hours = double(clock.elapsed() - warmedAt) / 3600000.0;
  // Least squares: the slope in MB per minute, times 60.
  double growthPerHour = 0;
  if (readings.size() >= 2) {
    double meanT = 0, meanM = 0;
    for (const auto &[t, mb] : readings) meanT += t, meanM += mb;
    meanT /= double(readings.size());
    meanM /= double(readings.size());
    double covariance = 0, variance = 0;
    for (const auto &[t, mb] : readings) covariance += (t - meanT) * (mb - meanM), variance += (t - meanT) * (t - meanT);
    if (variance > 0) growthPerHour = covariance / variance * 60.0;
  }
  // Crash log entries begin with their timestamp.
  int errors = 0;
  QFile crashLog(CrashLog::path());
  if (crashLog.open(QIODevice::ReadOnly) && crashLog.seek(std::min(crashLogStart, crashLog.size()))) {
    const QByteArray added = crashLog.readAll();
    static const QRegularExpression entry(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"), QRegularExpression::MultilineOption);
    errors = int(QString::fromUtf8(added).count(entry));
    if (errors > 0) std::fprintf(stderr, "crash log:\n%s\n", added.constData());
  }
  std::printf("actions=%d not_on_screen=%d", driver.actions, driver.skipped);
  for (const auto &[kind, counts] : driver.byKind) std::printf(" %s=%d/%d", kind, counts.second, counts.first);
  std::printf(" rss_end_trimmed_mb=%.1f warm_up_s=%.0f tour=%s end_minus_start_mb_per_hour=%.1f\n", rssTrimmed,
              warmedAt / 1000.0, toured ? "done" : "incomplete", hours > 0 ? (rssEnd - rssStart) / hours : 0.0);
  std::printf("RESULT soak minutes=%.1f songs=%d rss_start_mb=%.1f rss_end_mb=%.1f rss_growth_mb_per_hour=%.1f "
              "errors=%d\n",
              clock.elapsed() / 60000.0, songs, rssStart, rssEnd, growthPerHour, errors);
  return 0;
}
