#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Which keys the control with the focus uses itself, so that the window's shortcuts leave them
// to it, and the typing search of the song lists.
class FocusKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Whether `focus` (the window's active focus item) uses `key` with `modifiers` itself: a text
  // field every key; a slider the arrows (with any modifier), Home, End, Page Up and Page
  // Down; a list and its rows the plain arrows, those four, letters, Space and Enter; a button,
  // a tab or a switch Space and Enter.
  Q_INVOKABLE static bool takes(QQuickItem *focus, int key, int modifiers);

  // The row after `current` (going round past the end) whose title starts with `text`, case
  // aside; -1 when none does. The title is the rows' `title` role, or the `title` of their
  // `song` value.
  Q_INVOKABLE static int nextStartingWith(const QAbstractItemModel *model, int current, const QString &text);
};
