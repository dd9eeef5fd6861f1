/*
 * Stages single pages for screenshots over the root's real services. The constructor builds a demo
 * profile and an empty one; prepare() then picks one by the scene's name, creates the page from
 * QML and lays it over the window. Each prepare() starts with finish(), so one page at most is up
 * at a time. Dialogs and sheets are opened by a timer once the page has had time to load. Service
 * tasks are waited for in place, because each step builds on the result of the one before.
 */
#include "app/screen_scenes.h"

#include "app/app_root.h"

#include "services/locale_controller.h"
#include "services/download_service.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

ScreenScenes::ScreenScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root) {
  // Read once and kept, because useLibrary() overwrites this variable when it switches to the
  // empty folder.
  m_musicDir = qEnvironmentVariable("VIREL_MUSIC_DIR");
  m_emptyMusicDir = QDir(qEnvironmentVariable("VIREL_DATA_DIR")).filePath(QStringLiteral("empty-music"));
  QDir().mkpath(m_emptyMusicDir);
  makeDemoLibrary();
}

ScreenScenes::~ScreenScenes() { finish(); }

QStringList ScreenScenes::names() {
  return {QStringLiteral("home-empty"), QStringLiteral("home"),          QStringLiteral("downloads"),
          QStringLiteral("downloads-empty"), QStringLiteral("delete-dialog"), QStringLiteral("playlist"),
          QStringLiteral("playlist-empty"), QStringLiteral("rename-dialog"), QStringLiteral("add-to-playlist"),
          QStringLiteral("add-songs")};
}

void ScreenScenes::useLibrary(bool empty) {
  ProfileService &profiles = *m_root->profiles();
  const QString wanted = empty ? m_emptyProfileId : m_demoProfileId;
  // If no profile has the wanted id, the active one stays as it was.
  for (const Profile &profile : profiles.profiles())
    if (profile.id() == wanted) waitForTask(profiles.setActive(profile));
  // The folder changes together with the profile, for the whole process, so that code reading the
  // variable afterwards finds the one that matches.
  qputenv("VIREL_MUSIC_DIR", (empty ? m_emptyMusicDir : m_musicDir).toUtf8());
}

void ScreenScenes::makeDemoLibrary() {
  SettingsService &settings = m_root->settings();
  ProfileService &profiles = *m_root->profiles();
  m_emptyProfileId = waitForTask(profiles.create(QStringLiteral("Boş"))).id();
  // useLibrary() tells the two profiles apart by id; the pause puts their creation on different
  // milliseconds.
  QThread::msleep(3);
  m_demoProfileId = waitForTask(profiles.create(QStringLiteral("Demo"))).id();
  // The demo profile becomes active before the scan, the playlists and the likes, so that the
  // empty one is left without them.
  useLibrary(false);
  waitForTask(m_root->downloads().scanFolder());
  const QList<LocalSong> songs = waitForTask(settings.getLocalSongs());
  // Playlist ids are made of the creation milliseconds: one millisecond apart at least.
  const Playlist road = waitForTask(settings.createPlaylist(QStringLiteral("Road Trip")));
  QThread::msleep(3);
  const Playlist chill = waitForTask(settings.createPlaylist(QStringLiteral("Late Night Chill")));
  QThread::msleep(3);
  const Playlist empty = waitForTask(settings.createPlaylist(QStringLiteral("Empty list")));
  m_roadTripId = road.id();
  m_emptyPlaylistId = empty.id();
  for (int i = 0; i < songs.size(); ++i) {
    // With six songs, 0 to 3 go to Road Trip, 2 and 5 to Late Night Chill, and 1 and 4 are liked.
    // A smaller folder just fills less.
    if (i < 4) waitForTask(settings.addSongToPlaylist(road.id(), songs.at(i).id()));
    if (i % 3 == 2) waitForTask(settings.addSongToPlaylist(chill.id(), songs.at(i).id()));
    if (i == 1 || i == 4) waitForTask(settings.setFavorite(songs.at(i).id(), true));
  }
  // A liked song that lives on a server: the Home page offers its download.
  const QString server = waitForTask(settings.getServerAddress());
  const Song remote(QStringLiteral("yt_demo"), QStringLiteral("Gece Yarısı"), QStringLiteral("Sezen Aksu"), QString(),
                    215000, std::nullopt, QStringLiteral("https://music.example/stream/yt_demo"),
                    QStringLiteral("https://music.example/stream/yt_demo"));
  Q_UNUSED(server);
  // This song is not a file in the folder, so its details are saved first; the like and the
  // playlist entry below pass only its id.
  waitForTask(settings.saveStreamedMeta(remote));
  waitForTask(settings.setFavorite(remote.id(), true));
  waitForTask(settings.addSongToPlaylist(road.id(), remote.id()));
  // Index 1 exists only when there are two songs or more.
  if (songs.size() > 1 && m_root->player()) waitForTask(m_root->player()->playLocalSongs(songs, 1));
}

