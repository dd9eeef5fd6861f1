#include "harness/screenshot_driver.h"

#include "app/app_root.h"
#include "app/window_geometry.h"
#include "harness/account_scenes.h"
#include "harness/browse_scenes.h"
#include "harness/desktop_scenes.h"
#include "harness/player_scenes.h"
#include "harness/screen_scenes.h"
#include "harness/search_scenes.h"
#include "harness/settings_scenes.h"
#include "harness/tab_loads.h"
#include "services/player_service.h"
#include "services/settings_service.h"
#include "services/locale_controller.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QTimer>

#include <memory>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace {
constexpr int kSettleMs = 1500;  // longer than every animation of the window
constexpr int kPollMs = 150;
constexpr int kStateLimitMs = 60000;  // a loaded machine takes long; a scene never takes this long

bool isPlayerPage(const QObject *page) {
  return page && QString::fromLatin1(page->metaObject()->className()).startsWith(QLatin1String("PlayerScreen"));
}

// Whether a shown picture below `item` (list rows and popups included) is still loading.
bool imageLoading(const QQuickItem *item) {
  constexpr int kImageLoading = 2;  // Image.Loading
  for (const QQuickItem *child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (child->inherits("QQuickImageBase") && child->property("status").toInt() == kImageLoading) return true;
    if (imageLoading(child)) return true;
  }
  return false;
}
}  // namespace

ScreenshotDriver::ScreenshotDriver(AppRoot *root, QQuickWindow *window, QString outDir, QStringList scenes,
                                   QObject *parent)
    : QObject(parent), m_root(root), m_window(window), m_outDir(std::move(outDir)), m_scenes(std::move(scenes)) {
  QDir().mkpath(m_outDir);
  QTimer::singleShot(kSettleMs, this, &ScreenshotDriver::nextScene);
}

QStringList ScreenshotDriver::knownScenes() {
  QStringList scenes{QStringLiteral("home"),        QStringLiteral("nav-search"), QStringLiteral("mini-player"),
          QStringLiteral("player"),      QStringLiteral("player-no-cover"), QStringLiteral("amoled"),
          QStringLiteral("gradient"),    QStringLiteral("english"),    QStringLiteral("turkish")};
  // --- the window at its smallest and at full HD, on Home and on the player ---
  scenes += {QStringLiteral("window-small"), QStringLiteral("window-large")};
  // --- the Home, Downloads and playlist page scenes ("home" shows the Home page) ---
  scenes += ScreenScenes::names();
  // --- the account page scenes ---
  scenes += AccountScenes::names();
  // --- the Settings tab's scenes ---
  scenes += SettingsScenes::names();
  scenes += DesktopScenes::names();
  // --- the Search tab's scenes ---
  scenes += SearchScenes::names();
  // --- the full-screen player's modes and up-next list ---
  scenes += PlayerScenes::names();
  // --- the music views and the album and artist pages ---
  scenes += BrowseScenes::names();
  scenes.removeDuplicates();
  return scenes;
}

ScreenshotDriver *ScreenshotDriver::startFromEnvironment(AppRoot *root, QQuickWindow *window, QObject *parent) {
  const QString dir = qEnvironmentVariable("VIREL_SCREENSHOT_DIR");
  if (dir.isEmpty() || !window) return nullptr;
  QStringList scenes = qEnvironmentVariable("VIREL_SCREENSHOT_SCENES").split(u',', Qt::SkipEmptyParts);
  if (scenes.isEmpty()) scenes = knownScenes();
  return new ScreenshotDriver(root, window, dir, scenes, parent);
}

void ScreenshotDriver::nextScene() {
  if (m_scenes.isEmpty() || !m_window) {
    QCoreApplication::quit();
    return;
  }
  const QString scene = m_scenes.takeFirst();
  // Every scene starts from rest: what the previous one opened is closed and has gone.
  m_root->requestHomePage();
  for (QObject *popup : popups())
    if (popup->property("visible").toBool()) QMetaObject::invokeMethod(popup, "close");
  waitUntil(QStringLiteral("%1: the window at rest before it").arg(scene), [this] { return atRest(); },
            [this, scene] { startScene(scene); });
}

QList<QObject *> ScreenshotDriver::popups() const {
  QList<QObject *> found;
  if (!m_window) return found;
  for (QObject *object : m_window->findChildren<QObject *>())
    if (object->inherits("QQuickPopup")) found.append(object);
  return found;
}

