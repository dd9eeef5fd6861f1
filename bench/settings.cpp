// The Settings tab's sliders over a 10,000-song library, in the program's own window: every
// step of the UI-scale slider (15) and the corner-radius slider (25) restyles the whole window
// live. Reports the longest UI-thread time of one step, from the slider's call to the theme
// until the restyled frame is drawn, and the longest block of the UI thread over the whole
// run (a 1-ms probe timer measures the gaps).

#include "app/app_root.h"
#include "app/app_window.h"
#include "platform/mpv_audio_player.h"
#include "screens/settings_screen.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include "stall_probe.h"
#include "stored_library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>


Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace {

constexpr int kSongs = 10000;

}  // namespace

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("VIREL_AUDIO_OUTPUT", "null");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  useFoldersIn(dir);
  makeNumberedSongs(dir, kSongs);
  PreferenceStore store(dir.filePath("preferences.sqlite"));
  PreferenceStore::setInstance(&store);
  { StoredLibrary stored(&store); }  // the library as stored before the program starts

  ThemeController theme(&store);
  waitForTask(theme.load());
  SongAudioHandler handler(std::make_unique<MpvAudioPlayer>());
  AppRoot root(&theme, &handler);
  QQmlApplicationEngine engine;
  QQuickWindow *window = AppWindow::load(engine, root);
  if (!window) return 1;
  int frames = 0;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
  spinUntil([&] { return frames > 0; });

  // Home and Downloads have loaded the library; then the Settings tab opens.
  auto *settingsItem = window->findChild<QQuickItem *>(QStringLiteral("settingsScreen"));
  auto *controller = settingsItem ? settingsItem->property("controller").value<SettingsScreenController *>() : nullptr;
  if (!controller) return 1;
  spinUntil([&] { return controller->localSongCount() == kSongs; });
  root.setSelectedTab(3);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 16);

  StallProbe probe;
  probe.start();
  double worstStepMs = 0;
  double worstScaleMs = 0;
  double worstRadiusMs = 0;
  double *worstOfKind = &worstScaleMs;
  double worstWarmMs = 0;  // the second pass: every text size has been drawn once already
  int pass = 0;
  int steps = 0;
  // One slider step: the call the slider makes while dragging, then the restyled frame.
  const auto step = [&](const std::function<void()> &move) {
    const int before = frames;
    QElapsedTimer clock;
    clock.start();
    move();
    window->requestUpdate();
    spinUntil([&] { return frames > before; }, 5000);
    const double ms = clock.nsecsElapsed() / 1e6;
    worstStepMs = std::max(worstStepMs, ms);
    *worstOfKind = std::max(*worstOfKind, ms);
    if (pass > 0) worstWarmMs = std::max(worstWarmMs, ms);
    std::printf("%.1f ", ms);
    ++steps;
  };
  for (pass = 0; pass < 2; ++pass) {
    worstOfKind = &worstScaleMs;
    std::printf("pass %d, scale steps (ms): ", pass + 1);
    for (int i = 0; i <= 14; ++i) step([&] { controller->setScale(0.8 + 0.05 * i); });
    std::printf("\npass %d, radius steps (ms): ", pass + 1);
    worstOfKind = &worstRadiusMs;
    for (int i = 0; i <= 24; ++i) step([&] { controller->setTileRadius(i); });
    std::printf("\n");
  }
  probe.stop();

  std::printf("steps=%d scale=%.2f radius=%.0f songs shown=%d\n", steps, theme.scale(), theme.tileRadius(),
              controller->localSongCount());
  std::printf("worst scale step %.1f ms, worst radius step %.1f ms, worst step of the second pass %.1f ms\n",
              worstScaleMs, worstRadiusMs, worstWarmMs);
  std::printf("RESULT settings songs=%d worst_step_ms=%.1f max_ui_stall_ms=%.1f\n", kSongs, worstStepMs,
              probe.maxGapMs());
  if (root.player()) waitForTask(root.player()->dispose());
  return 0;
}
