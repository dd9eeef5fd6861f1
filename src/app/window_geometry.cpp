/*
 * Turns a window's placement into preference text and back, picks the rectangle to open with, and
 * records the placement while the window lives. Stored text is checked on reading, so place() gets
 * either a complete placement or none, and without a usable one it falls back to a centred
 * default. The keeper starts from the stored placement, folds the window's changes into it, and
 * lets a short timer gather a burst of them into one write.
 */
#include "app/window_geometry.h"

#include "services/preference_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <boost/json.hpp>

#include <algorithm>

namespace json = boost::json;

namespace WindowGeometry {

QString toJson(const Placement &placement) {
  json::object object;
  object["x"] = placement.normal.x();
  object["y"] = placement.normal.y();
  object["width"] = placement.normal.width();
  object["height"] = placement.normal.height();
  object["maximized"] = placement.maximized;
  return QString::fromStdString(json::serialize(object));
}

std::optional<Placement> fromJson(const QString &text) {
  json::error_code error;
  const QByteArray bytes = text.toUtf8();
  json::value value = json::parse(json::string_view(bytes.constData(), std::size_t(bytes.size())), error);
  if (error || !value.is_object()) return std::nullopt;
  const json::object &object = value.as_object();
  auto integer = [&](const char *name) -> std::optional<int> {
    const json::value *member = object.if_contains(name);
    // Only whole numbers pass: 1100.0 is parsed as a double and makes the whole placement be
    // refused.
    if (!member || !member->is_int64()) return std::nullopt;
    const std::int64_t number = member->as_int64();
    // The bound keeps sums such as x + width far inside int: at most 2,000,000.
    if (number < -1000000 || number > 1000000) return std::nullopt;
    return int(number);
  };
  const auto x = integer("x"), y = integer("y"), width = integer("width"), height = integer("height");
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  Placement placement;
  placement.normal = QRect(*x, *y, *width, *height);
  // A missing or non-boolean flag counts as false; unlike the four numbers, it does not reject the
  // placement.
  const json::value *maximized = object.if_contains("maximized");
  placement.maximized = maximized && maximized->is_bool() && maximized->as_bool();
  return placement;
}

std::optional<Placement> read(const PreferenceStore &store) {
  const std::optional<QString> text = store.getString(kKey);
  return text ? fromJson(*text) : std::nullopt;
}

void write(PreferenceStore &store, const Placement &placement) { store.setString(kKey, toJson(placement)); }

namespace {

QSize within(QSize size, const QRect &screen) {
  // The minimum wins over a smaller screen: 1100 x 760 on a 1366 x 500 area gives 1100 x 600.
  const QSize room = screen.size().expandedTo(kMinimumSize);
  return size.expandedTo(kMinimumSize).boundedTo(room);
}

}  // namespace

QRect place(const std::optional<Placement> &saved, const QList<QRect> &screens, const QRect &primary) {
  if (saved) {
    const QRect &normal = saved->normal;
    const QRect caption(normal.x(), normal.y(), normal.width(), kCaptionHeight);
    for (const QRect &screen : screens) {
      const QRect shown = caption.intersected(screen);
      if (shown.width() < kCaptionOnScreen.width() || shown.height() < kCaptionOnScreen.height()) continue;
      // The window as it would open on this screen: at least half of it on the screen.
      const QRect opened(normal.topLeft(), within(normal.size(), screen));
      const QRect inside = opened.intersected(screen);
      // On a 1920 x 1080 screen at 0,0, a 1000 x 700 window at x 1400, y 100 has 520 x 700 inside:
      // 728,000 against 700,000, accepted. At x 1500 it is 588,000, and the next screen is tried.
      if (2 * qint64(inside.width()) * inside.height() >= qint64(opened.width()) * opened.height()) return opened;
    }
  }
  const QSize size = within(kDefaultSize, primary);
  // QRect::center() rounds down for even sizes, hence the added point: 1920 wide gives 959 - 550 +
  // 1 = 410, with equal margins on both sides.
  return QRect(primary.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1), size);
}

QList<QRect> availableScreens() {
  QList<QRect> areas;
  if (QScreen *primary = QGuiApplication::primaryScreen()) areas.append(primary->availableGeometry());
  for (QScreen *screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) areas.append(screen->availableGeometry());
  return areas;
}

}  // namespace WindowGeometry

WindowGeometryKeeper::WindowGeometryKeeper(QWindow *window, PreferenceStore *store, QObject *parent)
    : QObject(parent), m_window(window), m_store(store) {
  m_saveTimer.setSingleShot(true);
  m_saveTimer.setInterval(500);
  connect(&m_saveTimer, &QTimer::timeout, this, &WindowGeometryKeeper::save);
  if (const auto saved = m_store ? WindowGeometry::read(*m_store) : std::nullopt) {
    m_placement = *saved;
    m_seen = true;
  }
  if (!m_window) return;
  for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
    connect(m_window, signal, this, &WindowGeometryKeeper::follow);
  connect(m_window, &QWindow::windowStateChanged, this, &WindowGeometryKeeper::follow);
  connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) save();  // closed: written at once
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowGeometryKeeper::save);
  follow();
}

WindowGeometryKeeper::~WindowGeometryKeeper() {
  if (m_saveTimer.isActive()) save();
}

void WindowGeometryKeeper::follow() {
  if (!m_window || !m_window->isVisible()) return;
  const Qt::WindowStates states = m_window->windowStates();
  if (states & Qt::WindowMinimized) return;  // a minimised window keeps what it had
  const bool maximized = states & (Qt::WindowMaximized | Qt::WindowFullScreen);
  // Starting from the last placement keeps the normal rectangle while the window is maximised or
  // full screen.
  WindowGeometry::Placement next = m_placement;
  next.maximized = maximized;
  if (!maximized) next.normal = m_window->geometry();
  if (m_seen && next == m_placement) return;
  m_placement = next;
  m_seen = true;
  // Restarts the wait, so a steady drag is written once, 500 ms after its last step.
  m_saveTimer.start();
}

void WindowGeometryKeeper::save() {
  // A direct save also cancels the pending one, which would write the same placement again.
  m_saveTimer.stop();
  if (m_seen && m_store) WindowGeometry::write(*m_store, m_placement);
}
