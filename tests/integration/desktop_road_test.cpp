// Files reaching the program from the desktop, through its own window: a second start of the
// real program with files on its command line hands them to the running one (which comes to
// the front, imports them and plays the first), and files and folders dropped on the window
// are imported; anything else dropped is refused and changes nothing.

#include "platform/paths.h"
#include "platform/single_instance.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;

namespace {

// The program as start-up makes it, in this process: the data folder's guard, then the
// program's window in English, its desktop hooks following the guard.
struct Program {
  SingleInstance instance{Paths::dataDir()};
  std::unique_ptr<ProgramWindow> program;
  QQuickWindow *window = nullptr;

  bool start(PreferenceStore *store) {
    if (instance.acquire() != SingleInstance::Role::Primary) return false;
    program = std::make_unique<ProgramWindow>(store);
    if (!program->open()) return false;
    window = program->window();
    root().desktop()->setWindow(window);
    root().desktop()->follow(instance);
    return true;
  }

  AppRoot &root() const { return program->root(); }
  QQuickItem *content() const { return window->contentItem(); }
  QString snack() const { return named(content(), QStringLiteral("snackBar"))->property("text").toString(); }
  // Whether the Downloads tab has finished its first scan and load.
  bool libraryShown() const {
    QQuickItem *screen = named(content(), QStringLiteral("downloadsScreen"));
    QObject *controller = screen ? screen->property("controller").value<QObject *>() : nullptr;
    return controller && !controller->property("loading").toBool() && !controller->property("scanning").toBool();
  }
  // The rows the Downloads tab lists (-1 while it shows no list).
  int listed() const {
    QQuickItem *list = named(named(content(), QStringLiteral("downloadsScreen")), QStringLiteral("downloadsList"));
    return list ? list->property("count").toInt() : -1;
  }
};

// Drags `mime` over the middle of the window and drops it there, as the window system delivers
// a drop. Whether the window took it.
bool dropOn(QQuickWindow *window, const QMimeData &mime, bool *hintShown = nullptr) {
  const QPoint middle(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  if (hintShown) *hintShown = named(window->contentItem(), QStringLiteral("dropHint")) != nullptr;
  QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

QMimeData *filesMime(const QStringList &paths) {
  auto *mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString &path : paths) urls.append(QUrl::fromLocalFile(path));
  mime->setUrls(urls);
  return mime;
}

// Copies a generated tone to `path`.
bool toneAt(const QString &extension, const QString &path) {
  const QString made = AudioFixtures::tone(extension, 2.0, QStringLiteral("desktop-") + extension);
  return !made.isEmpty() && QDir().mkpath(QFileInfo(path).path()) && QFile::copy(made, path);
}

QStringList songFiles(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace

class DesktopRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  // A second start with files: it leaves at once with success, never opening the store; the
  // running window comes to the front, imports the audio files, lists them and plays the first.
  void secondStartHandsItsFilesToTheRunningWindow() {
    TestSupport::LibraryEnv env;  // its store lives beside the data folder, not in it
    QDir().mkpath(env.musicDir());
    const QString outside = env.path(QStringLiteral("outside"));
    QVERIFY(toneAt(QStringLiteral("mp3"), outside + QStringLiteral("/Morning Song.mp3")));
    QVERIFY(toneAt(QStringLiteral("flac"), outside + QStringLiteral("/Evening.flac")));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("/notes.txt"), "not music"));

    Program program;
    QVERIFY(program.start(env.store.get()));
    QVERIFY(openTab(program.window, 2));
    QTRY_VERIFY_WITH_TIMEOUT(program.libraryShown(), 30000);
    program.window->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(program.window->windowStates() & Qt::WindowMinimized, kStepMs);

    // The real program, started from the folder of the files, with relative names.
    QProcess second;
    second.setWorkingDirectory(outside);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music"),
                 {QStringLiteral("Morning Song.mp3"), QStringLiteral("notes.txt"), QStringLiteral("gone.ogg"),
                  QStringLiteral("Evening.flac")});
    QVERIFY(second.waitForStarted(10000));
    // This process must answer it, so the event loop runs while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(!QFile::exists(Paths::preferenceStoreFile()), "the second start opened the store");

