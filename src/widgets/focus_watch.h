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
};

// While a modal popup (a dialog, a sheet) is open, a screen reader meets only it: every other
// item of the window a reader would meet is ignored meanwhile (what is drawn stays as it is)
// and read again once the popup closes. `popup` is the Popup.
class ReaderLayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)

 public:
  using QObject::QObject;
  ~ReaderLayer() override;

  QObject *popup() const { return popup_; }
  void setPopup(QObject *popup);

 signals:
  void popupChanged();

 private slots:
  void hold();
  void release();

 private:
  QPointer<QObject> popup_;
  // The reader properties (the items' Accessible) set to ignored while the popup is open.
  QList<QPointer<QObject>> ignored_;
};
