/*
 * Carries out named window commands and, where the window manager takes no move or resize, does it
 * from mouse events. handle() picks the action; startMove() and startResize() ask the system first
 * and otherwise record the mode, the press point and the starting geometry. eventFilter() then
 * applies each mouse move to that geometry until a button is released. It also keeps m_lastMouse
 * current, so the press has to pass through the filter before a drag or resize command arrives.
 */
#include "platform/qt_window_host.h"

#include "foundation/errors.h"

#include <QMouseEvent>

#include <algorithm>

QtWindowHost::QtWindowHost(QWindow *window, QObject *parent) : WindowHost(parent) { setWindow(window); }

void QtWindowHost::setWindow(QWindow *window) {
  if (m_window == window) return;
  if (m_window) {
    m_window->removeEventFilter(this);
    // Drops the old window's connections, the size lambdas included, since they were made with
    // this object as context. Otherwise the old window would go on reporting state changes here.
    disconnect(m_window, nullptr, this, nullptr);
  }
  m_window = window;
  m_follow = Follow::None;
  if (m_window) {
    m_window->installEventFilter(this);
    connect(m_window, &QWindow::windowStateChanged, this, &WindowHost::stateChanged);
    // Sizes seen while maximised, minimised or full screen are passed over, so m_normalSize keeps
    // the size to return to. startMove() relies on it.
    auto noteNormalSize = [this] {
      if (m_window && m_window->windowState() == Qt::WindowNoState) m_normalSize = m_window->size();
    };
    connect(m_window, &QWindow::widthChanged, this, noteNormalSize);
    connect(m_window, &QWindow::heightChanged, this, noteNormalSize);
    noteNormalSize();
  }
  emit stateChanged();
}

// As this is a coroutine, its exceptions reach the caller when the task is awaited.
QCoro::Task<QVariant> QtWindowHost::handle(const QString &method, const QVariant &argument) {
  if (!m_window) throw ChannelError(QStringLiteral("The window is gone"));
  QWindow *window = m_window;
  const bool maximized = window->windowStates().testFlag(Qt::WindowMaximized);
  if (method == QLatin1String("isMaximized")) co_return QVariant(maximized);
  if (method == QLatin1String("minimize")) {
    window->showMinimized();
  } else if (method == QLatin1String("maximize")) {
    // "maximize" is a toggle: on a maximised window it restores.
    if (maximized)
      window->showNormal();
    else
      window->showMaximized();
  } else if (method == QLatin1String("close")) {
    window->close();
  } else if (method == QLatin1String("startDrag")) {
    startMove();
  } else if (method == QLatin1String("startResize")) {
    bool ok = false;
    const int edges = argument.toInt(&ok);
    // Zero is refused along with non-numbers because it names no edge. The value is a set of
    // Qt::Edge bits: 3 is top (1) plus left (2), the top-left corner.
    if (!ok || edges == 0) throw ChannelError(QStringLiteral("startResize needs the edges to move"));
    startResize(Qt::Edges(edges));
  } else {
    throw ChannelError(QStringLiteral("Unknown window method \"%1\"").arg(method));
  }
  co_return QVariant();
}

void QtWindowHost::startMove() {
  QWindow *window = m_window;
  if (window->windowStates().testFlag(Qt::WindowMaximized)) {
    // Restored under the cursor: the same share of the caption's width lies left of it.
    const QRect before = window->geometry();
    // Measured before showNormal() changes the geometry. With the window at x 0, 1920 wide, and
    // the mouse at 1440, the share is 0.75; restored to 800 wide, the left edge goes to 1440 - 600
    // = 840.
    const double share = before.width() > 0 ? double(m_lastMouse.x() - before.x()) / before.width() : 0.5;
    const int fromTop = m_lastMouse.y() - before.y();
    window->showNormal();
    // The restored size: the window system may apply it only later.
    const QSize size = m_normalSize.isValid() ? m_normalSize : window->geometry().size();
    window->setPosition(m_lastMouse.x() - int(share * size.width()), m_lastMouse.y() - fromTop);
  }
  if (window->startSystemMove()) return;
  m_follow = Follow::Move;
  m_pressAt = m_lastMouse;
  // Taken after a possible restore, so the following moves start from the restored window.
  m_startGeometry = window->geometry();
}

void QtWindowHost::startResize(Qt::Edges edges) {
  QWindow *window = m_window;
  if (window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;  // no grips then
  if (window->startSystemResize(edges)) return;
  m_follow = Follow::Resize;
  m_edges = edges;
  m_pressAt = m_lastMouse;
  m_startGeometry = window->geometry();
}

QRect QtWindowHost::resized(const QRect &start, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum) {
  auto span = [](int size, int low, int high) { return std::clamp(size, std::max(low, 1), std::max(high, low)); };
  int left = start.left(), top = start.top(), width = start.width(), height = start.height();
  if (edges & Qt::LeftEdge) {
    width = span(start.width() - delta.x(), minimum.width(), maximum.width());
    // The left edge is worked out from the clamped width, which keeps the right edge still. From
    // left 100 and width 400, a delta of 350 with minimum 200 asks for 50, gets 200, and left
    // becomes 100 + 400 - 200 = 300; the right side stays at 500. The top edge below works the
    // same way.
    left = start.left() + start.width() - width;
  } else if (edges & Qt::RightEdge) {
    width = span(start.width() + delta.x(), minimum.width(), maximum.width());
  }
  if (edges & Qt::TopEdge) {
    height = span(start.height() - delta.y(), minimum.height(), maximum.height());
    top = start.top() + start.height() - height;
  } else if (edges & Qt::BottomEdge) {
    height = span(start.height() + delta.y(), minimum.height(), maximum.height());
  }
  return QRect(left, top, width, height);
}

bool QtWindowHost::eventFilter(QObject *watched, QEvent *event) {
  if (watched != m_window) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
      const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
      m_lastMouse = global;
      if (m_follow == Follow::None || event->type() != QEvent::MouseMove) return false;
      // The delta counts from the press, not from the previous move, so rounding and clamping do
      // not add up: a resize held at its minimum picks up the mouse again at the same spot.
      const QPoint delta = global - m_pressAt;
      if (m_follow == Follow::Move)
        m_window->setPosition(m_startGeometry.topLeft() + delta);
      else
        m_window->setGeometry(
            resized(m_startGeometry, m_edges, delta, m_window->minimumSize(), m_window->maximumSize()));
      return true;  // the window's own items do not see the moves of a move or resize
    }
    case QEvent::MouseButtonRelease:
      // The release of any button ends the follow, and the event still goes on to the window.
      m_follow = Follow::None;
      return false;
    default:
      return false;
  }
}
