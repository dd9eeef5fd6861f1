#include "harness/screen_scenes.h"

#include "app/app_root.h"
#include "harness/tab_loads.h"

#include "services/locale_controller.h"
#include "services/download_service.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

ScreenScenes::ScreenScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root) {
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
          QStringLiteral("add-songs"), QStringLiteral("home-tags")};
}

void ScreenScenes::useLibrary(bool empty) {
  // The songs folder first: the profile switch makes the tabs reload, and their sync walks it.
  qputenv("VIREL_MUSIC_DIR", (empty ? m_emptyMusicDir : m_musicDir).toUtf8());
  ProfileService &profiles = *m_root->profiles();
  const QString wanted = empty ? m_emptyProfileId : m_demoProfileId;
  for (const Profile &profile : profiles.profiles())
    if (profile.id() == wanted && (!profiles.active() || profiles.active()->id() != wanted)) waitForTask(profiles.setActive(profile));
}

void ScreenScenes::makeDemoLibrary() {
  SettingsService &settings = m_root->settings();
  ProfileService &profiles = *m_root->profiles();
  m_emptyProfileId = waitForTask(profiles.create(QStringLiteral("Boş"))).id();
  QThread::msleep(3);
  m_demoProfileId = waitForTask(profiles.create(QStringLiteral("Demo"))).id();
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
  waitForTask(settings.saveStreamedMeta(remote));
  waitForTask(settings.setFavorite(remote.id(), true));
  waitForTask(settings.addSongToPlaylist(road.id(), remote.id()));
  if (songs.size() > 1 && m_root->player()) waitForTask(m_root->player()->playLocalSongs(songs, 1));
}

QQuickItem *ScreenScenes::item(const QString &name) const {
  return m_window ? m_window->findChild<QQuickItem *>(name) : nullptr;
}

void ScreenScenes::later(const std::function<void()> &step) {
  // Once the page has slid in and the tabs have read the library: asked again until then.
  constexpr int kPollMs = 100;
  const auto ready = [this] {
    QQuickItem *pages = item(QStringLiteral("pages"));
    if (!pages || pages->property("busy").toBool()) return false;
    return !TabLoads::anyBusy(m_window);
  };
  if (ready()) {
    step();
    return;
  }
  ++m_stepsWaiting;
  QTimer::singleShot(kPollMs, this, [this, step] {
    --m_stepsWaiting;
    later(step);
  });
}

void ScreenScenes::openPlaylist(const QString &playlistId) {
  // As a tap on the Home page's card does.
  if (QQuickItem *home = item(QStringLiteral("homeScreen")))
    QMetaObject::invokeMethod(home, "openPlaylistRequested", Q_ARG(QString, playlistId));
}

QObject *ScreenScenes::shownPage() const {
  QQuickItem *pages = item(QStringLiteral("pages"));
  return pages ? pages->property("currentItem").value<QObject *>() : nullptr;
}

void ScreenScenes::useTaggedLibrary() {
  // A folder of tagged albums (scripts/screenshots makes it), under a profile of its own that
  // lists it by album, with song details from tags on.
  const QString tagged = qEnvironmentVariable("VIREL_TAGGED_MUSIC_DIR");
  qputenv("VIREL_MUSIC_DIR", (tagged.isEmpty() ? m_musicDir : tagged).toUtf8());
  ProfileService &profiles = *m_root->profiles();
  if (m_taggedProfileId.isEmpty()) {
    QThread::msleep(3);  // profile ids are made of the clock's milliseconds
    m_taggedProfileId = waitForTask(profiles.create(QStringLiteral("Etiketler"))).id();
  }
  for (const Profile &profile : profiles.profiles())
    if (profile.id() == m_taggedProfileId && (!profiles.active() || profiles.active()->id() != m_taggedProfileId))
      waitForTask(profiles.setActive(profile));
  waitForTask(m_root->settings().setSongDetailsFromTags(true));
  waitForTask(m_root->settings().setSongSortOrder(QStringLiteral("album")));
  m_tagsShown = true;
}

void ScreenScenes::prepare(const QString &scene) {
  finish();
  const bool empty = scene.endsWith(QLatin1String("-empty")) && scene != QLatin1String("playlist-empty");
  if (scene == QLatin1String("home-tags"))
    useTaggedLibrary();
  else
    useLibrary(empty);
  // The scenes show the window itself: its tabs over the root's services, the pages it pushes.
  if (scene.startsWith(QLatin1String("home"))) {
    m_root->setSelectedTab(0);
    // The demo library was written behind the page's back: read it again, as pulling does.
    if (QQuickItem *home = item(QStringLiteral("homeScreen"))) QMetaObject::invokeMethod(home, "reload");
  } else if (scene.startsWith(QLatin1String("downloads")) || scene == QLatin1String("delete-dialog") ||
             scene == QLatin1String("add-to-playlist")) {
    m_root->setSelectedTab(2);
    QQuickItem *downloads = item(QStringLiteral("downloadsScreen"));
    if (!downloads) return;
    // As on Home: the demo library was written behind the page's back.
    if (auto *controller = downloads->property("controller").value<QObject *>())
      QMetaObject::invokeMethod(controller, "startReload");
    // The delete dialog asks about the first song; the playlist sheet adds it.
    const bool deleting = scene == QLatin1String("delete-dialog");
    if (deleting || scene == QLatin1String("add-to-playlist")) {
      later([this, deleting, downloads = QPointer<QQuickItem>(downloads)] {
        const QList<LocalSong> songs = waitForTask(m_root->settings().getLocalSongs());
        m_popup = downloads ? downloads->findChild<QObject *>(deleting ? QStringLiteral("deleteSongDialog")
                                                                       : QStringLiteral("addToPlaylist"))
                            : nullptr;
        if (!m_popup || songs.isEmpty()) return;
        const QVariant argument = deleting ? QVariant::fromValue(songs.first()) : QVariant(songs.first().id());
        QMetaObject::invokeMethod(m_popup, deleting ? "ask" : "show", Q_ARG(QVariant, argument));
      });
    }
  } else {
    const QString id = scene == QLatin1String("playlist-empty") || scene == QLatin1String("add-songs")
                           ? m_emptyPlaylistId
                           : m_roadTripId;
    openPlaylist(id);
    if (scene == QLatin1String("rename-dialog")) {
      later([this] {
        if (QObject *page = shownPage())
          if (QObject *dialog = page->findChild<QObject *>(QStringLiteral("renameDialog")))
            QMetaObject::invokeMethod(dialog, "open");
      });
    } else if (scene == QLatin1String("add-songs")) {
      later([this, id] {
        if (QObject *page = shownPage())
          if (QObject *sheet = page->findChild<QObject *>(QStringLiteral("addSongs")))
            QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, id));
      });
    }
  }
}

void ScreenScenes::finish() {
  // A popup a scene opened on a tab closes; pushed pages go with the driver's return home.
  if (m_popup) QMetaObject::invokeMethod(m_popup, "close");
  m_popup = nullptr;
  if (m_tagsShown) waitForTask(m_root->settings().setSongDetailsFromTags(false));
  m_tagsShown = false;
  m_root->requestHomePage();
}
