#include "harness/player_scenes.h"

#include "app/app_root.h"
#include "foundation/guarded.h"
#include "services/download_service.h"
#include "services/player_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QCoreApplication>

namespace {
constexpr int kPollMs = 50;
constexpr int kGiveUpPolls = 400;  // twenty seconds
}  // namespace

PlayerScenes::PlayerScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root) {
  m_poll.setInterval(kPollMs);
  connect(&m_poll, &QTimer::timeout, this, &PlayerScenes::poll);
}

QStringList PlayerScenes::names() { return {QStringLiteral("player-modes"), QStringLiteral("player-queue")}; }

QQuickItem *PlayerScenes::item(const QString &name) const {
  // Through the visual tree: a list's rows have no object parent.
  std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
    if (at->objectName() == name) return at;
    for (QQuickItem *child : at->childItems())
      if (QQuickItem *found = find(child)) return found;
    return nullptr;
  };
  return m_window ? find(m_window->contentItem()) : nullptr;
}

bool PlayerScenes::showsModes() const {
  QQuickItem *pages = item(QStringLiteral("pages"));
  QQuickItem *shuffle = item(QStringLiteral("shuffleButton"));
  QQuickItem *repeat = item(QStringLiteral("repeatButton"));
  return pages && !pages->property("busy").toBool() && shuffle && shuffle->isVisible() &&
         shuffle->property("active").toBool() && repeat && repeat->property("mode").toString() == u"one";
}

bool PlayerScenes::showsQueue() const {
  QQuickItem *view = item(QStringLiteral("queueView"));
  QQuickItem *list = item(QStringLiteral("queueList"));
  return showsModes() && view && view->isVisible() && list && list->property("count").toInt() >= 3 &&
         view->property("dragFrom").toInt() == 1 && view->property("dragTo").toInt() == 2;
}

void PlayerScenes::prepare(const QString &scene, std::function<void()> ready) {
  m_ready = std::move(ready);
  m_scene = scene;
  m_polls = 0;
  m_pausing = false;
  PlayerService *player = m_root->player();
  if (player) {
    try {
      // The demo library as the queue, the song with a cover current, paused.
      waitForTask(m_root->downloads().scanFolder());
      const QList<LocalSong> all = waitForTask(m_root->settings().getLocalSongs());
      int index = 0;
      for (int i = 0; i < all.size(); ++i)
        if (all[i].path().contains(QLatin1String("with-cover"))) index = i;
      waitForTask(player->setShuffle(false));
      if (!all.isEmpty()) waitForTask(player->playLocalSongs(all, index));
      waitForTask(player->setShuffle(true));
      waitForTask(player->setRepeatMode(QStringLiteral("one")));
    } catch (...) {
    }
  }
  m_root->requestOpenPlayer();
  // Paused once playing has begun (the engine starts it a moment after the load).
  auto paused = [this] {
    PlayerService *player = m_root->player();
    if (!player || !player->hasCurrent()) return false;
    if (player->isPlaying() && !std::exchange(m_pausing, true))
      Guarded::run(player->togglePlay(), QStringLiteral("scene -> pause"));
    return m_pausing && !player->isPlaying();
  };
  if (scene == u"player-queue") {
    m_shown = [this, paused] {
      if (!paused() || !showsModes()) return false;
      QQuickItem *page = item(QStringLiteral("playerScreen"));
      if (page && !page->property("queueShown").toBool()) {
        page->setProperty("queueShown", true);
        return false;  // the list lays its rows out first
      }
      // The handle is held once it has come to rest where the list placed it.
      QQuickItem *handle = item(QStringLiteral("dragHandle1"));
      if (!m_dragging && handle && handle->isVisible() && handle->width() > 0) {
        const QPointF at = handle->mapToScene(QPointF(0, 0));
        if (at == std::exchange(m_handleAt, at)) startDrag(1);
      }
      return showsQueue();
    };
  } else {
    m_shown = [this, paused] { return paused() && showsModes(); };
  }
  m_poll.start();
}

void PlayerScenes::poll() {
  if (!m_window) return m_poll.stop();
  if (m_shown()) {
    m_poll.stop();
  } else if (++m_polls >= kGiveUpPolls) {
    // A scene that never shows its state fails the run, with its name.
    m_poll.stop();
    qCritical("Screenshots: scene %s did not come within %d s", qPrintable(m_scene), kGiveUpPolls * kPollMs / 1000);
    QCoreApplication::exit(3);
    return;
  } else {
    return;
  }
  // The frame after the state arrived: what is captured shows it.
  QMetaObject::invokeMethod(this, [this] { if (m_ready) std::exchange(m_ready, nullptr)(); }, Qt::QueuedConnection);
}

void PlayerScenes::startDrag(int row) {
  // The list's drag state as its handle sets it while held: the row lifted and one and a half
  // rows further down, the landing place marked.
  QQuickItem *view = item(QStringLiteral("queueView"));
  QQuickItem *body = item(QStringLiteral("queueRow%1").arg(row));
  if (!view || !body) return;
  m_dragging = true;
  view->setProperty("dragFrom", row);
  view->setProperty("dragTo", row + 1);
  body->setY(view->property("rowHeight").toReal() * 1.4);
}

void PlayerScenes::finish() {
  m_poll.stop();
  m_ready = nullptr;
  if (QQuickItem *view = item(QStringLiteral("queueView"))) {
    view->setProperty("dragFrom", -1);
    view->setProperty("dragTo", -1);
  }
  if (QQuickItem *body = item(QStringLiteral("queueRow1"))) body->setY(0);
  m_dragging = false;
  m_handleAt = QPointF(-1, -1);
  if (QQuickItem *page = item(QStringLiteral("playerScreen"))) page->setProperty("queueShown", false);
  if (PlayerService *player = m_root->player()) {
    try {
      waitForTask(player->setShuffle(false));
      waitForTask(player->setRepeatMode(QStringLiteral("all")));
    } catch (...) {
    }
  }
  m_root->requestHomePage();
}
