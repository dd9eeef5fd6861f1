#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Which keys the shared controls answer: Enter and Space activate a button, the Menu key and
// Shift+F10 open a row's menu, the arrows and page keys move a slider. A key with Ctrl or Alt
// held belongs to the window's shortcuts.
class KeyLogic : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Return, Enter (the keypad's too) or Space with no modifier but the keypad's.
  Q_INVOKABLE static bool isActivation(int key, int modifiers);
  // The Menu key alone, or Shift+F10.
  Q_INVOKABLE static bool isMenu(int key, int modifiers);
  // A key a focused slider moves by: an arrow, Home, End, Page Up or Page Down, alone.
  Q_INVOKABLE static bool isSliderKey(int key, int modifiers);
};
