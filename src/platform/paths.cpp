/*
 * Decides folders and the file-browser program, with a non-empty environment override going before
 * the platform's own answer. Nothing is remembered between calls, so a changed variable counts
 * from the next call on. Only dataDir() and cacheDir() create their folder; preferenceStoreFile()
 * does so through dataDir().
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace Paths {

QString dataDir() {
  QString dir = qEnvironmentVariable("VIREL_DATA_DIR");
  // Qt builds this location from the application's and organization's names, so they must be set
  // before the first call.
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.virel-music");
  QDir().mkpath(dir);
  return QDir::toNativeSeparators(dir);
}

QString cacheDir() {
  QString dir = qEnvironmentVariable("VIREL_CACHE_DIR");
  if (dir.isEmpty() && !qEnvironmentVariable("VIREL_DATA_DIR").isEmpty())
    dir = join(qEnvironmentVariable("VIREL_DATA_DIR"), QStringLiteral("cache"));
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  // This last fallback goes through dataDir(), which creates the data folder too.
  if (dir.isEmpty()) dir = join(dataDir(), QStringLiteral("cache"));
  QDir().mkpath(dir);
  return QDir::toNativeSeparators(dir);
}

QString preferenceStoreFile() { return join(dataDir(), QStringLiteral("preferences.sqlite")); }

QString userMusicDir() {
  const QString overridden = qEnvironmentVariable("VIREL_MUSIC_DIR");
  if (!overridden.isEmpty()) return QDir::toNativeSeparators(overridden);
#if defined(Q_OS_WIN)
  const QString base = qEnvironmentVariable("USERPROFILE");
#else
  const QString base = qEnvironmentVariable("HOME");
#endif
  // A missing variable leaves the base empty: the separator and "Music" remain.
  return base + QDir::separator() + QStringLiteral("Music");
}

QString executableDir() {
  const QString overridden = qEnvironmentVariable("VIREL_APP_DIR");
  if (!overridden.isEmpty()) return QDir::toNativeSeparators(overridden);
  // Needs a living QCoreApplication; the override above does not.
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString fileBrowserProgram() {
#if defined(Q_OS_WIN)
  return QStringLiteral("explorer");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("open");
#else
  return QStringLiteral("xdg-open");
#endif
}

// An empty base gives the bare name, not a path at the root. A trailing "/" counts as a separator
// on Windows too, because Qt's own paths use it: "C:/a/" and "b" give "C:/a/b".
QString join(const QString &base, const QString &name) {
  if (base.isEmpty()) return name;
  const QChar sep = QDir::separator();
  if (base.endsWith(sep) || base.endsWith(u'/')) return base + name;
  return base + sep + name;
}

}  // namespace Paths
