/*
 * Finds items in a running window by walking the visible item tree, clicks them with synthetic
 * mouse events, and starts and stops the program around a test. Lookups answer null when nothing
 * fits, while click() fails the test through QVERIFY. RunningApp's constructor loads the theme,
 * then the window, then waits for the account; its destructor lets running loads end before the
 * members are destroyed.
 */
#include "support/window_driver.h"

#include "app/app_window.h"
#include "platform/mpv_audio_player.h"
#include "services/preference_store.h"
#include "support/library_env.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace TestSupport {

// Depth first, a parent before its children; a hidden item ends the search of its whole branch.
QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches) {
  if (!root || !root->isVisible()) return nullptr;
  if (matches(root)) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = findVisible(child, matches)) return found;
  return nullptr;
}

QQuickItem *named(QQuickItem *root, const QString &name) {
  return findVisible(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

QQuickItem *showing(QQuickItem *root, const QString &text) {
  return findVisible(root, [&](QQuickItem *item) {
    return item->metaObject()->indexOfProperty("text") >= 0 && item->property("text").toString() == text &&
           item->opacity() > 0;
  });
}

QQuickItem *rowOf(QQuickItem *list, int index) {
  QQuickItem *row = nullptr;
  // A list view creates items only around its visible part, so a row far off gives null.
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
  return row;
}

bool settled(QQuickWindow *window) {
  QQuickItem *content = window->contentItem();
  for (QQuickItem *child : content->childItems())
    if (child->inherits("QQuickOverlay") && child->isVisible()) return false;
  QQuickItem *pages = window->findChild<QQuickItem *>(QStringLiteral("pages"));
  // A window without a `pages` item never counts as settled.
  return pages && !pages->property("busy").toBool();
}

bool opened(QQuickWindow *window, const QString &name) {
  const QList<QObject *> popups = window->findChildren<QObject *>(name);
  // Several popups may carry the same name; one that is open is enough.
  return std::any_of(popups.begin(), popups.end(), [](QObject *popup) { return popup->property("opened").toBool(); });
}

void click(QQuickItem *item, qreal x) {
  QVERIFY(item);
  const QPointF local(x < 0 ? item->width() / 2 : x, item->height() / 2);
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

bool openTab(QQuickWindow *window, int index) {
  if (!QTest::qWaitFor([&] { return settled(window); }, 5000)) return false;
  QQuickItem *button = named(window->contentItem(), QStringLiteral("navButton%1").arg(index));
  if (!button) return false;
  click(button);
  return true;
}

RunningApp::RunningApp()
    : theme(PreferenceStore::instance()), handler(std::make_unique<MpvAudioPlayer>()), root(&theme, &handler) {
  await(theme.load());
  // The account service's load (started by the window) reads the secret store: it finishes
  // before the test goes on, so that it never outlives this program's store.
  QSignalSpy accountLoaded(root.account(), &AccountService::changed);
  // The spy has to exist before the window is loaded, or a change signalled during the load would
  // be missed.
  window = AppWindow::load(engine, root);
  if (window) QTest::qWaitForWindowExposed(window);
  QTest::qWaitFor([&] { return accountLoaded.count() > 0; }, 30000);
}

RunningApp::~RunningApp() {
  // The tabs' first loads (the folder sync above all) finish before their services go.
  if (window) {
    QTest::qWaitFor(
        [this] {
          // A screen or controller that is not there counts as done, and so does a flag the
          // controller lacks, since an invalid property reads as false.
          for (const char *screen : {"downloadsScreen", "homeScreen", "searchScreen"}) {
            QQuickItem *item = window->findChild<QQuickItem *>(QLatin1String(screen));
            QObject *controller = item ? item->property("controller").value<QObject *>() : nullptr;
            if (controller && (controller->property("loading").toBool() || controller->property("scanning").toBool() ||
                               controller->property("libraryLoading").toBool()))
              return false;
          }
          return true;
        },
        60000);
  }
  // The player is disposed while handler and root still exist; the members go after this body.
  if (root.player()) await(root.player()->dispose(), 20000);
}

}  // namespace TestSupport
