/*
 * Makes short audio files for tests by running command-line encoders and, for some formats,
 * writing tags or covers with TagLib. A sine tone is first written as WAV, then encoded into the
 * requested format, with a child process doing each step except the plain WAV copy. Results live
 * in one temporary folder shared by the whole process, and a path that already exists there is
 * returned as it is, so the file name acts as the cache key. Failures come back as an empty path
 * or false, with the reason in the caller's error string where one is passed.
 */
#include "support/audio_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <memory>

namespace AudioFixtures {

namespace {

// Created on first call and destroyed at normal process exit, which removes the folder with its
// contents. The XXXXXX part is replaced by random characters, so test processes running side by
// side do not share files.
QTemporaryDir &dir() {
  static QTemporaryDir instance(QDir::tempPath() + QStringLiteral("/virel-audio-XXXXXX"));
  return instance;
}

QString pathFor(const QString &name, const QString &extension) {
  return dir().filePath(name + u'.' + extension);
}

// The uncompressed tone every format is encoded from: 16-bit stereo, 44.1 kHz.
QString wavTone(double seconds, QString *error) {
  // The duration is part of the name, so each length gets its own source: 1.0 gives source-1.wav
  // and 0.5 gives source-0.5.wav.
  const QString path = pathFor(QStringLiteral("source-%1").arg(seconds), QStringLiteral("wav"));
  if (QFileInfo::exists(path)) return path;
  if (!run(QStringLiteral("sox"),
           {"-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", path, "synth",
            QString::number(seconds), "sine", "440"},
           error))
    return {};
  return path;
}

bool encode(const QString &wav, const QString &extension, const QString &out, QString *error) {
  const QString ffmpeg = QStringLiteral("ffmpeg");
  // Everything up to the input file; each branch appends its codec, container and output path,
  // because ffmpeg applies options to the file that follows them.
  const QStringList ffmpegIn = {"-v", "error", "-y", "-i", wav};
  if (extension == u"wav") {
    if (QFile::copy(wav, out)) return true;
    if (error) *error = QStringLiteral("copying %1 failed").arg(wav);
    return false;
  }
  if (extension == u"mp3") return run(QStringLiteral("lame"), {"--quiet", wav, out}, error);
  if (extension == u"flac") return run(QStringLiteral("flac"), {"--silent", "-f", "-o", out, wav}, error);
  if (extension == u"ogg") return run(QStringLiteral("oggenc"), {"-Q", "-o", out, wav}, error);
  if (extension == u"opus") return run(QStringLiteral("opusenc"), {"--quiet", wav, out}, error);
  if (extension == u"aiff") return run(QStringLiteral("sox"), {wav, out}, error);
  if (extension == u"m4a" || extension == u"m4b")
    return run(ffmpeg, ffmpegIn + QStringList{"-c:a", "aac", "-f", "mp4", out}, error);
  if (extension == u"wma") return run(ffmpeg, ffmpegIn + QStringList{"-c:a", "wmav2", out}, error);
  // Raw AAC in ADTS frames, and FLAC in Ogg pages (as ffmpeg writes it: no sample count in the
  // stream's header).
  if (extension == u"aac") return run(ffmpeg, ffmpegIn + QStringList{"-c:a", "aac", "-f", "adts", out}, error);
  if (extension == u"oga") return run(ffmpeg, ffmpegIn + QStringList{"-c:a", "flac", "-f", "ogg", out}, error);
  if (error) *error = QStringLiteral("no encoder for %1").arg(extension);
  return false;
}

bool writePictureWithTagLib(const QString &path, const QString &extension, const QByteArray &picture) {
  const TagLib::ByteVector bytes(picture.constData(), unsigned(picture.size()));
  const TagLib::String mime(picture.startsWith("\x89PNG") ? "image/png" : "image/jpeg");
  // Builds a new frame on each call. addFrame hands ownership to the tag, so the frame must not be
  // deleted here or added to a second tag.
  auto id3Frame = [&] {
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType(mime);
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(bytes);
    return frame;
  };
  const QByteArray file = QFile::encodeName(path);
  if (extension == u"ogg") {
    TagLib::Ogg::Vorbis::File ogg(file.constData());
    auto *block = new TagLib::FLAC::Picture;
    block->setType(TagLib::FLAC::Picture::FrontCover);
    block->setMimeType(mime);
    block->setData(bytes);
    // The comment block takes ownership of the picture, which is why it is allocated with new and
    // not freed here.
    ogg.tag()->addPicture(block);
    return ogg.save();
  }
  if (extension == u"wma") {
    TagLib::ASF::File asf(file.constData());
    TagLib::ASF::Picture asfPicture;
    asfPicture.setMimeType(mime);
    asfPicture.setType(TagLib::ASF::Picture::FrontCover);
    asfPicture.setPicture(bytes);
    asf.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(asfPicture));
    return asf.save();
  }
  if (extension == u"aiff") {
    TagLib::RIFF::AIFF::File aiff(file.constData());
    aiff.tag()->addFrame(id3Frame());
    return aiff.save();
  }
  if (extension == u"wav") {
    TagLib::RIFF::WAV::File wav(file.constData());
    wav.ID3v2Tag()->addFrame(id3Frame());
    return wav.save();
  }
  // Formats without a branch above, such as aac or oga, end here with the file untouched.
  return false;
}

}  // namespace

QString folder() { return dir().path(); }

