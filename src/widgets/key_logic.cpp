/*
 * Each test masks the keypad flag out of the modifiers and compares the rest exactly, so any extra
 * modifier rejects the key.
 */
#include "widgets/key_logic.h"

namespace {
// Qt flags keypad keys with KeypadModifier; unmasked, the keypad's Enter would fail the NoModifier
// comparison.
int bareModifiers(int modifiers) { return modifiers & ~int(Qt::KeypadModifier); }
}  // namespace

bool KeyLogic::isActivation(int key, int modifiers) {
  if (bareModifiers(modifiers) != Qt::NoModifier) return false;
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

bool KeyLogic::isSliderKey(int key, int modifiers) {
  if (bareModifiers(modifiers) != Qt::NoModifier) return false;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

bool KeyLogic::isMenu(int key, int modifiers) {
  const int mods = bareModifiers(modifiers);
  if (key == Qt::Key_Menu) return mods == Qt::NoModifier;
  // Plain F10 and Ctrl+Shift+F10 are both refused.
  return key == Qt::Key_F10 && mods == Qt::ShiftModifier;
}
