#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Tells whether an item's focus came from the keyboard: Tab, Shift+Tab, a shortcut, or the
// program moving it (a dialog that opens), not a click. The focus ring shows only then, so a
// mouse user sees no change.
class FocusWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

 public:
  using QObject::QObject;

  QQuickItem *target() const;
  void setTarget(QQuickItem *target);
  bool keyboard() const { return keyboard_; }

  // Whether a focus that arrived for `reason` is one the user should see.
  static bool shownFor(Qt::FocusReason reason);

 signals:
  void targetChanged();
  void keyboardChanged();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void setKeyboard(bool on);

  QPointer<QQuickItem> target_;
  bool keyboard_ = false;
  // Whether the focus was shown when it last left: a popup that hands it back keeps that.
  bool keyboardBeforeLeaving_ = false;
};

// Sends the focus back where it was when a popup (a dialog, a sheet) opened, once it closes.
// `popup` is the Popup; its parent item tells the window. A popup opened from inside another
// (a row's menu that opens a sheet, a sheet that hands over to a dialog) sends it back to where
// that one came from, and a popup that closes while another holds the focus leaves it there.
class FocusReturn : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)

 public:
  explicit FocusReturn(QObject *parent = nullptr);
  ~FocusReturn() override;

  QObject *popup() const { return popup_; }
  void setPopup(QObject *popup);

 signals:
  void popupChanged();

 private slots:
  void remember();
  void giveBack();

 private:
  QPointer<QObject> popup_;
  QPointer<QQuickItem> before_;
  // The items that held it, nearest first: where the focus goes when the item itself is gone
  // by the time the popup closes (a list's row that was made anew while the popup was open).
  QList<QPointer<QQuickItem>> holders_;
};

// What one layer hides from screen readers: the reader properties (the items' Accessible) it set
// to ignored. Layers overlap (a row's menu that opens a dialog and closes after it, a page
// opened over the tabs with a dialog over it): an item is read again only once the last layer
// that hid it has let it go. Items the program itself keeps ignored stay so.
class ReaderHold {
 public:
  ReaderHold() = default;
  ReaderHold(const ReaderHold &) = delete;
  ReaderHold &operator=(const ReaderHold &) = delete;
  ~ReaderHold() { release(); }

  // Hides every reader-visible item under `root` except `kept` and what it holds.
  void hold(QQuickItem *root, const QQuickItem *kept);
  void release();

 private:
  void hide(QQuickItem *item, const QQuickItem *kept);

  struct Held {
    QPointer<QObject> reader;
    QObject *key;  // its key among every layer's holds, still known once the item is gone
  };
  QList<Held> hidden_;
};

// While a modal popup (a dialog, a sheet) or a menu is open, a screen reader meets only it:
// every other item of the window a reader would meet is ignored meanwhile (what is drawn stays
// as it is) and read again once the last such popup over it closes. `popup` is the Popup.
class ReaderLayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)

 public:
  using QObject::QObject;

  QObject *popup() const { return popup_; }
  void setPopup(QObject *popup);

 signals:
  void popupChanged();

 private slots:
  void hold();
  void release();

 private:
  QPointer<QObject> popup_;
  ReaderHold hold_;
};

// While `kept` is set, a screen reader meets only it of what is under `item`: a stack's current
// page from the moment it is opened (not once its opening slide has ended and the pages under
// it have been hidden), or a list open over its page. What is drawn stays as it is.
class ReaderCover : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(QQuickItem *kept READ kept WRITE setKept NOTIFY keptChanged)

 public:
  using QObject::QObject;

  QQuickItem *item() const { return item_; }
  void setItem(QQuickItem *item);
  QQuickItem *kept() const { return kept_; }
  void setKept(QQuickItem *kept);

 signals:
  void itemChanged();
  void keptChanged();

 private:
  void cover();

  QPointer<QQuickItem> item_;
  QPointer<QQuickItem> kept_;
  ReaderHold hold_;
};
