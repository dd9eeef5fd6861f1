#include "widgets/focus_watch.h"

#include <QFocusEvent>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

QQuickItem *FocusWatch::target() const { return target_; }

void FocusWatch::setTarget(QQuickItem *target) {
  if (target_ == target) return;
  if (target_) target_->removeEventFilter(this);
  target_ = target;
  if (target_) target_->installEventFilter(this);
  setKeyboard(false);
  emit targetChanged();
}

bool FocusWatch::shownFor(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
      return true;
    default:
      return false;
  }
}

bool FocusWatch::eventFilter(QObject *watched, QEvent *event) {
  if (watched == target_) {
    if (event->type() == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
      setKeyboard(reason == Qt::PopupFocusReason ? keyboardBeforeLeaving_ : shownFor(reason));
    } else if (event->type() == QEvent::FocusOut) {
      keyboardBeforeLeaving_ = keyboard_;
      setKeyboard(false);
    }
  }
  return QObject::eventFilter(watched, event);
}

void FocusWatch::setKeyboard(bool on) {
  if (keyboard_ == on) return;
  keyboard_ = on;
  emit keyboardChanged();
}

namespace {

// Every FocusReturn, to find the one of a popup.
QList<FocusReturn *> &focusReturns() {
  static QList<FocusReturn *> all;
  return all;
}

// The popup whose item holds `item` (a popup owns its item), or null.
QObject *popupHolding(QQuickItem *item) {
  for (; item; item = item->parentItem())
    if (item->inherits("QQuickPopupItem")) return item->parent();
  return nullptr;
}

}  // namespace

FocusReturn::FocusReturn(QObject *parent) : QObject(parent) { focusReturns().append(this); }

FocusReturn::~FocusReturn() { focusReturns().removeOne(this); }

void FocusReturn::setPopup(QObject *popup) {
  if (popup_ == popup) return;
  if (popup_) disconnect(popup_, nullptr, this, nullptr);
  popup_ = popup;
  if (popup_) {
    // Popup is not public C++ API: its signals are joined by name.
    connect(popup_, SIGNAL(aboutToShow()), this, SLOT(remember()));
    connect(popup_, SIGNAL(closed()), this, SLOT(giveBack()));
  }
  emit popupChanged();
}

void FocusReturn::remember() {
  before_ = nullptr;
  auto *host = popup_ ? popup_->property("parent").value<QQuickItem *>() : nullptr;
  if (host && host->window()) before_ = host->window()->activeFocusItem();
  // Opened from inside another popup, which is about to close: the focus goes back to where
  // that one was opened from.
  holders_.clear();
  if (QObject *outer = popupHolding(before_); outer && outer != popup_) {
    for (const FocusReturn *other : std::as_const(focusReturns()))
      if (other->popup_ == outer && other->before_) {
        before_ = other->before_;
        holders_ = other->holders_;
      }
  }
  if (holders_.isEmpty() && before_)
    for (QQuickItem *holder = before_->parentItem(); holder; holder = holder->parentItem()) holders_.append(holder);
}

void FocusReturn::giveBack() {
  const auto usable = [](const QQuickItem *item) {
    return item && item->isVisible() && item->isEnabled() && item->window();
  };
  QQuickItem *item = before_;
  before_ = nullptr;
  const QList<QPointer<QQuickItem>> holders = std::exchange(holders_, {});
  // The item is gone or hidden: the list that held it (which gives the focus to its current
  // row), else the nearest control that takes the focus.
  if (!usable(item)) {
    item = nullptr;
    for (const QPointer<QQuickItem> &holder : holders)
      if (usable(holder) && holder->inherits("QQuickItemView")) {
        item = holder;
        break;
      }
    for (qsizetype i = 0; !item && i < holders.size(); ++i)
      if (usable(holders[i]) && holders[i]->activeFocusOnTab()) item = holders[i];
  }
  if (!item) return;
  // A popup opened meanwhile has the focus: it gives it back once it closes.
  QObject *holder = popupHolding(item->window()->activeFocusItem());
  if (holder && holder != popup_ && holder->property("visible").toBool()) return;
  item->forceActiveFocus(Qt::PopupFocusReason);
}

namespace {

// An item's reader properties (its attached Accessible, a child object of the item), or null
// when readers do not meet it.
QObject *readerProperties(QQuickItem *item) {
  for (QObject *child : item->children())
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
  return nullptr;
}

// How many open layers keep each item's reader properties ignored.
QHash<QObject *, int> &holds() {
  static QHash<QObject *, int> counts;
  return counts;
}

}  // namespace

void ReaderHold::hold(QQuickItem *root, const QQuickItem *kept) {
  release();
  if (root) hide(root, kept);
}

void ReaderHold::hide(QQuickItem *item, const QQuickItem *kept) {
  if (item == kept) return;
  if (QObject *reader = readerProperties(item)) {
    const bool layered = holds().contains(reader);
    if (layered || !reader->property("ignored").toBool()) {
      reader->setProperty("ignored", true);
      ++holds()[reader];
      hidden_.append(Held{reader, reader});
    }
  }
  for (QQuickItem *child : item->childItems()) hide(child, kept);
}

void ReaderHold::release() {
  for (const auto &[reader, key] : std::as_const(hidden_)) {
    const auto held = holds().find(key);
    if (!reader) {  // gone while hidden
      if (held != holds().end()) holds().erase(held);
      continue;
    }
    if (held != holds().end() && --held.value() > 0) continue;
    if (held != holds().end()) holds().erase(held);
    // An item being taken apart (its reader properties outlive it by a moment) is left alone.
    if (qobject_cast<QQuickItem *>(reader->parent())) reader->setProperty("ignored", false);
  }
  hidden_.clear();
}

void ReaderLayer::setPopup(QObject *popup) {
  if (popup_ == popup) return;
  if (popup_) disconnect(popup_, nullptr, this, nullptr);
  release();
  popup_ = popup;
  if (popup_) {
    // Popup is not public C++ API: its signals are joined by name.
    connect(popup_, SIGNAL(aboutToShow()), this, SLOT(hold()));
    connect(popup_, SIGNAL(aboutToHide()), this, SLOT(release()));
  }
  emit popupChanged();
}

void ReaderLayer::hold() {
  hold_.release();
  // A modal popup, or a menu: while a menu is open the keyboard is in it as in a dialog.
  if (!popup_ || !(popup_->property("modal").toBool() || popup_->inherits("QQuickMenu"))) return;
  auto *content = popup_->property("contentItem").value<QQuickItem *>();
  QQuickItem *own = content;
  while (own && !own->inherits("QQuickPopupItem")) own = own->parentItem();
  if (!own || !own->window()) return;
  hold_.hold(own->window()->contentItem(), own);
}

void ReaderLayer::release() { hold_.release(); }

void ReaderCover::setItem(QQuickItem *item) {
  if (item_ == item) return;
  item_ = item;
  cover();
  emit itemChanged();
}

void ReaderCover::setKept(QQuickItem *kept) {
  if (kept_ == kept) return;
  kept_ = kept;
  cover();
  emit keptChanged();
}

void ReaderCover::cover() {
  hold_.release();
  // With no page kept (none open yet) nothing is covered; nor while the stack is taken apart (it
  // has left its window first).
  if (item_ && kept_ && item_->window()) hold_.hold(item_, kept_);
}
