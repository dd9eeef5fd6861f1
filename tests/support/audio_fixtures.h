#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Audio files made at test time with Debian's encoders (sox, lame, flac, oggenc, opusenc,
// ffmpeg): a short tone, encoded once per test run into a temporary folder.
namespace AudioFixtures {

// Every format the players and the cover reader are tested with.
inline const QStringList kPlayableFormats = {"mp3", "flac", "ogg", "opus", "m4a", "wav"};

// The folder that holds this run's fixtures (created on first use, removed at exit).
QString folder();

// A tone of `seconds` seconds encoded as `extension` (one of kPlayableFormats, "wma", "aiff",
// "m4b", "aac" (ADTS), "oga" (FLAC in Ogg)), named `name`.<extension> in folder(). Made once per name; later calls answer the
// same path. Empty when the encoder failed (the reason goes to *error).
QString tone(const QString &extension, double seconds = 1.0, const QString &name = QStringLiteral("tone"),
             QString *error = nullptr);

// A one-second tone as `extension`, named `name`; empty (with a warning naming the reason)
// when the encoder failed.
QString file(const QString &extension, const QString &name = QStringLiteral("tone"));

// A file named like an m4a song that holds `content` (empty, cut short, noise), written
// under a fresh name in folder(); empty when it could not be written.
QString undecodable(const QByteArray &content);

// A picture of `size` × `size` pixels filled with `color`, encoded as `format` ("PNG", "JPEG"):
// a cover to embed.
QByteArray picture(const QColor &color, int size = 64, const char *format = "PNG");

// A tone of `seconds` (one unless given), with `picture` (JPEG or PNG bytes) embedded as the
// front cover. Supported for
// mp3, flac, m4a, m4b, ogg, opus, wma, aiff and wav.
QString toneWithCover(const QString &extension, const QByteArray &picture, const QString &name,
                      QString *error = nullptr, double seconds = 1.0);

// A copy of a one-second mp3 tone at `path` (folders made as needed) whose tags are `tags`
// (TagLib property names, "TITLE", "ALBUMARTIST", "DISCNUMBER", …; empty values left out).
// False when it could not be written.
bool taggedTone(const QString &path, const QList<QPair<QByteArray, QString>> &tags);

// Runs a program with arguments, waits at most `timeoutMs`; false with *error set on failure.
bool run(const QString &program, const QStringList &args, QString *error = nullptr, int timeoutMs = 60000);

}  // namespace AudioFixtures
