/*
 * Shows the Settings tab, then scrolls it to one section after a fixed delay. Nothing reports when
 * the scroll is done, and finish() has nothing to undo.
 */
#include "harness/desktop_scenes.h"

#include "app/app_root.h"

#include <QQuickItem>
#include <QTimer>

namespace {
constexpr int kLayoutSettleMs = 400;  // the tab has laid out its cards
}

DesktopScenes::DesktopScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root) {}

QStringList DesktopScenes::names() { return {QStringLiteral("settings-desktop")}; }

void DesktopScenes::prepare(const QString &scene) {
  if (!names().contains(scene) || !m_window) return;
  m_root->setSelectedTab(3);
  QTimer::singleShot(kLayoutSettleMs, this, [this] {
    if (!m_window) return;
    QQuickItem *screen = m_window->findChild<QQuickItem *>(QStringLiteral("settingsScreen"));
    QQuickItem *target = m_window->findChild<QQuickItem *>(QStringLiteral("desktopSection"));
    // The window is looked up again above because it may be gone after the delay. A QML function
    // takes its arguments as QVariant, hence the wrapping.
    if (screen && target) QMetaObject::invokeMethod(screen, "scrollTo", Q_ARG(QVariant, QVariant::fromValue(target)));
  });
}
