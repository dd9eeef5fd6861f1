#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The names the library takes as songs and the forms paths are compared in. Every part of the
// program that tells a song file from another file, or two paths apart, asks here.
namespace SongPaths {

// Names beginning with this are left-overs of an image cache, never songs.
inline const QString kCachePrefix = QStringLiteral("libCachedImageData");

// The extensions of the files the library takes as songs, in lower case. The first
// kOfferedExtensions are the ones the file-open dialog offers.
const QStringList &libraryExtensions();
inline constexpr qsizetype kOfferedExtensions = 7;
// The extensions the file-open dialog offers: the common ones of the library's list.
QStringList offeredExtensions();

// Whether the extension, lower-cased, is a library extension. Plain ASCII is compared without
// making a lower-cased copy (its case folding is its lower case).
bool isLibraryExtension(QStringView extension);
// True when the name has a dot that is not its first character and the text after the last
// dot is one of the library extensions, compared without regard to letter case.
bool isAudioName(QStringView name);
bool isCacheLeftover(QStringView name);

// Extension of a file name, lower-cased: empty without a "." or when the only "." is the first
// character.
QString extensionOfName(const QString &fileName);

// The comparison form of a path as a walk lists it: backslashes as slashes, lower case,
// trailing slashes removed.
QString comparisonForm(const QString &path);
// The comparison form of a stored path, whose text may carry spaces around it: trimmed,
// backslashes as slashes, lower case (a trailing slash kept).
QString storedForm(const QString &path);

// The form of a folder the stored paths are rewritten from and to: trimmed, one trailing
// separator (either slash) dropped; letter case kept.
QString folderForm(const QString &folder);

}  // namespace SongPaths
