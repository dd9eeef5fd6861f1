/*
 * Decides by name which files count as songs and brings paths to forms that can be compared as
 * plain text. The extension checks share one list, built on first use; the path functions work on
 * the text alone and do not touch the disk.
 */
#include "models/song_paths.h"

#include <algorithm>

namespace SongPaths {

namespace {

// Backslashes as slashes, lower case.
QString slashedLower(QString path) { return path.replace(u'\\', u'/').toLower(); }

}  // namespace

const QStringList &libraryExtensions() {
  // The order matters: the first seven, up to "opus", are offered in the dialog, so a new
  // extension placed among them pushes another out.
  static const QStringList extensions{
      QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("wav"),
      QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wma"),
      QStringLiteral("aiff"), QStringLiteral("m4b")};
  return extensions;
}

QStringList offeredExtensions() { return libraryExtensions().first(kOfferedExtensions); }

bool isLibraryExtension(QStringView extension) {
  // Beyond ASCII, case folding and lower case can differ: the long s (U+017F) folds to "s" but is
  // its own lower case.
  if (std::any_of(extension.begin(), extension.end(), [](QChar c) { return c.unicode() >= 0x80; }))
    return libraryExtensions().contains(extension.toString().toLower());
  return std::any_of(libraryExtensions().begin(), libraryExtensions().end(),
                     [&](const QString &known) { return extension.compare(known, Qt::CaseInsensitive) == 0; });
}

bool isAudioName(QStringView name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // Covers both no dot (-1) and a leading dot (0), so ".mp3" is not a song name.
  if (dot <= 0) return false;
  const QStringView extension = name.mid(dot + 1);
  // A longer extension added to the list needs this limit raised, or its files are not recognized
  // here.
  if (extension.size() > 4) return false;  // no library extension is longer
  for (const QString &known : libraryExtensions()) {
    if (extension.compare(known, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool isCacheLeftover(QStringView name) { return name.startsWith(kCachePrefix); }

QString extensionOfName(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot <= 0 ? QString() : fileName.mid(dot + 1).toLower();
}

QString comparisonForm(const QString &path) {
  // "C:\Music\" becomes "c:/music"; a path of slashes alone becomes empty.
  QString norm = slashedLower(path);
  qsizetype end = norm.size();
  while (end > 0 && norm.at(end - 1) == u'/') --end;
  norm.truncate(end);
  return norm;
}

QString storedForm(const QString &path) { return slashedLower(path.trimmed()); }

QString folderForm(const QString &folder) {
  QString text = folder.trimmed();
  // Only one separator goes: "D:/Music//" becomes "D:/Music/".
  if (text.endsWith(u'/') || text.endsWith(u'\\')) text.chop(1);
  return text;
}

}  // namespace SongPaths
