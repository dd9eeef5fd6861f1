/*
 * Downloads songs through DownloadService from HTTP servers on the local machine and checks the
 * file, the stored records and the library that result. A test builds a LibraryEnv, a server and a
 * service over env.settings, waits for the download with await, then compares the songs folder and
 * the preference store with what it expects. LoopbackServer picks its answer from the request
 * path, so the address given to serverSong decides how the transfer goes. That server runs on the
 * test's own thread and answers only while the event loop turns inside await. Refused downloads
 * arrive as exceptions, which the tests catch by type.
 */
#include "services/download_service.h"
#include "foundation/crash_log.h"
#include "foundation/errors.h"
#include "support/audio_fixtures.h"
#include "support/hostile_http_server.h"
#include "support/library_env.h"
#include "support/test_support.h"

#include "models/json_form.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using TestSupport::await;
using TestSupport::LibraryEnv;

namespace {

// A song's bytes as far as a download can tell: an ID3 tag's header, then the rest.
QByteArray songBytes() {
  // 300 KiB is 307200 bytes, so the half body sent for "/cut" is 153600 bytes.
  QByteArray bytes(300 * 1024, '\0');
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats (byte 37 is 259 &
  // 0xff = 3). A lost, doubled or shifted stretch makes the comparison with the written file fail.
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7) & 0xff);
  // The length 10 is given because the literal holds NUL bytes; without it the QByteArray would
  // end at the first one. Ten bytes replace ten, so the size stays the same.
  bytes.replace(0, 10, QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10));
  return bytes;
}

// A small HTTP/1.1 server on 127.0.0.1 whose answers depend on the path:
//   /ok/...     200 with songBytes()
//   /missing... 404
//   /cut...     200 announcing songBytes().size() bytes, sending half, then closing
//   /cutonce... like /cut the first time, whole afterwards
//   /hang...    accepts and never answers
//   /body/NAME  200 with bodies[NAME] and its length
class LoopbackServer : public QObject {
 public:
  // Sets up accepting and listening at once, so url() can be used as soon as the object exists.
  LoopbackServer() {
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
      // Takes every connection that is waiting; nextPendingConnection() returns null when none is
      // left.
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The socket would otherwise belong to m_server. No socket is deleted while this object
        // lives, so a pointer used as a key in m_buffers never comes back for another connection.
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
      }
    });
    // No port is given, so the system picks a free one and url() reads it back; runs side by side
    // do not collide.
    m_server.listen(QHostAddress::LocalHost);
  }

  // `path` must begin with a slash. It is filled in last, because a path may hold percent codes
  // such as "%2F", which a later arg() call would take for a placeholder.
  QString url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
  }
  // Paths in order of arrival, repeats included; "/cutonce" counts them to tell a second request
  // from the first.
  QStringList requested;
  // To be filled before the request comes in. A name that is not here is answered with status 200
  // and an empty body.
  QHash<QByteArray, QByteArray> bodies;

 private:
  // Runs whenever bytes arrive, possibly several times for one request. It gathers them per
  // connection and answers once the header is complete; each answer ends the connection.
  void onRequest(QTcpSocket *socket) {
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // The blank line ends the request header. Until it has arrived the path may be incomplete, so
    // the bytes are kept for the next call.
    if (!buffer.contains("\r\n\r\n")) return;
    // "GET /ok/a.mp3 HTTP/1.1" split at spaces has the path as item 1, still percent-encoded. With
    // no such item value() gives an empty path, which no branch answers.
    const QByteArray path = buffer.split(' ').value(1);
    // Recorded before the answer is chosen: the first "/cutonce" request counts 1 and falls
    // through to the "/cut" branch, whose prefix it also matches, while the second counts 2 and
    // gets the whole body.
    requested.append(QString::fromUtf8(path));
    const QByteArray body = songBytes();
    if (path.startsWith("/body/")) {
      // Drops the six characters of "/body/", so "/body/song" looks up "song".
      const QByteArray own = bodies.value(path.mid(6));
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(own.size()) + "\r\n\r\n" + own);
      // disconnectFromHost() sends what is still waiting to be written before it closes, so the
      // body is not cut short here.
      socket->disconnectFromHost();
    } else if (path.startsWith("/ok/")) {
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
      socket->disconnectFromHost();
    } else if (path.startsWith("/missing")) {
      socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
      socket->disconnectFromHost();
    } else if (path.startsWith("/cutonce") && requested.count(QString::fromUtf8(path)) > 1) {
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      socket->disconnectFromHost();
    } else if (path.startsWith("/cut")) {
      // The header promises 307200 bytes and 153600 follow, so the client can tell from the length
      // that the close came too early.
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                    body.left(body.size() / 2));
      socket->disconnectFromHost();
    }
    // "/hang": nothing at all.
  }

  QTcpServer m_server;
  // What each connection has sent so far, since a request may come in pieces.
  QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The same address fills both address arguments, so the download reaches the server whichever of
