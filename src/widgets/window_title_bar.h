#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class WindowChannel;

// The logic of the window's own caption: the maximised flag and the window actions (minimise,
// maximise/restore, close, move, resize from an edge), all sent through the "virel/window"
// channel. The flag is re-read whenever the channel reports a change of the window's state
// (the host follows the window, whoever changed it) and when a host is registered. The view
// (WindowTitleBar.qml) draws the bar.
class WindowTitleBarController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)

 public:
  explicit WindowTitleBarController(QObject *parent = nullptr);
  // Tests hand in their own channel.
  WindowTitleBarController(WindowChannel *channel, QObject *parent = nullptr);

  bool maximized() const { return m_maximized; }

  // Re-reads "isMaximized"; any failure is ignored and the flag keeps its value.
  Q_INVOKABLE void refreshState();
  Q_INVOKABLE void minimize();
  // Toggles maximise/restore, then re-reads the state at once (without awaiting the toggle).
  Q_INVOKABLE void maximize();
  Q_INVOKABLE void close();
  // Hands the press to the system's window move; re-reads the state when that completes.
  Q_INVOKABLE void startDrag();
  // Hands the press on a resize grip to the system's window resize; `edges` are Qt::Edges.
  Q_INVOKABLE void startResize(int edges);

  QCoro::Task<> refreshStateAsync();

 signals:
  void maximizedChanged();

 private:
  void send(const QString &method, const QVariant &argument = {});
  QCoro::Task<> startDragAsync();

  WindowChannel *m_channel;
  bool m_maximized = false;
};