QQuickItem *ScreenScenes::showPage(const QString &file, const QVariantMap &properties) {
  // qmlEngine() finds an engine only for objects that belong to one, so the first item in the
  // window is tried and then the window itself.
  QQmlEngine *engine = qmlEngine(m_window->contentItem()->childItems().value(0));
  if (!engine) engine = qmlEngine(m_window);
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Virel/screens/") + file));
  QVariantMap initial = properties;
  // Given as initial properties, the services are in place before the page's bindings and
  // completion handlers first run, and required properties are satisfied.
  initial.insert(QStringLiteral("settings"), QVariant::fromValue(&m_root->settings()));
  initial.insert(QStringLiteral("downloads"), QVariant::fromValue(&m_root->downloads()));
  initial.insert(QStringLiteral("player"), QVariant::fromValue(m_root->player()));
  initial.insert(QStringLiteral("locale"), QVariant::fromValue(m_root->locale()));
  QObject *object = component.createWithInitialProperties(initial);
  if (!object) {
    qWarning("screen scene %s: %s", qPrintable(file), qPrintable(component.errorString()));
    return nullptr;
  }
  auto *item = qobject_cast<QQuickItem *>(object);
  constexpr int kCaptionHeight = 44;
  // This sets only the visual parent, not an owner, so finish() has to delete the page.
  item->setParentItem(m_window->contentItem());
  item->setZ(1);
  // The top strip stays uncovered and the height shrinks by the same amount: a window 700 high
  // gives a page of 656. The size is set once and does not follow later resizing.
  item->setY(kCaptionHeight);
  item->setWidth(m_window->width());
  item->setHeight(m_window->height() - kCaptionHeight);
  return item;
}

void ScreenScenes::prepare(const QString &scene) {
  finish();
  // "playlist-empty" has the same ending but shows an empty playlist within the demo library, so
  // it must not switch to the empty profile.
  const bool empty = scene.endsWith(QLatin1String("-empty")) && scene != QLatin1String("playlist-empty");
  // The library is switched before the page is created, so the page loads its contents from the
  // right one.
  useLibrary(empty);
  const QVariantMap profiles{{QStringLiteral("profiles"), QVariant::fromValue(m_root->profiles())}};
  if (scene.startsWith(QLatin1String("home"))) {
    m_page = showPage(QStringLiteral("HomeScreen.qml"), profiles);
  } else if (scene == QLatin1String("add-to-playlist")) {
    m_page = showPage(QStringLiteral("DownloadsScreen.qml"), profiles);
    // The next prepare() may delete this page before the 400 ms are over; the guarded copy is null
    // then and no sheet is opened.
    QPointer<QQuickItem> page = m_page;
    QTimer::singleShot(400, this, [this, page] {
      const QList<LocalSong> songs = waitForTask(m_root->settings().getLocalSongs());
      if (auto *sheet = page ? page->findChild<QObject *>(QStringLiteral("addToPlaylist")) : nullptr; sheet && !songs.isEmpty())
        QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, songs.first().id()));
    });
  } else if (scene == QLatin1String("add-songs")) {
    // This playlist has no songs but belongs to the demo library, so there are songs to offer for
    // it.
    m_page = showPage(QStringLiteral("PlaylistDetailScreen.qml"), {{QStringLiteral("playlistId"), m_emptyPlaylistId}});
    QPointer<QQuickItem> page = m_page;
    QTimer::singleShot(400, this, [this, page] {
      if (auto *sheet = page ? page->findChild<QObject *>(QStringLiteral("addSongs")) : nullptr)
        QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, m_emptyPlaylistId));
    });
  } else if (scene.startsWith(QLatin1String("downloads")) || scene == QLatin1String("delete-dialog")) {
    m_page = showPage(QStringLiteral("DownloadsScreen.qml"), profiles);
    if (m_page && scene == QLatin1String("delete-dialog")) {
      QPointer<QQuickItem> page = m_page;
      QTimer::singleShot(400, this, [this, page] {
        if (!page) return;
        const QList<LocalSong> songs = waitForTask(m_root->settings().getLocalSongs());
        // The dialog is found by its object name and takes the whole song, where the
        // add-to-playlist sheet takes only an id.
        if (auto *dialog = page->findChild<QObject *>(QStringLiteral("deleteSongDialog")); dialog && !songs.isEmpty())
          QMetaObject::invokeMethod(dialog, "ask", Q_ARG(QVariant, QVariant::fromValue(songs.first())));
      });
    }
  } else {
    // Names not matched above end here, so "playlist", "rename-dialog" and unknown names show Road
    // Trip.
    const QString id = scene == QLatin1String("playlist-empty") ? m_emptyPlaylistId : m_roadTripId;
    m_page = showPage(QStringLiteral("PlaylistDetailScreen.qml"), {{QStringLiteral("playlistId"), id}});
    if (m_page && scene == QLatin1String("rename-dialog")) {
      QPointer<QQuickItem> page = m_page;
      QTimer::singleShot(400, this, [page] {
        if (auto *dialog = page ? page->findChild<QObject *>(QStringLiteral("renameDialog")) : nullptr)
          QMetaObject::invokeMethod(dialog, "open");
      });
    }
  }
}

void ScreenScenes::finish() {
  // Deleted at once, not with deleteLater(), so the old page is gone before prepare() switches the
  // library. The pointer clears itself, and a second call finds nothing to do.
  if (m_page) delete m_page.data();
}
