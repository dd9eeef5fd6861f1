// Typing in the Search tab over a large library and a large server list, in an offscreen
// window: the Search screen over N local songs (files in a songs folder, brought in by the
// folder sync) and the stand-in companion server answering the same N songs. A 10-letter
// query is typed one key at a time in Library mode and in Server mode; each key's time is the
// user-interface thread's time from the key press to the next frame. The longest block of
// that thread while Server mode loads and decodes its list is measured with a 1-ms probe.
// The floor: one plain substring pass over N prepared keys.
//
// scripts/bench search [SIZE...]   (default: 10000 100000)

#include "screens/search_screen.h"
#include "services/cover_art.h"
#include "services/download_service.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"
#include "widgets/artwork_image_provider.h"
#include "widgets/fonts.h"

#include "stall_probe.h"
#include "stored_library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace {

const QString kQuery = QStringLiteral("moonshadow");

const char *const kWords[] = {"night", "river", "summer", "rain",  "gece",   "yıldız", "deniz", "ışık",
                              "blue",  "hour",  "fire",   "road",  "dream",  "heart",  "city",  "light",
                              "ocean", "storm", "wind",   "song",  "golden", "silver", "echo",  "north",
                              "south", "dance", "kış",    "güneş", "sahil",  "yol",    "rüzgar", "akşam",
                              "sabah", "mavi",  "kara",   "tren",  "love",   "time",   "moon",  "shadow"};

// A deterministic stream of words.
class Words {
 public:
  QString next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    const char *word = kWords[(m_state >> 33) % std::size(kWords)];
    QString text = QString::fromUtf8(word);
    text[0] = text[0].toUpper();
    return text;
  }

 private:
  quint64 m_state = 42;
};

// "<title> - <artist> (<album>).mp3": every hundredth title holds the whole query.
QStringList makeSongFiles(const QString &folder, int count) {
  QDir().mkpath(folder);
  Words words;
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QString title = i % 100 == 7 ? QStringLiteral("Moonshadow ") + words.next()
                                       : words.next() + u' ' + words.next() + u' ' + words.next();
    const QString name = QStringLiteral("%1 - %2 %3 (%4) %5.mp3")
                             .arg(title, words.next(), words.next(), words.next())
                             .arg(i);
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    names.append(name);
  }
  return names;
}

// The stand-in server over `songs` on a free loopback port; its address, or empty.
QString startServer(QProcess &server, const QString &songs, const QString &data) {
#ifdef VIREL_COMPANION_SERVER_PATH
  server.setProgram(QStringLiteral(VIREL_COMPANION_SERVER_PATH));
#endif
  server.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--songs"), songs,
                       QStringLiteral("--data"), data});
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start();
  if (!server.waitForStarted(20000)) return {};
  const QRegularExpression listening(QStringLiteral(R"(listening on (http://127\.0\.0\.1:\d+))"));
  QByteArray out;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 20000) {
    server.waitForReadyRead(100);
    out += server.readAllStandardOutput();
    const auto match = listening.match(QString::fromUtf8(out));
    if (match.hasMatch()) return match.captured(1);
  }
  return {};
}

// A first song list from the server, so that its tag cache is warm before the measured load.
bool warmServer(const QString &address) {
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(address + QStringLiteral("/api/songs")))));
  spinUntil([&] { return reply->isFinished(); }, 600000);
  return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

void typeKey(QQuickWindow *window, QChar letter) {
  const int key = Qt::Key_A + (letter.unicode() - u'a');
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(letter));
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(letter));
  QGuiApplication::sendEvent(window, &press);
  QGuiApplication::sendEvent(window, &release);
}

