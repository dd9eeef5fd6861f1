#include "models/song_paths.h"

#include <QTest>

// The one list of song extensions and the path forms built on it. The library's readers compare
// extensions lower-cased, the walks and the file-open checks case-folded; the stored paths are
// compared trimmed, the walked ones without trailing slashes. Those differences are kept on
// purpose: a stored entry and a listed file must keep answering as they always did.
class SongPathsTest : public QObject {
  Q_OBJECT

 private slots:
  void extensionRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("audioName");        // isAudioName(name)
    QTest::addColumn<bool>("libraryExtension");  // isLibraryExtension(extensionOfName(name))
    QTest::newRow("plain") << QStringLiteral("a.mp3") << true << true;
    QTest::newRow("upper case") << QStringLiteral("A.FLAC") << true << true;
    QTest::newRow("last of the list") << QStringLiteral("book.M4B") << true << true;
    QTest::newRow("not a song") << QStringLiteral("notes.txt") << false << false;
    QTest::newRow("leading dot only") << QStringLiteral(".mp3") << false << false;
    QTest::newRow("no dot") << QStringLiteral("mp3") << false << false;
    QTest::newRow("side file") << QStringLiteral("a.mp3.part") << false << false;
    // Case folding takes the long s for an s; lower-casing keeps it.
    QTest::newRow("long s") << QStringLiteral("a.opu\u017f") << true << false;
  }

  void extensionRules() {
    QFETCH(QString, name);
    QFETCH(bool, audioName);
    QFETCH(bool, libraryExtension);
    QCOMPARE(SongPaths::isAudioName(name), audioName);
    QCOMPARE(SongPaths::isLibraryExtension(SongPaths::extensionOfName(name)), libraryExtension);
  }

  void offeredExtensionsAreTheCommonOnes() {
    QCOMPARE(SongPaths::offeredExtensions(),
             QStringList({"mp3", "m4a", "aac", "wav", "flac", "ogg", "opus"}));
    for (const QString &extension : SongPaths::offeredExtensions())
      QVERIFY(SongPaths::libraryExtensions().contains(extension));
  }

  void pathForms_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("walked");  // comparisonForm
    QTest::addColumn<QString>("stored");  // storedForm
    QTest::newRow("backslashes, case") << QStringLiteral("C:\\Music\\A.mp3") << "c:/music/a.mp3" << "c:/music/a.mp3";
    QTest::newRow("trailing slashes") << QStringLiteral("/Music//") << "/music" << "/music//";
    QTest::newRow("spaces around") << QStringLiteral(" /m/a.mp3 ") << " /m/a.mp3 " << "/m/a.mp3";
    QTest::newRow("root") << QStringLiteral("/") << "" << "/";
  }

  void pathForms() {
    QFETCH(QString, path);
    QFETCH(QString, walked);
    QFETCH(QString, stored);
    QCOMPARE(SongPaths::comparisonForm(path), walked);
    QCOMPARE(SongPaths::storedForm(path), stored);
  }

  void folderForm_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one slash dropped") << QStringLiteral(" /Music// ") << "/Music/";
    QTest::newRow("backslash") << QStringLiteral("C:\\Music\\") << "C:\\Music";
    QTest::newRow("none") << QStringLiteral("/Music") << "/Music";
  }

  void folderForm() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(SongPaths::folderForm(folder), expected);
  }
};

QTEST_GUILESS_MAIN(SongPathsTest)
#include "song_paths_test.moc"
