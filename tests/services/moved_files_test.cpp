/*
 * Checks that a scan of the songs folder recognises a moved file as the song it was, and does not
 * mistake other changes for a move. The tests make real tagged audio files, get them into the
 * library, change the folder and scan again. scanFolder returns the songs it added, so an empty
 * result means that nothing was taken as new. The outcome is read both through the settings and
 * from the text in the preference store, whose keys end in the profile name. SyncedLibrary holds
 * the environment, the service and the ids that the steps of a test share.
 */
#include "models/json_form.h"
#include "models/playlist.h"
#include "services/download_service.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

using TestSupport::await;
using TestSupport::LibraryEnv;

namespace {

// Used both as the value of active_profile and as the ending of that profile's store keys, so the
// two have to stay equal.
const QString kOther = QStringLiteral("other");

// toStdString gives UTF-8, and TagLib takes a std::string as Latin-1 unless told otherwise, so the
// encoding must be named.
TagLib::String tagText(const QString &text) { return TagLib::String(text.toStdString(), TagLib::String::UTF8); }

// Sets the file's title, artist and album, and a comment (empty: none); false when it could not.
bool writeTags(const QString &path, const QString &title, const QString &comment = {}) {
  // Kept in a variable so that the pointer passed to FileRef stays valid.
  const QByteArray name = QFile::encodeName(path);
  TagLib::FileRef file(name.constData());
  if (file.isNull()) return false;
  TagLib::PropertyMap map;
  map.replace("TITLE", TagLib::StringList(tagText(title)));
  // Artist and album are the same for all files, so only the title and the comment can tell their
  // tags apart.
  map.replace("ARTIST", TagLib::StringList(tagText(QStringLiteral("Artist"))));
  map.replace("ALBUM", TagLib::StringList(tagText(QStringLiteral("Album"))));
  if (!comment.isEmpty()) map.replace("COMMENT", TagLib::StringList(tagText(comment)));
  file.file()->setProperties(map);
  return file.save();
}

// A tone of `seconds` as `path` (its extension says the format), tagged with `title`.
bool makeSong(const QString &path, double seconds, const QString &title) {
  QString error;
  const QString extension = QFileInfo(path).suffix();
  // The length is part of the tone's name: 1.5 gives moves-1.5. Songs made with the same format,
  // length and title serve as twins, while another length stands for another recording.
  const QString tone = AudioFixtures::tone(extension, seconds, QStringLiteral("moves-%1").arg(seconds), &error);
  if (tone.isEmpty()) {
    qWarning() << "no" << extension << "tone:" << error;
    return false;
  }
  // QFile::copy creates no folders, and it fails if the target already exists.
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!QFile::copy(tone, path)) return false;
  // A copy takes over the permissions of its source. If the tone were read-only, the tags could
  // not be saved without this.
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return writeTags(path, title);
}

// Renames without touching the content, so the audio and tags stay the same. The target's folder
// is made first, and an existing target makes it return false.
bool moveFile(const QString &from, const QString &to) {
  QDir().mkpath(QFileInfo(to).absolutePath());
  return QFile::rename(from, to);
}

// Decodes the stored JSON directly, so a profile can be inspected without making it the active
// one. A key that was never written gives an empty list.
QList<LocalSong> storedSongs(PreferenceStore &store, const QString &profile = QStringLiteral("default")) {
  QList<LocalSong> songs;
  const auto text = store.getString(QStringLiteral("local_songs_") + profile);
  if (!text) return songs;
  for (const auto &element : JsonForm::decodeArray(*text)) songs.append(LocalSong::fromJson(element.as_object()));
  return songs;
}

// Keeps the stored order, so comparing two results checks the places of the entries as well as
// their ids.
QStringList idsOf(const QList<LocalSong> &songs) {
  QStringList ids;
  for (const LocalSong &song : songs) ids.append(song.id());
  return ids;
}

// An empty result means that no entry has this id, which the tests use to see that a song has left
// the library.
QString pathOf(const QList<LocalSong> &songs, const QString &id) {
  for (const LocalSong &song : songs)
    if (song.id() == id) return song.path();
  return {};
}

// A template because the settings calls may return different song types; an element needs only
// id() and streamUrl().
template <typename Songs>
QString streamOf(const Songs &songs, const QString &id) {
  for (const auto &song : songs)
    if (song.id() == id) return song.streamUrl();
  return {};
}

// A library of songs synced from the songs folder, with the song at `liked` liked and in a
// playlist, and another profile that has its own entry for that file, liked there.
struct SyncedLibrary {
  LibraryEnv env;
  // Built from env.settings, so it has to be declared after env: members are initialised in the
  // order of declaration.
  DownloadService service{env.settings};
  QString likedId;
  QString playlistId;

