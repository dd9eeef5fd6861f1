/*
 * Picks the desktop adapters at build time: with VIREL_HAVE_DBUS defined both factories create a
 * Linux adapter, otherwise both return nullptr, so a caller must check the result before using it.
 */
#include "platform/tray_icon.h"

#include "platform/desktop_notifier.h"

#if defined(VIREL_HAVE_DBUS)
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/status_notifier_tray.h"
#endif

std::unique_ptr<TrayIcon> TrayIcon::createForPlatform() {
#if defined(VIREL_HAVE_DBUS)
  return std::make_unique<StatusNotifierTray>();
#else
  // Windows: the notification-area icon is designed in docs/windows.md, not built yet.
  return nullptr;
#endif
}

std::unique_ptr<DesktopNotifier> DesktopNotifier::createForPlatform() {
#if defined(VIREL_HAVE_DBUS)
  return std::make_unique<FreedesktopNotifier>();
#else
  return nullptr;
#endif
}
