#include "support/window_steps.h"

#include "app/app_window.h"
#include "platform/mpv_audio_player.h"
#include "services/locale_controller.h"
#include "support/library_env.h"

#include <QTest>

#include <algorithm>

namespace WindowSteps {

ProgramWindow::ProgramWindow(PreferenceStore *store)
    : m_theme(store), m_handler(std::make_unique<MpvAudioPlayer>()), m_root(&m_theme, &m_handler) {}

ProgramWindow::~ProgramWindow() {
  if (m_root.player()) TestSupport::await(m_root.player()->dispose());
}

bool ProgramWindow::open() {
  {
    LocaleController english;
    TestSupport::await(english.setLanguage(true));
  }
  TestSupport::await(m_theme.load());
  m_window = AppWindow::load(m_engine, m_root);
  if (!m_window || !QTest::qWaitForWindowExposed(m_window)) return false;
  return QTest::qWaitFor([&] { return m_root.player() && m_root.locale()->isEnglish(); }, 10000);
}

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
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
  return row;
}

bool settled(QQuickWindow *window) {
  QQuickItem *content = window->contentItem();
  for (QQuickItem *child : content->childItems())
    if (child->inherits("QQuickOverlay") && child->isVisible()) return false;
  QQuickItem *pages = window->findChild<QQuickItem *>(QStringLiteral("pages"));
  return pages && !pages->property("busy").toBool();
}

bool opened(QQuickWindow *window, const QString &name) {
  const QList<QObject *> popups = window->findChildren<QObject *>(name);
  return std::any_of(popups.begin(), popups.end(), [](QObject *popup) { return popup->property("opened").toBool(); });
}

void click(QQuickItem *item, qreal x) {
  QVERIFY(item);
  const QPointF local(x < 0 ? item->width() / 2 : x, item->height() / 2);
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

void typeText(QQuickWindow *window, const QString &text) {
  for (const QChar letter : text) QTest::keyClick(window, char(letter.toLatin1()));
}

bool openTab(QQuickWindow *window, int index) {
  if (!QTest::qWaitFor([&] { return settled(window); }, 5000)) return false;
  QQuickItem *button = named(window->contentItem(), QStringLiteral("navButton%1").arg(index));
  if (!button) return false;
  click(button);
  return true;
}

bool chooseFromRowMenu(QQuickItem *list, int row, const QString &entry) {
  QQuickItem *button = rowOf(list, row) ? named(rowOf(list, row), QStringLiteral("rowMenuButton")) : nullptr;
  if (!button) return false;
  click(button);
  QQuickItem *content = list->window()->contentItem();
  if (!QTest::qWaitFor([&] { return showing(content, entry) != nullptr; }, 5000)) return false;
  click(showing(content, entry));
  return true;
}

}  // namespace WindowSteps