  // The files must be on disk already, and `liked` must be one of them. False means that the
  // starting state was not reached, and the tests stop there.
  bool sync(const QStringList &files, const QString &liked, bool withTags) {
    // Set before the first scan, so that the entries are made in the mode the row asks for.
    await(env.settings.setSongDetailsFromTags(withTags));
    const QList<LocalSong> added = await(service.scanFolder());
    if (added.size() != files.size()) return false;
    for (const LocalSong &song : added)
      if (song.path() == liked) likedId = song.id();
    if (likedId.isEmpty()) return false;
    await(env.settings.setFavorite(likedId, true));
    playlistId = await(env.settings.createPlaylist(QStringLiteral("Mix"))).id();
    await(env.settings.addSongToPlaylist(playlistId, likedId));
    // Adding and liking a song act on the active profile, so the profile is switched for the next
    // two calls. It has to be switched back afterwards, or the later scans would run for the wrong
    // library.
    env.store->setString(QStringLiteral("active_profile"), kOther);
    await(env.settings.addLocalSong(LocalSong(QStringLiteral("other_song"), QStringLiteral("t"), QStringLiteral("Cihaz"),
                                              QString(), liked)));
    await(env.settings.setFavorite(QStringLiteral("other_song"), true));
    env.store->setString(QStringLiteral("active_profile"), QStringLiteral("default"));
    return true;
  }

  // The result is compared as text with stored paths, so `relative` should be in its plain form,
  // without ./ steps.
  QString music(const QString &relative) const { return env.musicDir() + u'/' + relative; }
};

}  // namespace

class MovedFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void fileMovedInsideTheSongsFolderKeepsItsEntry_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("withTags");
    // Given without an extension, which the test adds: sub/b with m4a becomes sub/b.m4a.
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("retag");  // a tag editor made the file larger while moving it
    QTest::newRow("rename, mp3, tags off") << "mp3" << false << "renamed" << false;
    QTest::newRow("to a subfolder, flac, tags off") << "flac" << false << "sub/deeper/b" << false;
    QTest::newRow("rename, ogg, tags off") << "ogg" << false << "renamed" << false;
    QTest::newRow("to a subfolder, m4a, tags off") << "m4a" << false << "sub/b" << false;
    QTest::newRow("rename, mp3, tags on") << "mp3" << true << "renamed" << false;
    QTest::newRow("to a subfolder, opus, tags on") << "opus" << true << "sub/deeper/b" << false;
    QTest::newRow("tag edit while moving, mp3, tags on") << "mp3" << true << "sub/b" << true;
    QTest::newRow("tag edit while moving, flac, tags on") << "flac" << true << "renamed" << true;
  }

  // The entry keeps its id and its place; its like, its playlist entry and the other profile's
  // entry for the same file follow it to the new path.
  void fileMovedInsideTheSongsFolderKeepsItsEntry() {
    QFETCH(QString, extension);
    QFETCH(bool, withTags);
    QFETCH(QString, to);
    QFETCH(bool, retag);
    SyncedLibrary library;
    const QString a = library.music(QStringLiteral("a.") + extension);
    const QString b = library.music(QStringLiteral("b.") + extension);
    const QString c = library.music(QStringLiteral("c.") + extension);
    // Three different lengths make three different recordings, so only one entry can match the
    // file that moves.
    QVERIFY(makeSong(a, 1.0, QStringLiteral("A")));
    QVERIFY(makeSong(b, 1.5, QStringLiteral("B")));
    QVERIFY(makeSong(c, 2.0, QStringLiteral("C")));
    QVERIFY(library.sync({a, b, c}, b, withTags));
    const QStringList ids = idsOf(storedSongs(*library.env.store));

    const QString moved = library.music(to + u'.' + extension);
    QVERIFY(moveFile(b, moved));
    // The tags are written after the move and before the scan, so the scan meets both changes at
    // once.
    if (retag) {
      // A small edit may fit into a tag's spare room and leave the size alone, hence the long
      // comment and the check. Each reading uses a new QFileInfo, because one object may keep the
      // size it read first.
      const qint64 before = QFileInfo(moved).size();
      QVERIFY(writeTags(moved, QStringLiteral("B"), QString(20000, u'x')));
      QVERIFY(QFileInfo(moved).size() != before);
    }
    QVERIFY(await(library.service.scanFolder()).isEmpty());

    const QList<LocalSong> stored = storedSongs(*library.env.store);
    // Equal lists mean that no entry was dropped, added or put in another place.
    QCOMPARE(idsOf(stored), ids);
    QCOMPARE(pathOf(stored, library.likedId), moved);
    // Likes and playlists refer to songs by id, so both must now resolve to the new path.
    QCOMPARE(streamOf(await(library.env.settings.getFavoriteSongs()), library.likedId), moved);
    QCOMPARE(streamOf(await(library.env.settings.resolvePlaylistToSongs(library.playlistId)), library.likedId), moved);
    if (retag) {  // the details describe the file as it is now
      const LocalSong song = stored[ids.indexOf(library.likedId)];
      QVERIFY(song.details());
      // The size from before the edit would no longer fit, so the scan has to renew the details
      // and not just carry them over with the entry.
      QCOMPARE(song.details()->fileSize, QFileInfo(moved).size());
    }
    // This profile is not the active one during the scan, yet its entry is updated too.
    QCOMPARE(pathOf(storedSongs(*library.env.store, kOther), QStringLiteral("other_song")), moved);
    QCOMPARE(library.env.store->getStringList(QStringLiteral("favorite_songs_") + kOther).value(),
             QStringList{QStringLiteral("other_song")});
  }

  void otherChangesAreNoMoves_data() {
    QTest::addColumn<bool>("withTags");
    QTest::addColumn<QString>("change");
    // Four changes in two modes give eight rows; the edit in place makes the ninth.
    for (const bool withTags : {false, true}) {
      const char *mode = withTags ? "tags on" : "tags off";
      QTest::newRow(qPrintable(QStringLiteral("copy, %1").arg(mode))) << withTags << "copy";
      QTest::newRow(qPrintable(QStringLiteral("both twins renamed, %1").arg(mode))) << withTags << "twins";
      QTest::newRow(qPrintable(QStringLiteral("one twin renamed, the other deleted, %1").arg(mode))) << withTags << "twin gone";
      QTest::newRow(qPrintable(QStringLiteral("another song in place of a deleted one, %1").arg(mode)))
          << withTags << "replaced";
    }
    // Runs only with tags on, since the test then expects the title written in the file.
    QTest::newRow("tag edit in place, tags on") << true << "retag";
  }

  // A copy and a different song are new songs; twins that could be either file stay new songs
  // too; an edit in place keeps its entry as before.
  void otherChangesAreNoMoves() {
    QFETCH(bool, withTags);
    QFETCH(QString, change);
    SyncedLibrary library;
    const QString a = library.music(QStringLiteral("a.mp3"));
    const QString twin = library.music(QStringLiteral("twin.mp3"));
    const QString other = library.music(QStringLiteral("other.mp3"));
    QVERIFY(makeSong(a, 1.0, QStringLiteral("A")));
    // Same length and title as the first song, so the two files differ only in their names.
    QVERIFY(makeSong(twin, 1.0, QStringLiteral("A")));
    QVERIFY(makeSong(other, 2.0, QStringLiteral("O")));
    QVERIFY(library.sync({a, twin, other}, a, withTags));
    const QList<LocalSong> before = storedSongs(*library.env.store);
    // Searches the list taken before the change, so an old path still finds its id after the file
    // is gone.
    const auto idAt = [&](const QString &path) {
      for (const LocalSong &song : before)
        if (song.path() == path) return song.id();
      return QString();
    };

    // Must be in sorted order, as the added paths are sorted before the two are compared.
    QStringList expectedNew;
    QStringList gone;  // ids that leave the library
    if (change == u"copy") {
      // The original stays where it is, so no entry is missing and the copy can only be a new
      // song.
      expectedNew = {library.music(QStringLiteral("copy/a.mp3"))};
      QVERIFY(QDir().mkpath(library.music(QStringLiteral("copy"))));
      QVERIFY(QFile::copy(a, expectedNew[0]));
    } else if (change == u"twins") {
      // Two entries lost their files and two equal files appeared. Nothing tells which is which,
      // so both old entries go and both files come in as new.
      expectedNew = {library.music(QStringLiteral("x.mp3")), library.music(QStringLiteral("y.mp3"))};
      QVERIFY(moveFile(a, expectedNew[0]));
      QVERIFY(moveFile(twin, expectedNew[1]));
      gone = {idAt(a), idAt(twin)};
    } else if (change == u"twin gone") {
      // With only one file left it could still be either twin, so neither entry is carried over.
      expectedNew = {library.music(QStringLiteral("x.mp3"))};
      QVERIFY(moveFile(a, expectedNew[0]));
      QVERIFY(QFile::remove(twin));
      gone = {idAt(a), idAt(twin)};
    } else if (change == u"replaced") {
      // One file gone and one new looks like a move, but the recording is 1.5 seconds long and not
      // 1.0, so it does not match.
      expectedNew = {library.music(QStringLiteral("new.mp3"))};
      QVERIFY(QFile::remove(a));
      QVERIFY(makeSong(expectedNew[0], 1.5, QStringLiteral("N")));
      gone = {idAt(a)};
    } else if (change == u"retag") {
      // The path does not change, so the entry is found by it even though tags and size differ.
      QVERIFY(writeTags(a, QStringLiteral("Renamed title"), QString(20000, u'x')));
    }
    const QList<LocalSong> added = await(library.service.scanFolder());
    QStringList addedPaths;
    for (const LocalSong &song : added) addedPaths.append(song.path());
    addedPaths.sort();
    QCOMPARE(addedPaths, expectedNew);

    const QList<LocalSong> after = storedSongs(*library.env.store);
    for (const LocalSong &song : before) {
      // An entry that should go must have no path left; the others must keep the path they had.
      if (gone.contains(song.id())) {
        QVERIFY2(pathOf(after, song.id()).isEmpty(), qPrintable(song.id()));
      } else {
        QCOMPARE(pathOf(after, song.id()), song.path());
      }
    }
    // The liked song is the first one, so the like survives a copy and an edit in place, and goes
    // with its entry in the three other cases.
    const bool likeKept = !gone.contains(library.likedId);
    QCOMPARE(library.env.store->getStringList(QStringLiteral("favorite_songs_default")).value_or(QStringList()),
             likeKept ? QStringList{library.likedId} : QStringList());
    if (change == u"retag") {
      const QList<LocalSong> songs = await(library.env.settings.getLocalSongs());
      const qsizetype at = idsOf(songs).indexOf(library.likedId);
      // indexOf gives -1 for an id that is not there, which must not be used as an index.
      QVERIFY(at >= 0);
      QCOMPARE(songs[at].title(), QStringLiteral("Renamed title"));
    }
  }

  // A library made before the fingerprints were recorded gets them at the next sync, so a
  // file moved after that is still recognised; a re-sync with nothing new records nothing.
  void entriesWithoutFingerprintsGetThem() {
    SyncedLibrary library;
    const QString a = library.music(QStringLiteral("a.mp3"));
    QVERIFY(makeSong(a, 1.0, QStringLiteral("A")));
    // Stands in for the older library: the entry is added by hand and not by a scan, so no
    // fingerprint is taken from the file.
    await(library.env.settings.addLocalSong(
        LocalSong(QStringLiteral("local_old"), QStringLiteral("a"), QStringLiteral("Cihaz"), QString(), a)));
    QVERIFY(await(library.service.scanFolder()).isEmpty());
    // value(0) gives a default song if the list is empty, so the check fails cleanly instead of
    // reading past the end.
    QVERIFY(storedSongs(*library.env.store).value(0).print());
    const StoredText text = library.env.store->text(QStringLiteral("local_songs_default")).value();
    QVERIFY(await(library.service.scanFolder()).isEmpty());
    // Sharing the same text shows that the second scan wrote nothing. Comparing the content would
    // not notice a rewrite with equal text.
    QVERIFY(library.env.store->text(QStringLiteral("local_songs_default"))->isSharedWith(text));

    const QString moved = library.music(QStringLiteral("sub/a.mp3"));
    QVERIFY(moveFile(a, moved));
    QVERIFY(await(library.service.scanFolder()).isEmpty());
    // The fingerprint from the first scan is what links the moved file to the entry and its old
    // id.
    QCOMPARE(storedSongs(*library.env.store).value(0).id(), QStringLiteral("local_old"));
    QCOMPARE(storedSongs(*library.env.store).value(0).path(), moved);
  }

  // A damaged fingerprint only means the file is not recognised: it comes back as a new song.
  void damagedFingerprintMeansANewSong() {
    SyncedLibrary library;
    const QString a = library.music(QStringLiteral("a.mp3"));
    QVERIFY(makeSong(a, 1.0, QStringLiteral("A")));
    QCOMPARE(await(library.service.scanFolder()).size(), 1);
    QString text = library.env.store->getString(QStringLiteral("local_songs_default")).value();
    // If the stored form changed, the replacement below would do nothing and the entry would stay
    // undamaged; this check reports that.
    QVERIFY(text.contains(QStringLiteral("\"audio\":\"")));
    // An entry with "audio":"abc" becomes "audio":7,"x":"abc". The JSON stays valid and the rest
    // of the entry readable, but the fingerprint has the wrong type.
    text.replace(QStringLiteral("\"audio\":\""), QStringLiteral("\"audio\":7,\"x\":\""));
    library.env.store->setString(QStringLiteral("local_songs_default"), text);
    const QString moved = library.music(QStringLiteral("b.mp3"));
    QVERIFY(moveFile(a, moved));
    const QList<LocalSong> added = await(library.service.scanFolder());
    QCOMPARE(added.size(), 1);
    // The old entry is removed as its file is gone, so the new song is the only one left.
    QCOMPARE(storedSongs(*library.env.store).size(), 1);
    QCOMPARE(storedSongs(*library.env.store).value(0).path(), moved);
  }
};

// Needs only a core application, so the tests run without a display.
QTEST_GUILESS_MAIN(MovedFilesTest)
#include "moved_files_test.moc"
