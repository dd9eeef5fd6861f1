#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace Paths {

QString dataDir() {
  QString dir = qEnvironmentVariable("VIREL_DATA_DIR");
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.virel-music");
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
  if (base.isEmpty()) return {};
  return join(base, QStringLiteral("Music"));
}

QString join(const QString &base, const QString &name) {
  if (base.isEmpty()) return name;
  const QChar sep = QDir::separator();
  if (base.endsWith(sep) || base.endsWith(u'/')) return base + name;
  return base + sep + name;
}

}  // namespace Paths