// them it reads. Title, artist and album are fixed; tests vary only the id and the address.
Song serverSong(const QString &id, const QString &address) {
  return Song(id, QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"), 1000, std::nullopt,
              address, address);
}

// Hidden and system entries are listed too, so a leftover side file or a dangling link shows up.
// Sorting by name makes the result comparable with a fixed list; a folder that does not exist
// gives an empty one.
QStringList entriesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the test of the
// same name. The class has no fields: every test makes its own environment, so the order of tests
// does not matter.
class SongDownloadTest : public QObject {
  Q_OBJECT

 private slots:
  void downloadWritesTheFileAndRecordsIt() {
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    const Song song = serverSong(QStringLiteral("abc"), server.url(QStringLiteral("/ok/song.opus")));
    const QString file = await(service.download(song));
    // The name is the song's id with the extension taken from the address.
    QCOMPARE(file, env.musicDir() + QStringLiteral("/abc.opus"));
    QCOMPARE(TestSupport::readFile(file), songBytes());
    QCOMPARE(entriesIn(env.musicDir()), QStringList{QStringLiteral("abc.opus")});

    QCOMPARE(env.store->getStringList(QStringLiteral("downloaded_songs_default")).value(), QStringList{QStringLiteral("abc")});
    // The metadata is an object keyed by song id whose values are strings holding JSON themselves,
    // hence the second parse.
    const boost::json::value meta = JsonForm::parse(env.store->getString(QStringLiteral("downloaded_songs_meta_default")).value());
    const boost::json::value inner = JsonForm::parse(JsonForm::toQString(meta.at("abc").as_string()));
    QCOMPARE(JsonForm::toQString(inner.at("localPath").as_string()), file);
    QList<LocalSong> library = await(env.settings.getLocalSongs());
    // In the library the song's id carries the prefix "server_"; deleting it later needs that
    // form.
    QCOMPARE(library, (QList<LocalSong>{LocalSong(QStringLiteral("server_abc"), QStringLiteral("Title"),
                                                  QStringLiteral("Artist"), QStringLiteral("Album"), file)}));

    // Again: the same file written anew, still one library entry; the caller's extra call
    // changes nothing either.
    QCOMPARE(await(service.download(song)), file);
    await(service.addServerSongToLibrary(song, file));
    QCOMPARE(await(env.settings.getLocalSongs()).size(), 1);
    QCOMPARE(entriesIn(env.musicDir()), QStringList{QStringLiteral("abc.opus")});
    // The sync knows the file already.
    QVERIFY(await(service.scanFolder()).isEmpty());
  }

