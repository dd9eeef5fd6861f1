/*
 * Converts between playlist files and lists of entries or songs. Reading goes from readFile(),
 * which limits the size, to parse(), which decodes the bytes and walks the lines, carrying the
 * details of an info line over to the next location. Writing goes from writeFile() to write(),
 * which builds the whole text in memory before a byte reaches the disk.
 */
#include "services/m3u_playlist.h"

#include "foundation/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

// Playlist files: reading their entries, writing them.

namespace M3uPlaylist {

namespace {

const QString kHeader = QStringLiteral("#EXTM3U");
const QString kInfo = QStringLiteral("#EXTINF:");

QString decodeText(QByteArray bytes, bool utf8Only) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  // A NUL byte is valid UTF-8, so the decoder below would not report it.
  if (bytes.contains('\0')) throw DecodeError(QStringLiteral("not a text file"));
  // Stateless makes a sequence cut off at the end of the bytes count as an error instead of being
  // kept for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  // With `utf8Only` set, bad sequences stay in the text as replacement characters and the Latin-1
  // fallback is not tried.
  if (!utf8.hasError() || utf8Only) return text;
  return QString::fromLatin1(bytes);
}

// "#EXTINF:<seconds>[ attributes],<title>"
void readInfo(QStringView line, Entry &entry) {
  const QStringView rest = line.mid(kInfo.size());
  const qsizetype comma = rest.indexOf(u',');
  const QStringView length = (comma < 0 ? rest : rest.left(comma)).trimmed();
  const qsizetype space = length.indexOf(u' ');  // attributes may follow the length
  bool ok = false;
  const int seconds = (space < 0 ? length : length.left(space)).toInt(&ok);
  // "#EXTINF:215 a=b,Title" gives 215 seconds; a negative, fractional or missing length gives -1,
  // and the title is still read.
  entry.seconds = ok && seconds >= 0 ? seconds : -1;
  if (comma >= 0) entry.title = rest.mid(comma + 1).trimmed().toString();
}

bool isStreamAddress(const QString &location) {
  return location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

}  // namespace

bool isPlaylistName(const QString &fileName) {
  return fileName.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
         fileName.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

QList<Entry> parse(const QByteArray &bytes, bool utf8Only, const QString &folder) {
  const QString text = decodeText(bytes, utf8Only);
  const QDir base(folder);
  QList<Entry> entries;
  Entry next;
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = line.trimmed();  // also the '\r' of "\r\n"
    if (line.isEmpty()) continue;
    if (line.startsWith(kInfo)) {
      readInfo(line, next);
      continue;
    }
    if (line.startsWith(u'#')) continue;  // "#EXTM3U" and other comments
    // The pending details are taken and reset before the location is examined, so a "file:"
    // address skipped below uses them up too and they cannot slip to the following entry.
    Entry entry = std::move(next);
    next = Entry{};
    const QString location = line.toString();
    if (isStreamAddress(location)) {
      entry.location = location;
      entry.stream = true;
    } else if (location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      const QUrl url(location);
      if (!url.isLocalFile()) continue;
      entry.location = QDir::cleanPath(url.toLocalFile());
    } else {
      // absoluteFilePath() returns a location that is already absolute as it is, so both kinds can
      // take this path.
      entry.location = QDir::cleanPath(base.absoluteFilePath(QDir::fromNativeSeparators(location)));
    }
    entries.append(std::move(entry));
  }
  return entries;
}

QList<Entry> readFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw VirelError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
  if (file.size() > kMaxFileBytes) throw VirelError(QStringLiteral("%1 is too large for a playlist").arg(path));
  // Read one byte more than allowed: a file that grew (or reports no size) is refused as well.
  const QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) throw VirelError(QStringLiteral("%1 is too large for a playlist").arg(path));
  const QFileInfo info(path);
  // The suffix alone decides whether the Latin-1 fallback is allowed, and the file's own folder
  // becomes the base for relative locations.
  return parse(bytes, info.suffix().compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0, info.absolutePath());
}

QByteArray write(const QList<Song> &songs, const QString &folder) {
  const QDir base(folder);
  QString text = kHeader + u'\n';
  for (const Song &song : songs) {
    // Milliseconds are rounded to the nearest second: 215499 gives 215 and 215500 gives 216. An
    // unknown duration becomes -1, which readInfo() reads back as unknown.
    const qint64 seconds = song.duration() > 0 ? (song.duration() + 500) / 1000 : -1;
    QString shown = song.artist().isEmpty() ? song.title() : song.artist() + QStringLiteral(" - ") + song.title();
    // A line break inside a title would end the info line early, and parse() would take the rest
    // for a location.
    shown.replace(u'\n', u' ').replace(u'\r', u' ');
    text += kInfo + QString::number(seconds) + u',' + shown + u'\n';
    QString location = song.streamUrl();
    if (!song.isRemote()) {
      const QString relative = base.relativeFilePath(location);
      if (!QDir::isAbsolutePath(relative)) location = relative;
    }
    text += location + u'\n';
  }
  return text.toUtf8();
}

void writeFile(const QString &path, const QList<Song> &songs) {
  QSaveFile file(path);
  // Does not return: it drops the temporary file and throws, so the statements after a failed
  // check are not reached.
  const auto fail = [&](const QString &why) {
    file.cancelWriting();
    throw VirelError(QStringLiteral("cannot write %1: %2").arg(path, why));
  };
  if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
  const QByteArray bytes = write(songs, QFileInfo(path).absolutePath());
  if (file.write(bytes) != bytes.size()) fail(file.errorString());
  // The target is replaced here and not earlier; until then an existing playlist at `path` keeps
  // its old contents.
  if (!file.commit()) throw VirelError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace M3uPlaylist
