#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <functional>

class AppRoot;

// The screenshot scenes of the full-screen player's modes and up-next list: a queue of the
// demo library, paused, the player page open; "player-modes" with shuffle on and repeat one,
// "player-queue" with the up-next list open and its second row held in the middle of a drag
// (the list's drag state set as its handle sets it).
// Each scene is captured once the window shows its state. Used by the screenshot driver only.
class PlayerScenes : public QObject {
  Q_OBJECT

 public:
  PlayerScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);

  static QStringList names();
  // Sets the scene up and calls `ready` once the window shows it; a scene that does not come
  // within twenty seconds ends the run with an error naming it.
  void prepare(const QString &scene, std::function<void()> ready);
  // Lets go of a held row, closes the list and the page, and puts the modes back.
  void finish();

 private:
  QQuickItem *item(const QString &name) const;
  bool showsModes() const;
  bool showsQueue() const;
  // Shows `row` held by its handle, one and a half rows down.
  void startDrag(int row);
  void poll();

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  QTimer m_poll;
  std::function<bool()> m_shown;
  std::function<void()> m_ready;
  int m_polls = 0;
  QString m_scene;
  bool m_dragging = false;
  bool m_pausing = false;  // playing began and was paused
  QPointF m_handleAt{-1, -1};  // where the handle was at the last look
};
