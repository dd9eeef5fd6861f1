/*
 * Puts the Search tab into the state each named scene needs and leaves the picture to the caller.
 * prepare() sets the look, the tab and the server address, then picks a mode through enter(). The
 * server list loads in the background, so its scene goes on in steps: whenServerLoaded() waits for
 * a load to end, and showDownloadStates() then sets up the rows, with a reload in between when a
 * song must first be recorded as downloaded. finish() follows a scene, since the query would
 * otherwise stay in place.
 */
#include "harness/search_scenes.h"

#include "app/app_root.h"
#include "foundation/guarded.h"
#include "screens/search_screen.h"
#include "services/task_wait.h"
#include "services/theme_controller.h"

#include <QQuickItem>
#include <QTcpSocket>

namespace {

const QString kGradient = QStringLiteral("-gradient");
// The server list's rows shown as downloaded and as downloading.
const QString kDownloadedTitle = QStringLiteral("Midnight Drive");
const QString kDownloadingTitle = QStringLiteral("Kış Güneşi");

// Gives the first row with exactly this title, or -1 when there is none, which must be ruled out
// before songAt().
int rowTitled(SearchRowsModel *rows, const QString &title) {
  for (int row = 0; row < rows->count(); ++row)
    if (rows->songAt(row).title() == title) return row;
  return -1;
}

}  // namespace

SearchScenes::SearchScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root), m_server(qEnvironmentVariable("VIREL_SCREENSHOT_SERVER")) {
  // No port is given, so the system picks a free one; showDownloadStates() reads it back through
  // serverPort().
  m_silent.listen(QHostAddress::LocalHost);
  // The connection is kept open and nothing is ever sent back.
  connect(&m_silent, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket *socket = m_silent.nextPendingConnection()) socket->setParent(this);
  });
}

QStringList SearchScenes::names() {
  const QStringList base{QStringLiteral("search-library"),      QStringLiteral("search-filtered"),
                         QStringLiteral("search-server"),       QStringLiteral("search-server-error"),
                         QStringLiteral("search-youtube"),      QStringLiteral("search-youtube-hint")};
  QStringList all = base;
  // Walks base rather than all, which grows inside the loop: six names become twelve.
  for (const QString &scene : base) all.append(scene + kGradient);
  return all;
}

// Looked up afresh at each call; null when the window is gone or the screen or its controller is
// not found, and callers then do nothing.
SearchScreenController *SearchScenes::controller() const {
  QQuickItem *screen = m_window ? m_window->findChild<QQuickItem *>(QStringLiteral("searchScreen")) : nullptr;
  return screen ? screen->property("controller").value<SearchScreenController *>() : nullptr;
}

void SearchScenes::enter(int mode) {
  SearchScreenController *search = controller();
  if (!search) return;
  // Goes through a different mode first, so the second call is a real change even if `mode` was
  // already showing.
  search->selectMode(mode == SearchScreenController::Library ? SearchScreenController::YouTubeMusic
                                                             : SearchScreenController::Library);
  search->selectMode(mode);
}

void SearchScenes::whenServerLoaded(const std::function<void()> &step) {
  SearchScreenController *search = controller();
  if (!search) return;
  // The lambda needs its own connection handle, which exists only after connect() returns, so the
  // two share it through a pointer.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(search, &SearchScreenController::stateChanged, this, [search, step, connection] {
    if (search->serverLoading()) return;
    // Cut before the step runs: showDownloadStates() may wait again, and a connection left in
    // place would repeat the step at later changes.
    disconnect(*connection);
    step();
  });
}

void SearchScenes::prepare(const QString &scene) {
  SearchScreenController *search = controller();
  if (!search) return;
  QString base = scene;
  if (base.endsWith(kGradient)) {
    // "search-youtube-gradient" loses its last 9 characters and is handled below as
    // "search-youtube".
    base.chop(kGradient.size());
    waitForTask(m_root->theme()->setBackgroundStyle(BackgroundStyle::gradient));
  }
  m_root->setSelectedTab(1);
  // Comes before the mode is entered, because entering Server mode loads the list.
  if (!m_server.isEmpty()) waitForTask(m_root->settings().setServerAddress(m_server));

  if (base == QLatin1String("search-library")) {
    enter(SearchScreenController::Library);
  } else if (base == QLatin1String("search-filtered")) {
    enter(SearchScreenController::Library);
    m_root->setSearchText(QStringLiteral("İstanbul"));  // the Turkish capital I finds "Istanbul"
  } else if (base == QLatin1String("search-server")) {
    enter(SearchScreenController::Server);
    whenServerLoaded([this] { showDownloadStates(); });
  } else if (base == QLatin1String("search-server-error")) {
    // A port where nothing listens: the load fails at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The port is read before close(), after which serverPort() would give 0.
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    waitForTask(m_root->settings().setServerAddress(closed));
    enter(SearchScreenController::Server);
  } else if (base == QLatin1String("search-youtube")) {
    enter(SearchScreenController::YouTubeMusic);
    m_root->setSearchText(QStringLiteral("gece"));
  } else if (base == QLatin1String("search-youtube-hint")) {
    enter(SearchScreenController::YouTubeMusic);
  }
}

void SearchScenes::showDownloadStates() {
  SearchScreenController *search = controller();
  if (!search) return;
  SearchRowsModel *rows = search->serverSongsModel();
  const int downloaded = rowTitled(rows, kDownloadedTitle);
  // Once the id is among downloadedIds(), a later pass skips this block and goes on to the
  // downloading row.
  if (downloaded >= 0 && !search->downloadedIds().contains(rows->songAt(downloaded).id())) {
    // Recorded as downloaded, then the list is read again: its row shows the tick.
    waitForTask(m_root->settings().addDownloadedSong(rows->songAt(downloaded).id()));
    search->refreshServer();
    whenServerLoaded([this] { showDownloadStates(); });
    return;
  }
  const int downloading = rowTitled(rows, kDownloadingTitle);
  if (downloading < 0 || m_downloadStarted) return;
  // Stays set for the life of this object, so a second server scene does not start the download
  // again.
  m_downloadStarted = true;
  // The same song, fetched from a listener that never answers: its row keeps its ring.
  const Song song = rows->songAt(downloading);
  const Song held(song.id(), song.title(), song.artist(), song.album(), song.duration(), song.coverUrl(),
                  song.streamUrl(), QStringLiteral("http://127.0.0.1:%1/held.mp3").arg(m_silent.serverPort()));
  // Not waited for, unlike the settings calls: the listener sends no answer, so a wait here would
  // hold up the scene.
  Guarded::run(search->downloadSong(held), QStringLiteral("screenshot -> held download"));
}

void SearchScenes::finish() {
  if (!m_server.isEmpty()) waitForTask(m_root->settings().setServerAddress(m_server));
  m_root->setSearchText(QString());
}