bool run(const QString &program, const QStringList &args, QString *error, int timeoutMs) {
  QProcess process;
  // Encoders report problems on stderr; merging it into stdout lets the readAll below put that
  // text into the error message.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  // The limit applies to starting and to finishing separately, so the two waits do not share one
  // budget.
  if (!process.waitForStarted(timeoutMs)) {
    if (error) *error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
    return false;
  }
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    // Gives the killed process up to five seconds to end before the QProcess object is destroyed.
    process.waitForFinished(5000);
    if (error) *error = QStringLiteral("%1 did not finish in time").arg(program);
    return false;
  }
  // A crash is tested separately because the exit code means something only after a normal exit.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    if (error) *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
    return false;
  }
  return true;
}

QString tone(const QString &extension, double seconds, const QString &name, QString *error) {
  const QString out = pathFor(name, extension);
  // Only name and extension are compared, not the duration: after tone("mp3", 1.0), a call
  // tone("mp3", 3.0) with the same name still answers the one-second file. Use a different name
  // for each length.
  if (QFileInfo::exists(out)) return out;
  const QString wav = wavTone(seconds, error);
  if (wav.isEmpty() || !encode(wav, extension, out, error)) return {};
  return out;
}

QString file(const QString &extension, const QString &name) {
  QString error;
  const QString path = tone(extension, 1.0, name, &error);
  if (path.isEmpty()) qWarning("audio fixture %s.%s: %s", qPrintable(name), qPrintable(extension), qPrintable(error));
  return path;
}

QString undecodable(const QByteArray &content) {
  static int count = 0;
  // The counter is raised before use, giving broken-1.m4a, broken-2.m4a and so on, so no call
  // overwrites an earlier file. Empty content also succeeds, since zero bytes written equals its
  // size.
  const QString path = pathFor(QStringLiteral("broken-%1").arg(++count), QStringLiteral("m4a"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
  return path;
}

QByteArray picture(const QColor &color, int size, const char *format) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QString toneWithCover(const QString &extension, const QByteArray &picture, const QString &name, QString *error,
                      double seconds) {
  const QString out = pathFor(name, extension);
  // The picture is not compared, so a second cover under the same name and extension answers the
  // file with the first one.
  if (QFileInfo::exists(out)) return out;
  const QString wav = wavTone(seconds, error);
  if (wav.isEmpty()) return {};
  const bool png = picture.startsWith("\x89PNG");
  const QString picturePath = pathFor(name + QStringLiteral("-cover"), png ? QStringLiteral("png") : QStringLiteral("jpg"));
  {
    // The inner scope closes the file, and so flushes it, before an encoder opens it by path.
    QFile file(picturePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size()) {
      if (error) *error = QStringLiteral("cannot write %1").arg(picturePath);
      return {};
    }
  }
  // Input 0 is the tone and input 1 the image; the maps take audio from the first and the picture
  // from the second. Copying the video stream keeps the image bytes as given, and attached_pic
  // marks it as a cover rather than a video track.
  const QStringList in = {"-v", "error", "-y", "-i", wav, "-i", picturePath, "-map", "0:a", "-map", "1:v",
                          "-c:v", "copy", "-disposition:v", "attached_pic"};
  bool ok = false;
  if (extension == u"mp3") {
    ok = run(QStringLiteral("ffmpeg"), in + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3", out}, error);
  } else if (extension == u"flac") {
    ok = run(QStringLiteral("ffmpeg"), in + QStringList{"-c:a", "flac", out}, error);
  } else if (extension == u"m4a" || extension == u"m4b") {
    ok = run(QStringLiteral("ffmpeg"), in + QStringList{"-c:a", "aac", "-f", "ipod", out}, error);
  } else if (extension == u"opus") {
    // opusenc embeds the picture itself, so the ffmpeg arguments are not used here.
    ok = run(QStringLiteral("opusenc"), {"--quiet", "--picture", picturePath, wav, out}, error);
  } else {
    ok = encode(wav, extension, out, error) && writePictureWithTagLib(out, extension, picture);
    // TagLib's save gives no text, so a general message is filled in, but only if the encoder has
    // not already left its own reason.
    if (!ok && error && error->isEmpty()) *error = QStringLiteral("writing the picture into %1 failed").arg(out);
  }
  // A partial or coverless file left behind would satisfy the exists check above, and the next
  // call would return it as a success.
  if (!ok) QFile::remove(out);
  return ok ? out : QString();
}

bool taggedTone(const QString &path, const QList<QPair<QByteArray, QString>> &tags) {
  const QString source = tone(QStringLiteral("mp3"), 1.0, QStringLiteral("tagged"));
  // QFile::copy does not overwrite, so an existing file at the target path makes this return
  // false.
  if (source.isEmpty() || !QDir().mkpath(QFileInfo(path).path()) || !QFile::copy(source, path)) return false;
  // The copy takes over the source's permissions; owner write access is needed for the save below.
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray name = QFile::encodeName(path);
  TagLib::FileRef ref(name.constData());
  if (ref.isNull()) return false;
  TagLib::PropertyMap map;
  // replace keeps one value per key, so with TITLE given as "A" and then "B" the file gets "B".
  for (const auto &[key, value] : tags)
    if (!value.isEmpty()) map.replace(key.constData(), TagLib::StringList(TagLib::String(value.toStdString(), TagLib::String::UTF8)));
  ref.file()->setProperties(map);
  return ref.save();
}

}  // namespace AudioFixtures