// Types the query one key at a time; the worst time from a key press to its frame, in ms.
double typeQuery(QQuickView &view, QQuickItem *field) {
  QMetaObject::invokeMethod(field, "forceActiveFocus");
  QCoreApplication::processEvents();
  double worst = 0;
  for (const QChar letter : kQuery) {
    QElapsedTimer clock;
    clock.start();
    typeKey(&view, letter);
    // The frame: polishing the list (its rows), then drawing.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("%c %.1f  ", char(letter.toLatin1()), ms);
    worst = std::max(worst, ms);
    // Room between keys, as a fast typist leaves.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  std::printf("(ms per key)\n");
  return worst;
}

int run(int songs) {
  QTemporaryDir dir;
  useFoldersIn(dir);
  DownloadService::resetProcessStateForTests();
  const QStringList files = makeSongFiles(dir.filePath("music"), songs);

  PreferenceStore store(dir.filePath("preferences.sqlite"));
  PreferenceStore::setInstance(&store);
  StoredLibrary library(&store);  // the library as stored before
  SettingsService &settings = library.settings;
  DownloadService &downloads = library.downloads;
  ProfileService &profiles = library.profiles;

  QProcess server;
  const QString address = startServer(server, dir.filePath("music"), dir.filePath("server"));
  if (address.isEmpty() || !warmServer(address)) {
    std::fprintf(stderr, "the companion server did not answer\n");
    return 1;
  }
  waitForTask(settings.setServerAddress(address));

  // The floor: one substring pass over prepared keys.
  QStringList keys;
  keys.reserve(files.size());
  for (const QString &name : files) keys.append(SearchScreenController::searchKey(name.chopped(4), QString(), QString()));
  QElapsedTimer floorClock;
  floorClock.start();
  int floorHits = 0;
  for (const QString &key : keys) floorHits += key.contains(u"m") ? 1 : 0;
  const double floorMs = floorClock.nsecsElapsed() / 1e6;

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.addImageProvider(QLatin1String(ArtworkImageProvider::kName), new ArtworkImageProvider(CoverArt::instance()));
  // The screen with its text owned here, as the root owns it in the window.
  QFile qml(dir.filePath("SearchBench.qml"));
  qml.open(QIODevice::WriteOnly);
  qml.write("import Virel\nSearchScreen { id: s; onSearchTextEdited: (t) => s.searchText = t }\n");
  qml.close();
  QQuickView view(&engine, nullptr);
  view.resize(1000, 700);
  view.setInitialProperties({{"settings", QVariant::fromValue(&settings)},
                             {"downloads", QVariant::fromValue(&downloads)},
                             {"profiles", QVariant::fromValue(&profiles)},
                             {"library", QVariant::fromValue(&library.library)}});
  view.setSource(QUrl::fromLocalFile(qml.fileName()));
  if (view.status() != QQuickView::Ready) {
    for (const auto &error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return 1;
  }
  view.show();
  QQuickItem *screen = view.rootObject();
  auto *search = screen->property("controller").value<SearchScreenController *>();
  auto *field = screen->findChild<QQuickItem *>(QStringLiteral("searchScreenField"));
  spinUntil([&] { return !search->libraryLoading(); }, 600000);
  const int libraryRows = search->localSongsModel()->count();

  const double libraryWorst = typeQuery(view, field);
  const int libraryMatches = search->localSongsModel()->count();
  screen->setProperty("searchText", QString());
  QCoreApplication::processEvents();

  // Entering Server mode loads the list; the probe watches the thread meanwhile.
  StallProbe probe;
  probe.start();
  QElapsedTimer loadClock;
  loadClock.start();
  search->selectMode(SearchScreenController::Server);
  spinUntil([&] { return !search->serverLoading(); }, 600000);
  const double loadedAtMs = loadClock.nsecsElapsed() / 1e6;
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 16);  // its first frame
  probe.stop();
  const double loadSeconds = loadClock.nsecsElapsed() / 1e9;
  const int serverRows = search->serverSongsModel()->count();
  if (search->serverError()) std::fprintf(stderr, "the server list failed to load\n");

  const double serverWorst = typeQuery(view, field);
  const int serverMatches = search->serverSongsModel()->count();

  server.terminate();
  server.waitForFinished(10000);
  PreferenceStore::setInstance(nullptr);

  std::printf("songs=%d: library rows %d -> %d matching, server rows %d -> %d matching, server load %.2f s\n",
              songs, libraryRows, libraryMatches, serverRows, serverMatches, loadSeconds);
  std::printf("longest block of the load: %.1f ms, ending %.0f ms after the mode change (the list was in at %.0f ms)\n",
              probe.maxGapMs(), probe.maxGapAtMs(), loadedAtMs);
  std::printf("floor: one substring pass over %d keys %.2f ms (%d hits)\n", songs, floorMs, floorHits);
  std::printf("RESULT search songs=%d library_keystroke_ms=%.1f server_keystroke_ms=%.1f server_load_stall_ms=%.1f\n",
              songs, libraryWorst, serverWorst, probe.maxGapMs());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Fonts::load();
  QList<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
  if (sizes.isEmpty()) sizes = {10000, 100000};
  for (const int size : sizes)
    if (run(size) != 0) return 1;
  return 0;
}