bool ScreenshotDriver::atRest() const {
  if (!m_window) return true;
  for (QObject *popup : popups())
    if (popup->property("visible").toBool()) return false;
  QQuickItem *pages = m_window->findChild<QQuickItem *>(QStringLiteral("pages"));
  return pages && !pages->property("busy").toBool() && pages->property("depth").toInt() == 1 &&
         !TabLoads::anyBusy(m_window);
}

bool ScreenshotDriver::shown(const QString &scene) {
  if (!m_window) return true;
  const auto notYet = [this] {
    m_stateSince.invalidate();
    return false;
  };
  QQuickItem *pages = m_window->findChild<QQuickItem *>(QStringLiteral("pages"));
  if (!pages || pages->property("busy").toBool() || TabLoads::anyBusy(m_window) ||
      (m_screenScenes && m_screenScenes->stepsWaiting()) || (m_browseScenes && m_browseScenes->stepsWaiting()))
    return notYet();
  for (QObject *popup : popups())
    if (popup->property("visible").toBool() != popup->property("opened").toBool()) return notYet();  // moving
  // Pictures (covers above all) come from their providers a moment later: two grabs alike
  // before a cover has arrived would take the scene without it.
  if (imageLoading(m_window->contentItem())) return notYet();
  if (scene == QLatin1String("player") || scene == QLatin1String("player-no-cover")) {
    if (!isPlayerPage(pages->property("currentItem").value<QObject *>())) {
      // The request is honoured only once the song is there and Home is alone on the stack.
      m_root->requestOpenPlayer();
      return notYet();
    }
  }
  // Animations (a colour fading to the new theme, a ring filling) have ended; one that loops
  // for ever (a busy ring) is taken as it is once the state has held for the settle time.
  if (!m_stateSince.isValid()) m_stateSince.start();
  const QImage picture = m_window->grabWindow();
  const bool still = picture == m_lastPicture;
  m_lastPicture = picture;
  return still || m_stateSince.elapsed() > kSettleMs;
}

void ScreenshotDriver::waitUntil(const QString &what, std::function<bool()> ready, std::function<void()> then,
                                 int minimumMs) {
  auto *poll = new QTimer(this);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  m_lastPicture = QImage();
  m_stateSince.invalidate();
  connect(poll, &QTimer::timeout, this, [this, poll, started, what, ready = std::move(ready), then = std::move(then),
                                        minimumMs] {
    if (started->elapsed() < minimumMs) return;
    if (ready()) {
      poll->deleteLater();
      then();
    } else if (started->elapsed() > kStateLimitMs) {
      poll->deleteLater();
      qCritical("Screenshots: %s did not come within %d s", qPrintable(what), kStateLimitMs / 1000);
      QCoreApplication::exit(3);
    }
  });
  poll->start(kPollMs);
}

void ScreenshotDriver::startScene(const QString &scene) {
  if (scene == QLatin1String("window-small") || scene == QLatin1String("window-large")) {
    captureAtSize(scene, scene == QLatin1String("window-small") ? WindowGeometry::kMinimumSize : QSize(1920, 1080));
    return;
  }
  // --- the full-screen player's modes and up-next list: captured once shown ---
  if (PlayerScenes::names().contains(scene)) {
    prepare(scene);
    if (!m_playerScenes) m_playerScenes = new PlayerScenes(m_window, m_root, this);
    m_playerScenes->prepare(scene, [this, scene] {
      capture(scene);
      m_playerScenes->finish();
      nextScene();
    });
    return;
  }
  prepare(scene);
  // The scene sets that hold the scene (made on first use) set it up, and each puts it back
  // once it is captured: the Home, Downloads and playlist pages, the account page, the Settings
  // tab, the Search tab.
  QList<std::function<void()>> finishes;
  const auto setUpIn = [this, &scene, &finishes](auto *&scenes) {
    using Scenes = std::remove_reference_t<decltype(*scenes)>;
    if (!Scenes::names().contains(scene)) return;
    if (!scenes) scenes = new Scenes(m_window, m_root, this);
    scenes->prepare(scene);
    finishes.append([scenes] { scenes->finish(); });
  };
  setUpIn(m_screenScenes);
  setUpIn(m_accountScenes);
  setUpIn(m_settingsScenes);
  setUpIn(m_searchScenes);
  setUpIn(m_browseScenes);
  setUpIn(m_desktopScenes);
  // The scenes' own steps (a dialog opened once its page is there) come within the settle time.
  const bool longScene = !finishes.isEmpty();
  waitUntil(
      QStringLiteral("scene %1").arg(scene), [this, scene] { return shown(scene); },
      [this, scene, finishes] {
        capture(scene);
        for (const auto &finish : finishes) finish();
        nextScene();
      },
      longScene ? 2 * kSettleMs : kSettleMs);
}

