#include "widgets/focus_watch.h"

#include <QFocusEvent>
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
}

void FocusReturn::giveBack() {
  QQuickItem *item = before_;
  before_ = nullptr;
  if (item && item->isVisible() && item->isEnabled() && item->window())
    item->forceActiveFocus(Qt::PopupFocusReason);
}