  // "refused" and "file" are not server paths but markers, for which the test builds another
  // address.
  void failedDownloadLeavesNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure");
    QTest::newRow("404") << "/missing/x.mp3" << "http";
    QTest::newRow("cut off mid-body") << "/cut/x.mp3" << "connection";
    QTest::newRow("no answer within the limit") << "/hang/x.mp3" << "timeout";
    QTest::newRow("refused") << "refused" << "connection";
    QTest::newRow("not an HTTP address") << "file" << "connection";
  }

  // Whatever goes wrong, no file (and no side file) is left for the next sync to pick up, an
  // older file of the same name is kept as it was, and nothing is recorded.
  void failedDownloadLeavesNothing() {
    QFETCH(QString, path);
    QFETCH(QString, failure);
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    // Applies to all rows, but it is the "/hang" row that needs it: that download ends after half
    // a second with a TimeoutError.
    service.setDownloadTimeout(std::chrono::milliseconds(500));
    QString address = server.url(path);
    if (path == u"refused") {
      // Listening reserves a port that is really free; `closed` goes away at the end of this
      // block, so nothing accepts on that port when the download connects.
      QTcpServer closed;
      QVERIFY(closed.listen(QHostAddress::LocalHost));
      address = QStringLiteral("http://127.0.0.1:%1/ok/x.mp3").arg(closed.serverPort());
    } else if (path == u"file") {
      // The file exists, so the failure comes from the kind of address and not from a missing
      // file.
      QVERIFY(TestSupport::writeFile(env.path(QStringLiteral("secret.mp3")), "secret"));
      address = QUrl::fromLocalFile(env.path(QStringLiteral("secret.mp3"))).toString();
    }
    // This is the very name the download of "abc" would take, so a download that opened its target
    // too early would destroy these bytes.
    const QString earlier = env.musicDir() + QStringLiteral("/abc.mp3");
    QVERIFY(TestSupport::writeFile(earlier, "earlier"));

    // Each handler checks that its type is the one the row names, so failing in the wrong way
    // fails the test as well.
    try {
      await(service.download(serverSong(QStringLiteral("abc"), address)));
      QFAIL("the download did not fail");
    } catch (const HttpError &error) {
      QCOMPARE(failure, QStringLiteral("http"));
      QCOMPARE(error.status(), 404);
      QCOMPARE(error.message(), QStringLiteral("İndirme başarısız: 404"));
    } catch (const TimeoutError &) {
      QCOMPARE(failure, QStringLiteral("timeout"));
    } catch (const ConnectionError &) {
      QCOMPARE(failure, QStringLiteral("connection"));
    }
    QCOMPARE(entriesIn(env.musicDir()), QStringList{QStringLiteral("abc.mp3")});
    QCOMPARE(TestSupport::readFile(earlier), QByteArray("earlier"));
    // The keys must be absent altogether; an empty list written after a failure would not pass.
    QVERIFY(!env.store->contains(QStringLiteral("downloaded_songs_default")));
    QVERIFY(!env.store->contains(QStringLiteral("local_songs_default")));
  }

  // The network layer may send the request again after a cut; whatever it does, the result is
  // the whole body or a failure that leaves nothing - never half a body, never two bodies.
  void cutAnswerThenWholeOneNeverMixes() {
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    // Both endings are accepted. If a second request is sent, the server has given 153600 bytes
    // and then 307200; the file must hold the 307200 of the whole body, not the 460800 of both.
    try {
      const QString file = await(service.download(serverSong(QStringLiteral("abc"), server.url(QStringLiteral("/cutonce/x.mp3")))));
      QCOMPARE(TestSupport::readFile(file), songBytes());
    } catch (const ConnectionError &) {
      QVERIFY(entriesIn(env.musicDir()).isEmpty());
    }
  }

  void hostileIdsAndAddressesStayInTheSongsFolder_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expectedName");
    // Each of the six characters in "../../" becomes an underscore, so the id can no longer name a
    // parent folder.
    QTest::newRow("id climbing up") << "../../evil" << "/ok/a.mp3" << "______evil.mp3";
    QTest::newRow("id with separators") << "a/b\\c:d" << "/ok/x.flac" << "a_b_c_d.flac";
    // "%5C" is an encoded backslash and "%2F" in the next row an encoded slash. Extensions holding
    // them, like the program types below, give way to mp3.
    QTest::newRow("extension with a backslash") << "x" << "/ok/song.a%5Cb" << "x.mp3";
    QTest::newRow("extension with a slash and colon") << "x" << "/ok/t.:%2Fx" << "x.mp3";
    QTest::newRow("program extension") << "x" << "/ok/setup.exe" << "x.mp3";
    QTest::newRow("script extension") << "x" << "/ok/run.bat" << "x.mp3";
    QTest::newRow("shortcut extension") << "x" << "/ok/a.lnk" << "x.mp3";
    QTest::newRow("extension climbing up") << "x" << "/ok/a.%2F.." << "x.mp3";
    QTest::newRow("very long address") << "x" << QStringLiteral("/ok/") + QString(3000, u'd') + QStringLiteral(".ogg")
                                       << "x.ogg";
    // An empty expected name means the exact name is not compared; the test still checks its
    // length and its folder.
    QTest::newRow("very long id") << QString(1000, u'i') << "/ok/a.mp3" << "";
  }

  void hostileIdsAndAddressesStayInTheSongsFolder() {
    QFETCH(QString, id);
    QFETCH(QString, path);
    QFETCH(QString, expectedName);
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    const QStringList around = entriesIn(env.dir.path());
    const QString file = await(service.download(serverSong(id, server.url(path))));
    const QFileInfo info(file);
    QCOMPARE(info.absolutePath(), env.musicDir());
    QVERIFY(info.isFile());
    // Counted in UTF-8 bytes, not characters, because common file systems limit a name to 255
    // bytes.
    QVERIFY(info.fileName().toUtf8().size() <= 255);
    if (!expectedName.isEmpty()) QCOMPARE(info.fileName(), expectedName);
    QCOMPARE(entriesIn(env.musicDir()), QStringList{info.fileName()});
    QStringList after = entriesIn(env.dir.path());
    // These two are taken out of both lists, so it does not matter whether they existed before the
    // download. Anything else new beside them fails the comparison.
    after.removeAll(QStringLiteral("music"));
    after.removeAll(QStringLiteral("data"));
    QStringList before = around;
    before.removeAll(QStringLiteral("music"));
    before.removeAll(QStringLiteral("data"));
    QCOMPARE(after, before);
  }

  // What is in the songs folder before the downloads of a row.
  void downloadNames_data() {
    QTest::addColumn<QString>("setup");          // none, link, dangling-link, user-file, folder
    QTest::addColumn<QStringList>("ids");        // downloaded in this order
    QTest::addColumn<QStringList>("names");      // the file each download gets
    QTest::newRow("a link in the folder under the song's name")
        << "link" << QStringList{"abc"} << QStringList{"abc (2).mp3"};
    QTest::newRow("a dangling link under the song's name")
        << "dangling-link" << QStringList{"abc"} << QStringList{"abc (2).mp3"};
    QTest::newRow("a folder under the song's name") << "folder" << QStringList{"abc"} << QStringList{"abc (2).mp3"};
    QTest::newRow("the user's own file of the same name")
        << "user-file" << QStringList{"abc"} << QStringList{"abc (2).mp3"};
    // All three ids reduce to a single underscore, and the later ones are told apart by a number
    // that starts at 2.
    QTest::newRow("ids that sanitise alike")
        << "none" << QStringList{" ", ".", QStringLiteral("é")} << QStringList{"_.mp3", "_ (2).mp3", "_ (3).mp3"};
    QTest::newRow("ids that differ in a space")
        << "none" << QStringList{"dup one", "dup_one"} << QStringList{"dup_one.mp3", "dup_one (2).mp3"};
    // A repeated id must find its own file again: the third download returns to "dup_one.mp3"
    // instead of taking "dup_one (3).mp3".
    QTest::newRow("the same id again overwrites its own file")
        << "none" << QStringList{"dup one", "dup_one", "dup one", "dup_one"}
        << QStringList{"dup_one.mp3", "dup_one (2).mp3", "dup_one.mp3", "dup_one (2).mp3"};
  }

  // Nothing is written outside the folder or through a link, no file of the user's changes,
  // and every downloaded id has a file and a library entry of its own; deleting one song's
  // download leaves the others'.
  void downloadNames() {
    QFETCH(QString, setup);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    QVERIFY(QDir().mkpath(env.musicDir()));
    const QString occupied = env.musicDir() + QStringLiteral("/abc.mp3");
    const QString outside = env.path(QStringLiteral("outside.mp3"));
    // The target of the "link" row. Writing through the link would change these bytes, which are
    // compared after the downloads.
    QVERIFY(TestSupport::writeFile(outside, "outside"));
    if (setup == u"link") QVERIFY(QFile::link(outside, occupied));
    // The target does not exist, and a plain existence check follows the link and reports nothing
    // there. The name looks free although it is taken.
    if (setup == u"dangling-link") QVERIFY(QFile::link(env.path(QStringLiteral("nowhere.mp3")), occupied));
    if (setup == u"folder") QVERIFY(QDir().mkpath(occupied));
    if (setup == u"user-file") {
      QVERIFY(TestSupport::writeFile(occupied, "mine"));
      QCOMPARE(await(service.scanFolder()).size(), 1);  // the user's song, in the library
    }
    const QList<LocalSong> before = await(env.settings.getLocalSongs());

    // Keyed by id, so a repeated download replaces its entry: the row with four downloads ends
    // with two entries here.
    QMap<QString, QString> fileOf;
    for (qsizetype i = 0; i < ids.size(); ++i) {
      const QString file = await(service.download(serverSong(ids[i], server.url(QStringLiteral("/ok/a.mp3")))));
      QCOMPARE(QFileInfo(file).fileName(), names[i]);
      QCOMPARE(QFileInfo(file).absolutePath(), env.musicDir());
      QVERIFY(!QFileInfo(file).isSymLink());
      QCOMPARE(TestSupport::readFile(file), songBytes());
      fileOf[ids[i]] = file;
    }

    // What was there is as it was.
    QCOMPARE(TestSupport::readFile(outside), QByteArray("outside"));
    // Matches both link rows. isSymLink() looks at the entry itself, so this fails if the link was
    // replaced by a regular file.
    if (setup.endsWith(u"link")) QVERIFY(QFileInfo(occupied).isSymLink());
    if (setup == u"folder") QVERIFY(QFileInfo(occupied).isDir());
    if (setup == u"user-file") QCOMPARE(TestSupport::readFile(occupied), QByteArray("mine"));

    // One file and one entry per id.
    const QList<LocalSong> library = await(env.settings.getLocalSongs());
    // `before` holds the user's own song in the "user-file" row, so there the library has 1 + 1 =
    // 2 entries; repeated ids add nothing.
    QCOMPARE(library.size(), before.size() + fileOf.size());
    for (auto it = fileOf.cbegin(); it != fileOf.cend(); ++it) {
      const auto entry = std::find_if(library.cbegin(), library.cend(),
                                      [&](const LocalSong &s) { return s.id() == QStringLiteral("server_") + it.key(); });
      QVERIFY2(entry != library.cend(), qPrintable(it.key()));
      QCOMPARE(entry->path(), it.value());
    }
    // A set drops equal paths, so the sizes match only if no two ids share a file.
    QCOMPARE(QSet<QString>(fileOf.cbegin(), fileOf.cend()).size(), fileOf.size());

    // Deleting the first song's download leaves every other file.
    await(service.deleteLocalSong(QStringLiteral("server_") + ids.first()));
    QVERIFY(!QFileInfo::exists(fileOf.value(ids.first())));
    for (auto it = fileOf.cbegin(); it != fileOf.cend(); ++it) {
      if (it.key() != ids.first()) QVERIFY2(QFileInfo(it.value()).isFile(), qPrintable(it.value()));
    }
    if (setup == u"user-file") QCOMPARE(TestSupport::readFile(occupied), QByteArray("mine"));
  }

  // A body answered with status 200 is kept only when it begins like audio of a format the
  // library plays; whatever else came is not kept, nothing is recorded, and the crash log says why.
  void onlyAudioIsKept_data() {
    // The marker leaves the encoding to the test itself, which replaces "@mp3" with the bytes of
    // the mp3 tone.
    QTest::addColumn<QByteArray>("body");  // "@ext": a tone encoded as ext
    QTest::addColumn<bool>("kept");
    for (const char *format : {"mp3", "flac", "ogg", "opus", "m4a", "wav", "wma", "aiff", "aac"})
      QTest::addRow("%s", format) << QByteArray("@") + format << true;
    // Only the first ten bytes look like a tag and the rest is a number pattern, so this row
    // passes on its beginning alone.
    QTest::newRow("an ID3 tag") << songBytes() << true;
    QTest::newRow("an HTML error page") << QByteArray("<!DOCTYPE html><html><body>Sign in first</body></html>") << false;
    QTest::newRow("JSON") << QByteArray(R"({"error":"not found"})") << false;
    QTest::newRow("compressed") << QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03") + QByteArray(4000, 'z')
                                << false;
    QByteArray noise(64 * 1024, '\0');
    // Despite the row's name the bytes are the same in every run: 17, 148, 28 and so on, repeating
    // after 251.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + 17) % 251);
    QTest::newRow("random bytes") << noise << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a broken tag header") << QByteArray("ID3\xff\xff\x00\x00\x00\x00\x00") << false;
  }
  void onlyAudioIsKept() {
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    if (body.startsWith('@')) {
      const QString extension = QString::fromLatin1(body.mid(1));
      QString file;
      if (extension == u"aac") {
        // The aac tone is made here from the wav one, as a bare ADTS stream, and stays in the
        // fixture folder, so later runs find it and skip ffmpeg.
        file = AudioFixtures::folder() + QStringLiteral("/tone.aac");
        QString error;
        if (!QFileInfo::exists(file) &&
            !AudioFixtures::run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-i"), AudioFixtures::file(QStringLiteral("wav")), QStringLiteral("-c:a"),
                                QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts"), file}, &error))
          QFAIL(qPrintable(error));
      } else {
        file = AudioFixtures::file(extension);
      }
      QVERIFY(!file.isEmpty());
      body = TestSupport::readFile(file);
      QVERIFY(!body.isEmpty());
    }
    LibraryEnv env;
    LoopbackServer server;
    server.bodies.insert("song", body);
    DownloadService service(env.settings);
    // The path has no extension and the "/body/" answer sends no Content-Type, so only the bytes
    // can tell whether this is audio.
    const Song song = serverSong(QStringLiteral("abc"), server.url(QStringLiteral("/body/song")));
    try {
      const QString file = await(service.download(song));
      // Reaching this line means the download succeeded, which is right only for rows marked as
      // kept; the handler below checks the reverse.
      QVERIFY2(kept, "a body that is no song was kept");
      QCOMPARE(TestSupport::readFile(file), body);
      QCOMPARE(await(env.settings.getLocalSongs()).size(), 1);
    } catch (const DecodeError &error) {
      QVERIFY2(!kept, qPrintable(error.message()));
      QCOMPARE(entriesIn(env.musicDir()), QStringList());
      QVERIFY(!env.store->contains(QStringLiteral("downloaded_songs_default")));
      QVERIFY(!env.store->contains(QStringLiteral("local_songs_default")));
      const QByteArray log = TestSupport::readFile(CrashLog::path());
      QVERIFY2(log.contains("\"Title\"") && log.contains("not audio"), log.right(500).constData());
    }
  }

  // A large body that is not audio is refused by its first bytes: the transfer stops there,
  // long before the body's end, and nothing is left in the songs folder.
  void bodyThatIsNotAudioStopsAtItsFirstBytes() {
    // 512 MiB, or 536870912 bytes.
    constexpr qint64 kAnnounced = 512ll << 20;
    // The handler holds its own reference to the counter and adds to it while the test may be
    // reading, hence the shared pointer and the atomic.
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    HostileHttpServer server([sent](HostileHttpServer::Connection &c) {
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(kAnnounced) +
                  "\r\n\r\n"))
        return;
      // The first piece is 27 bytes of HTML and 65536 of filler, 65563 in all. first() trims the
      // last piece to what remains, and the loop ends early once send() reports failure.
      QByteArray piece = "<!DOCTYPE html><html><body>" + QByteArray(64 * 1024, 'x');
      for (qint64 left = kAnnounced; left > 0 && c.send(piece.first(std::min<qint64>(left, piece.size())));
           left -= piece.size()) {
        *sent += std::min<qint64>(left, piece.size());
        // Keeps the size but removes the HTML opening, so it stands only at the start of the body.
        piece.fill('x');
      }
    });
    QVERIFY(server.isListening());
    LibraryEnv env;
    // Twice the announced size, 1024, so the body is within the limit and cannot be refused for
    // being too large.
    env.store->setInt(QStringLiteral("max_download_mb"), int(kAnnounced >> 20) * 2);
    DownloadService service(env.settings);
    // Stays empty if the download succeeds, and the check for "not audio" then fails.
    QString message;
    try {
      await(service.download(serverSong(QStringLiteral("abc"), server.url(QStringLiteral("/api/download/abc")))));
    } catch (const DecodeError &error) {
      message = error.message();
    } catch (const VirelError &error) {
      QFAIL(qPrintable(QStringLiteral("refused for another reason: ") + error.message()));
    }
    QVERIFY2(message.contains(u"not audio"), qPrintable(message));
    // What the connection's buffers held when the transfer stopped, not the body.
    QVERIFY2(*sent < (32ll << 20), qPrintable(QStringLiteral("%1 bytes were sent").arg(sent->load())));
    QCOMPARE(entriesIn(env.musicDir()), QStringList());
    QVERIFY(!env.store->contains(QStringLiteral("downloaded_songs_default")));
  }

  // A song without an id gets a file the folder sync lists, named after its title.
  void songWithoutIdGetsAVisibleName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expectedName");
    // The space and the exclamation mark each become an underscore. The address "/ok/x" has no
    // extension, so the name ends in mp3.
    QTest::newRow("titled") << "My Song!" << "My_Song_.mp3";
    QTest::newRow("untitled") << "" << "song.mp3";
  }
  void songWithoutIdGetsAVisibleName() {
    QFETCH(QString, title);
    QFETCH(QString, expectedName);
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    const QString address = server.url(QStringLiteral("/ok/x"));
    const Song song(QString(), title, QStringLiteral("Artist"), QString(), 0, std::nullopt, address, address);
    const QString file = await(service.download(song));
    QCOMPARE(QFileInfo(file).fileName(), expectedName);
    QCOMPARE(await(service.scanFolder()).size(), 0);  // the sync knows it as the download's song
    QCOMPARE(await(env.settings.getLocalSongs()).size(), 1);
  }

  // The ids differ only in their 501st character, so names made by simply cutting the id to a
  // permitted length would be the same.
  void longIdsStayDistinct() {
    LibraryEnv env;
    LoopbackServer server;
    DownloadService service(env.settings);
    const QString first = await(service.download(serverSong(QString(500, u'i') + u'1', server.url(QStringLiteral("/ok/a.mp3")))));
    const QString second = await(service.download(serverSong(QString(500, u'i') + u'2', server.url(QStringLiteral("/ok/a.mp3")))));
    QVERIFY(first != second);
    // Two entries show that the second download did not overwrite the first.
    QCOMPARE(entriesIn(env.musicDir()).size(), 2);
  }
};

// Creates a QCoreApplication without a GUI; the sockets and the waiting in the tests need its
// event loop.
QTEST_GUILESS_MAIN(SongDownloadTest)

#include "song_download_test.moc"
