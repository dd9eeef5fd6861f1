// Opening the Downloads and Home screens over a 10,000-song library and scrolling their lists to
// the end, in an offscreen window: how long each load takes and the longest time the
// user-interface thread was blocked meanwhile (a 1-ms probe timer measures the gaps).

#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"
#include "services/cover_art.h"
#include "widgets/artwork_image_provider.h"
#include "widgets/fonts.h"

#include "stall_probe.h"
#include "stored_library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>


Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace {

constexpr int kSongs = 10000;

QQuickItem *showScreen(QQuickView &view, const QString &file, const QVariantMap &services) {
  view.setInitialProperties(services);
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Virel/screens/") + file));
  if (view.status() != QQuickView::Ready) {
    for (const auto &error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return nullptr;
  }
  view.show();
  return view.rootObject();
}

// Scrolls the screen's list to its last row, frame by frame as a user flicking would.
void scrollToEnd(QQuickItem *screen, const QString &listName) {
  auto *list = screen->findChild<QQuickItem *>(listName);
  if (!list) return;
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
}

}  // namespace

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  useFoldersIn(dir);
  makeNumberedSongs(dir, kSongs);
  PreferenceStore store(dir.filePath("preferences.sqlite"));
  PreferenceStore::setInstance(&store);
  StoredLibrary library(&store);  // the library as stored before the screens open
  SettingsService &settings = library.settings;
  DownloadService &downloads = library.downloads;
  ProfileService &profiles = library.profiles;

  ThemeController theme;
  waitForTask(theme.load());
  Fonts::load();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The rows' covers come through the program's own provider, as in the window.
  engine.addImageProvider(QLatin1String(ArtworkImageProvider::kName), new ArtworkImageProvider(CoverArt::instance()));
  const QVariantMap services{{"settings", QVariant::fromValue(&settings)},
                            {"downloads", QVariant::fromValue(&downloads)},
                            {"profiles", QVariant::fromValue(&profiles)},
                            {"library", QVariant::fromValue(&library.library)}};

  // The probe runs while the screens load and scroll (not while their QML is first built).
  StallProbe probe;

  QQuickView downloadsView(&engine, nullptr);
  downloadsView.resize(1000, 700);
  QElapsedTimer clock;
  clock.start();
  QQuickItem *downloadsScreen = showScreen(downloadsView, "DownloadsScreen.qml", services);
  if (!downloadsScreen) return 1;
  probe.start();
  auto *downloadsController = downloadsScreen->property("controller").value<DownloadsScreenController *>();
  spinUntil([&] { return !downloadsController->loading() && !downloadsController->scanning(); });
  const double downloadsLoad = clock.nsecsElapsed() / 1e9;
  const int downloadsRows = downloadsController->songsModel()->count();
  const double downloadsStall = probe.maxGapMs();
  scrollToEnd(downloadsScreen, "downloadsList");
  probe.stop();
  const double downloadsScrollStall = probe.maxGapMs();

  QQuickView homeView(&engine, nullptr);
  homeView.resize(1000, 700);
  clock.restart();
  QQuickItem *homeScreen = showScreen(homeView, "HomeScreen.qml", services);
  if (!homeScreen) return 1;
  probe.start();
  auto *homeController = homeScreen->property("controller").value<HomeScreenController *>();
  spinUntil([&] { return !homeController->loading(); });
  const double homeLoad = clock.nsecsElapsed() / 1e9;
  scrollToEnd(homeScreen, "homeList");
  probe.stop();

  std::printf("max stall: downloads load %.1f ms, with its scroll %.1f ms\n", downloadsStall, downloadsScrollStall);
  std::printf("downloads rows=%d home rows=%d\n", downloadsRows, homeController->localSongsModel()->count());
  std::printf("RESULT screens songs=%d downloads_load_s=%.3f home_load_s=%.3f max_ui_stall_ms=%.1f\n", kSongs,
              downloadsLoad, homeLoad, probe.maxGapMs());
  return 0;
}
