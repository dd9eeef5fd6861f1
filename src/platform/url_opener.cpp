/*
 * Passes web links to the desktop through Qt; open() applies the canOpen() check itself, so a
 * caller that skips it is held to the same rule.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::canOpen(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
         !url.host().isEmpty();
}

bool DesktopUrlOpener::open(const QUrl &url) { return canOpen(url) && QDesktopServices::openUrl(url); }

DesktopUrlOpener &DesktopUrlOpener::instance() {
  static DesktopUrlOpener opener;
  return opener;
}
