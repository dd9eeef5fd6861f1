#pragma once

#include "platform/window_host.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>

// The window host on Qt's own window API: a frameless window minimised, maximised, restored,
// closed, moved and resized. Moves and resizes go to the window manager (startSystemMove,
// startSystemResize); where there is none that takes them (a bare X server, the offscreen
// test display) the host follows the held mouse itself until the button is released, so
// the window moves and resizes the same way there. A maximised window that is dragged is
// restored first and keeps the cursor over the same part of its caption.
class QtWindowHost : public WindowHost {
  Q_OBJECT

 public:
  explicit QtWindowHost(QWindow *window = nullptr, QObject *parent = nullptr);
  // Follows `window` from now on (its state changes, its mouse); says stateChanged().
  void setWindow(QWindow *window);
  QWindow *window() const { return m_window; }

  QCoro::Task<QVariant> handle(const QString &method, const QVariant &argument = {}) override;

  // The geometry a resize from `edges` gives when the mouse moved by `delta` since the press
  // on `start`: the grabbed edges follow the mouse, the others stay, and the size keeps
  // within `minimum`..`maximum` (the opposite edge never moves).
  static QRect resized(const QRect &start, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void startMove();
  void startResize(Qt::Edges edges);

  QPointer<QWindow> m_window;
  QSize m_normalSize;  // the size while neither maximised nor minimised
  QPoint m_lastMouse;  // global position of the last mouse press or move seen
  // The host's own move or resize, while the window manager does not do it.
  enum class Follow { None, Move, Resize };
  Follow m_follow = Follow::None;
  Qt::Edges m_edges;
  QPoint m_pressAt;
  QRect m_startGeometry;
};
