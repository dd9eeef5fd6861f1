// The harness program: the released program, started by the same code, with the harness on its
// window. The screenshots, the benchmarks and the road tests that steer the program from its
// environment start this one; the released program reads none of these variables.
//   VIREL_SCREENSHOT_DIR, VIREL_SCREENSHOT_SCENES, VIREL_SCREENSHOT_SERVER,
//   VIREL_TAGGED_MUSIC_DIR                       the screenshot driver (screenshot_driver.h)
//   VIREL_EXIT_AFTER_FIRST_FRAME, VIREL_BENCH_*,
//   VIREL_QUIT_AFTER_MS                          the benchmark hooks (bench_hooks.h)
#include "app/startup.h"
#include "harness/bench_hooks.h"
#include "harness/screenshot_driver.h"

#include <QCoreApplication>

int main(int argc, char *argv[]) {
  return Startup::runApp(argc, argv, [](AppRoot &root, QQuickWindow *window, QCoreApplication &app) {
    ScreenshotDriver::startFromEnvironment(&root, window, &app);
    BenchHooks::install(&root, window);
  });
}
