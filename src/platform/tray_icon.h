#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One entry of the tray icon's menu: what it says and whether it can be chosen now.
struct TrayMenuEntry {
  int id = 0;
  QString label;
  bool enabled = true;

  friend bool operator==(const TrayMenuEntry &, const TrayMenuEntry &) = default;
};

// The program's icon in the desktop's tray (the notification area), one adapter per platform
// (a StatusNotifierItem with its menu on the session bus on Linux; see docs/windows.md for the
// Windows design). The program gives it a tool tip and a menu and follows its clicks.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~TrayIcon() override = default;

  // Starts publishing the icon. False, quietly, when the platform has no place for it at all
  // (no session bus). Whether a tray shows it is told later, by hostPresentChanged().
  virtual bool start() = 0;
  // Whether a tray is there to show the icon (on Linux: a StatusNotifierWatcher that says a
  // host is registered). False until the platform has answered.
  virtual bool hostPresent() const = 0;
  // The tool tip: a title line and a line of text below it.
  virtual void setToolTip(const QString &title, const QString &text) = 0;
  // The menu's entries, in order.
  virtual void setMenu(const QList<TrayMenuEntry> &entries) = 0;

  // This platform's adapter, not started; nullptr where there is none.
  static std::unique_ptr<TrayIcon> createForPlatform();

 signals:
  void hostPresentChanged(bool present);
  // The icon was clicked (its primary action).
  void activated();
  // The menu's entry `id` was chosen.
  void menuEntryChosen(int id);
};