    // The window is back in front, the files are copies in the songs folder, listed, playing.
    QTRY_VERIFY_WITH_TIMEOUT(!(program.window->windowStates() & Qt::WindowMinimized), kStepMs);
    QVERIFY(program.window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(songFiles(env.musicDir()).size(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(program.listed(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(program.root().player()->hasCurrent(), kPlayMs);
    QCOMPARE(program.root().player()->current()->title(), QStringLiteral("Morning Song"));
    QTRY_VERIFY_WITH_TIMEOUT(program.root().player()->isPlaying(), kPlayMs);
    QTRY_COMPARE_WITH_TIMEOUT(named(program.content(), QStringLiteral("miniTitle"))->property("text").toString(),
                              QStringLiteral("Morning Song"), kPlayMs);
    // The skipped ones are named.
    const QString told = program.snack();
    QVERIFY2(told.contains(QStringLiteral("2 songs added")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("Not an audio file: notes.txt")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("Not found: gone.ogg")), qPrintable(told));
    QStringList titles;
    for (const LocalSong &song : await(env.settings.getLocalSongs())) titles.append(song.title());
    titles.sort();
    QCOMPARE(titles, (QStringList{QStringLiteral("Evening"), QStringLiteral("Morning Song")}));

    // A start with nothing to open only brings the window forward.
    program.window->showMinimized();
    QProcess third;
    third.start(QStringLiteral(VIREL_BINARY_DIR "/bin/virel-music"), {});
    QVERIFY(third.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(third.state() == QProcess::NotRunning, 60000);
    QCOMPARE(third.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!(program.window->windowStates() & Qt::WindowMinimized), kStepMs);
    QCOMPARE(songFiles(env.musicDir()).size(), 2);
  }

  // Two files and a folder dropped on the window are imported (the folder's audio files at any
  // depth); a dropped text file, or a dropped address, is refused and changes nothing.
  void dropsOnTheWindow() {
    TestSupport::LibraryEnv env;
    QDir().mkpath(env.musicDir());
    const QString outside = env.path(QStringLiteral("outside"));
    QVERIFY(toneAt(QStringLiteral("ogg"), outside + QStringLiteral("/Rain.ogg")));
    QVERIFY(toneAt(QStringLiteral("wav"), outside + QStringLiteral("/Wind.wav")));
    QVERIFY(toneAt(QStringLiteral("opus"), outside + QStringLiteral("/album/disc 1/Snow.opus")));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("/album/cover notes.txt"), "liner notes"));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("/notes.txt"), "not music"));

    Program program;
    QVERIFY(program.start(env.store.get()));
    QVERIFY(openTab(program.window, 2));
    QTRY_VERIFY_WITH_TIMEOUT(program.libraryShown(), 30000);

    std::unique_ptr<QMimeData> three(filesMime(
        {outside + QStringLiteral("/Rain.ogg"), outside + QStringLiteral("/Wind.wav"), outside + QStringLiteral("/album")}));
    bool hint = false;
    QVERIFY(dropOn(program.window, *three, &hint));
    QVERIFY2(hint, "no hint while dragging over the window");
    QTRY_COMPARE_WITH_TIMEOUT(program.listed(), 3, 30000);
    QCOMPARE(songFiles(env.musicDir()).size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(program.snack(), QStringLiteral("3 songs added"), kStepMs);
    QVERIFY(!named(program.content(), QStringLiteral("dropHint")));
    QVERIFY(!program.root().player()->hasCurrent());  // a drop adds; it does not start playing

    // A text file: refused, with a message, and nothing changes.
    const QList<LocalSong> before = await(env.settings.getLocalSongs());
    std::unique_ptr<QMimeData> text(filesMime({outside + QStringLiteral("/notes.txt")}));
    dropOn(program.window, *text);
    const QString refused = QStringLiteral("Only audio files, playlists and folders can be dropped here.");
    QTRY_COMPARE_WITH_TIMEOUT(program.snack(), refused, kStepMs);
    QTest::qWait(300);
    QCOMPARE(songFiles(env.musicDir()).size(), 3);
    QCOMPARE(await(env.settings.getLocalSongs()).size(), before.size());
    QCOMPARE(program.listed(), 3);

    // An address or plain text: not even taken.
    named(program.content(), QStringLiteral("snackBar"))->setProperty("text", QString());
    QMimeData address;
    address.setUrls({QUrl(QStringLiteral("https://example.invalid/song.mp3"))});
    QVERIFY(!dropOn(program.window, address));
    QTRY_COMPARE_WITH_TIMEOUT(program.snack(), refused, kStepMs);
    QMimeData words;
    words.setText(QStringLiteral("some words"));
    named(program.content(), QStringLiteral("snackBar"))->setProperty("text", QString());
    QVERIFY(!dropOn(program.window, words));
    QTRY_COMPARE_WITH_TIMEOUT(program.snack(), refused, kStepMs);
    QCOMPARE(songFiles(env.musicDir()).size(), 3);
  }
};

QTEST_MAIN(DesktopRoadTest)
#include "desktop_road_test.moc"
