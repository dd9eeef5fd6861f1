// The file names of downloads: DownloadService::downloadFileName of a song whose id, title and
// download address come from the input (three parts split at NUL bytes), and the naming helpers
// on the same texts.
//
// Checks: the name stays inside the songs folder, holds no separator and no NUL, is neither
// "." nor "..", is not hidden, is no reserved device name, and ends in a library extension.

#include "fuzz_support.h"

#include "platform/paths.h"
#include "services/download_service.h"

#include <QDir>

namespace {

// Device names that no file may take on the systems the program runs on, with any extension.
bool isReservedName(const QString &name) {
  const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
  static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                    QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
  if (kDevices.contains(stem)) return true;
  if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
    return stem.at(3).isDigit() || stem.at(3) == u'¹' || stem.at(3) == u'²' || stem.at(3) == u'³';
  return false;
}

void checkName(const QString &name, const QString &what) {
  Fuzz::check(!name.isEmpty(), "an empty file name for", what);
  Fuzz::check(!name.contains(u'/') && !name.contains(u'\\'), "a separator in the file name", name);
  Fuzz::check(!name.contains(QChar(0)), "a NUL in the file name", name);
  Fuzz::check(name != u"." && name != u"..", "a folder's name as the file name", name);
  Fuzz::check(!name.startsWith(u'.'), "a hidden file name", name);
  Fuzz::check(!isReservedName(name), "a reserved device name as the file name", name);
  Fuzz::check(DownloadService::isAudioName(name), "the file name has no library extension", name);
  const QString folder = QStringLiteral("/music/Virel Music");
  const QString path = Paths::join(folder, name);
  Fuzz::check(QDir::cleanPath(path) == path && path.startsWith(folder + u'/') &&
                  !path.sliced(folder.size() + 1).contains(u'/'),
              "the file lands outside the songs folder", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input = Fuzz::rest(data, size, 0);
  const QList<QByteArray> parts = input.split('\0');
  const QString id = QString::fromUtf8(parts.value(0));
  const QString title = QString::fromUtf8(parts.value(1));
  const QString address = QString::fromUtf8(parts.value(2));

  const Song song(id, title, QString(), QString(), 0, std::nullopt, address, address);
  checkName(DownloadService::downloadFileName(song), id);

  // The helpers on their own.
  const QString safe = DownloadService::safeFileName(id);
  Fuzz::check(safe.size() == id.size(), "safeFileName changed the length", id);
  for (const QChar c : safe)
    Fuzz::check(c.isLetterOrNumber() ? c.unicode() < 0x80 : (c == u'_' || c == u'-'), "an unsafe character kept", safe);
  const QString extension = DownloadService::extensionFromUrl(address);
  Fuzz::check(DownloadService::libraryExtensions().contains(extension.toLower()), "an extension that is not a song's",
              extension);
  return 0;
}