void ScreenshotDriver::prepare(const QString &scene) {
  ThemeController *theme = m_root->theme();
  // Every scene starts from the same look: classic, Home tab, empty search.
  waitForTask(theme->setBackgroundStyle(BackgroundStyle::classic));
  m_root->requestHomePage();
  m_root->setSelectedTab(0);
  m_root->setSearchText(QString());
  if (scene == QLatin1String("nav-search")) {
    m_root->setSelectedTab(1);
    m_root->setSearchText(QStringLiteral("Tarkan"));
  } else if (scene == QLatin1String("mini-player")) {
    play(QStringLiteral("with-cover"));
  } else if (scene == QLatin1String("player")) {
    play(QStringLiteral("with-cover"));
    m_root->requestOpenPlayer();
  } else if (scene == QLatin1String("player-no-cover")) {
    play(QStringLiteral("no-cover"));
    m_root->requestOpenPlayer();
  } else if (scene == QLatin1String("amoled")) {
    waitForTask(theme->setBackgroundStyle(BackgroundStyle::amoled));
  } else if (scene == QLatin1String("gradient")) {
    waitForTask(theme->setBackgroundStyle(BackgroundStyle::gradient));
  } else if (scene == QLatin1String("english")) {
    waitForTask(m_root->locale()->setLanguage(true));
  } else if (scene == QLatin1String("turkish")) {
    waitForTask(m_root->locale()->setLanguage(false));
  }
}

void ScreenshotDriver::play(const QString &nameContains) {
  // The demo library of scripts/screenshots: bring the songs folder in, then play the first
  // song whose file name contains `nameContains`, paused at a fixed point.
  try {
    const QList<LocalSong> songs = waitForTask(m_root->downloads().scanFolder());
    QList<LocalSong> all = waitForTask(m_root->settings().getLocalSongs());
    int index = 0;
    for (int i = 0; i < all.size(); ++i)
      if (all[i].path().contains(nameContains)) index = i;
    if (all.isEmpty() || !m_root->player()) return;
    waitForTask(m_root->player()->playLocalSongs(all, index));
    waitForTask(m_root->player()->seek(std::chrono::milliseconds(83000)));
    if (m_root->player()->isPlaying()) waitForTask(m_root->player()->togglePlay());
    Q_UNUSED(songs);
  } catch (...) {
  }
}

void ScreenshotDriver::captureAtSize(const QString &scene, QSize size) {
  const QRect before = m_window->geometry();
  m_window->showNormal();
  m_window->setGeometry(QRect(before.topLeft(), size));
  prepare(QStringLiteral("mini-player"));  // Home with a song in the mini player
  const auto shownAs = [this](const QString &name) { return [this, name] { return shown(name); }; };
  waitUntil(scene + QStringLiteral(" (Home)"), shownAs(QStringLiteral("mini-player")), [this, scene, before, shownAs] {
    if (!m_window) return nextScene();
    const QImage home = m_window->grabWindow();
    prepare(QStringLiteral("player"));
    waitUntil(scene + QStringLiteral(" (player)"), shownAs(QStringLiteral("player")), [this, scene, before, home] {
      if (!m_window) return nextScene();
      const QImage player = m_window->grabWindow();
      QImage both(home.width() + 16 + player.width(), std::max(home.height(), player.height()), QImage::Format_RGB32);
      both.fill(Qt::white);
      QPainter painter(&both);
      painter.drawImage(0, 0, home);
      painter.drawImage(home.width() + 16, 0, player);
      painter.end();
      both.save(QDir(m_outDir).filePath(scene + QStringLiteral(".png")));
      m_root->requestHomePage();
      m_window->setGeometry(before);
      nextScene();
    }, kSettleMs);
  }, kSettleMs);
}

void ScreenshotDriver::capture(const QString &scene) {
  if (!m_window) return;
  const QImage image = m_window->grabWindow();
  image.save(QDir(m_outDir).filePath(scene + QStringLiteral(".png")));
}
