// The files named on the command line, as the running program is handed them.

#include "app/desktop_integration.h"

#include <QTest>

class DesktopIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  // Command-line arguments become absolute paths; options are not files.
  void commandLineFiles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    // The program's own name comes first and is not taken for a file.
    QTest::newRow("nothing") << QStringList{"virel-music"} << QStringList{};
    // Relative names are joined to the working directory and "sub/.." is folded away, while an
    // absolute path stays as it is.
    QTest::newRow("relative and absolute")
        << QStringList{"virel-music", "a.mp3", "sub/../b.flac", "/music/c.ogg"}
        << QStringList{"/work/here/a.mp3", "/work/here/b.flac", "/music/c.ogg"};
    // The address becomes a plain path, with %20 decoded to a space.
    QTest::newRow("file addresses") << QStringList{"virel-music", "file:///music/My%20Song.mp3"}
                                    << QStringList{"/music/My Song.mp3"};
    // "-odd name.mp3" counts as a file only because it follows "--", which is itself left out.
    QTest::newRow("options are skipped, -- ends them")
        << QStringList{"virel-music", "--verbose", "x.mp3", "--", "-odd name.mp3"}
        << QStringList{"/work/here/x.mp3", "/work/here/-odd name.mp3"};
  }
  void commandLineFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    // The working directory is passed in, so the expected paths don't depend on where the test
    // runs.
    QCOMPARE(DesktopIntegration::commandLineFiles(arguments, QStringLiteral("/work/here")), files);
  }
};

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "desktop_integration_test.moc"
