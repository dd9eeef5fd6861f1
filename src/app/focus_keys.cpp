/*
 * Sorts the focused item into a kind and answers from that kind whether a key belongs to it. Qt
 * Quick class names are combined with accessibility roles, so a custom control that declares a
 * role is recognised too. Apart from that, nextStartingWith() searches a model's rows by the start
 * of their titles. Nothing is kept between calls.
 */
#include "app/focus_keys.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QMetaProperty>
#include <QQuickItem>

namespace {

enum class Kind { Other, Text, Slider, List, Button };

QAccessible::Role roleOf(QQuickItem *item) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
  return face ? face->role() : QAccessible::NoRole;
}

Kind kindOf(QQuickItem *focus) {
  if (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit")) return Kind::Text;
  if (focus->inherits("QQuickSlider") || focus->inherits("QQuickRangeSlider")) return Kind::Slider;
  // The focused item or one of its parents up to the page: a list's row, or a list.
  for (QQuickItem *item = focus; item; item = item->parentItem()) {
    // The nearest match on the way up wins: an item with the slider role inside a list row is a
    // slider, not a list.
    if (item->inherits("QQuickListView") || item->inherits("QQuickGridView")) return Kind::List;
    switch (roleOf(item)) {
      case QAccessible::Slider: return Kind::Slider;
      case QAccessible::List:
      case QAccessible::ListItem: return Kind::List;
      default: break;
    }
  }
  // Buttons are tested only after the walk, so a button inside a list row counts as a list and
  // leaves the arrows to it as well.
  if (focus->inherits("QQuickAbstractButton")) return Kind::Button;
  switch (roleOf(focus)) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::MenuItem:
    case QAccessible::Link: return Kind::Button;
    default: return Kind::Other;
  }
}

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }
bool isPaging(int key) {
  return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}
bool isActivation(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

QString titleAt(const QAbstractItemModel &model, int row, int titleRole, int songRole) {
  const QModelIndex index = model.index(row, 0);
  if (titleRole >= 0) return model.data(index, titleRole).toString();
  const QVariant song = model.data(index, songRole);
  const QMetaObject *meta = song.metaType().metaObject();
  // A value whose type has no meta object yields an empty title, which cannot match because the
  // search text is not empty.
  if (!meta) return {};
  const int property = meta->indexOfProperty("title");
  return property < 0 ? QString() : meta->property(property).readOnGadget(song.constData()).toString();
}

}  // namespace

bool FocusKeys::takes(QQuickItem *focus, int key, int modifiers) {
  if (!focus) return false;
  // Keys from the number pad carry this modifier; without dropping it they would not count as
  // plain.
  const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
  switch (kindOf(focus)) {
    case Kind::Text: return true;
    case Kind::Slider: return isArrow(key) || (mods == Qt::NoModifier && isPaging(key));
    case Kind::List:
      // Digits stay with the list as well as letters. With Shift, Ctrl or Alt held, the key is
      // left to the window.
      return mods == Qt::NoModifier && (isArrow(key) || isPaging(key) || isActivation(key) ||
                                        (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9));
    case Kind::Button: return mods == Qt::NoModifier && isActivation(key);
    case Kind::Other: return false;
  }
  return false;
}

int FocusKeys::nextStartingWith(const QAbstractItemModel *model, int current, const QString &text) {
  if (!model || text.isEmpty()) return -1;
  const QHash<int, QByteArray> roles = model->roleNames();
  const int titleRole = roles.key("title", -1);
  const int songRole = roles.key("song", -1);
  if (titleRole < 0 && songRole < 0) return -1;
  const int count = model->rowCount();
  for (int step = 1; step <= count; ++step) {
    // The search wraps and tries the current row last. With 5 rows and current 3 the order is 4,
    // 0, 1, 2, 3; with a negative current it is 0 to 4. An empty model never enters the loop, so
    // there is no division by zero.
    const int row = ((current < 0 ? -1 : current) + step) % count;
    if (titleAt(*model, row, titleRole, songRole).trimmed().startsWith(text, Qt::CaseInsensitive)) return row;
  }
  return -1;
}
