#include "app/screen_scenes.h"

#include "platform/mpv_audio_player.h"
#include "services/locale_controller.h"
#include "services/download_service.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/song_audio_handler.h"
#include "services/task_wait.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

struct ScreenScenes::Services {
  SettingsService settings;
  DownloadService downloads{settings};
  ProfileService profiles;
  SongAudioHandler handler{std::make_unique<MpvAudioPlayer>()};
  PlayerService player{handler};
};

ScreenScenes::ScreenScenes(QQuickWindow *window, LocaleController *locale, QObject *parent)
    : QObject(parent), m_window(window), m_locale(locale), m_services(std::make_unique<Services>()) {
  m_musicDir = qEnvironmentVariable("VIREL_MUSIC_DIR");
  m_emptyMusicDir = QDir(qEnvironmentVariable("VIREL_DATA_DIR")).filePath(QStringLiteral("empty-music"));
  QDir().mkpath(m_emptyMusicDir);
  waitForTask(m_services->profiles.load());
  makeDemoLibrary();
}

ScreenScenes::~ScreenScenes() { finish(); }

QStringList ScreenScenes::names() {
  return {QStringLiteral("home-empty"), QStringLiteral("home"),          QStringLiteral("downloads"),
          QStringLiteral("downloads-empty"), QStringLiteral("delete-dialog"), QStringLiteral("playlist"),
          QStringLiteral("playlist-empty"), QStringLiteral("rename-dialog")};
}

void ScreenScenes::useLibrary(bool empty) {
  ProfileService &profiles = m_services->profiles;
  const QString wanted = empty ? m_emptyProfileId : m_demoProfileId;
  for (const Profile &profile : profiles.profiles())
    if (profile.id() == wanted) waitForTask(profiles.setActive(profile));
  qputenv("VIREL_MUSIC_DIR", (empty ? m_emptyMusicDir : m_musicDir).toUtf8());
}

void ScreenScenes::makeDemoLibrary() {
  Services &s = *m_services;
  m_emptyProfileId = waitForTask(s.profiles.create(QStringLiteral("Boş"))).id();
  QThread::msleep(3);
  m_demoProfileId = waitForTask(s.profiles.create(QStringLiteral("Demo"))).id();
  useLibrary(false);
  waitForTask(s.downloads.scanFolder());
  const QList<LocalSong> songs = waitForTask(s.settings.getLocalSongs());
  const Playlist road = waitForTask(s.settings.createPlaylist(QStringLiteral("Road Trip")));
  const Playlist chill = waitForTask(s.settings.createPlaylist(QStringLiteral("Late Night Chill")));
  const Playlist empty = waitForTask(s.settings.createPlaylist(QStringLiteral("Empty list")));
  m_roadTripId = road.id();
  m_emptyPlaylistId = empty.id();
  for (int i = 0; i < songs.size(); ++i) {
    if (i < 4) waitForTask(s.settings.addSongToPlaylist(road.id(), songs.at(i).id()));
    if (i % 3 == 2) waitForTask(s.settings.addSongToPlaylist(chill.id(), songs.at(i).id()));
    if (i == 1 || i == 4) waitForTask(s.settings.setFavorite(songs.at(i).id(), true));
  }
  // A liked song that lives on a server: the Home page offers its download.
  const QString server = waitForTask(s.settings.getServerAddress());
  const Song remote(QStringLiteral("yt_demo"), QStringLiteral("Gece Yarısı"), QStringLiteral("Sezen Aksu"), QString(),
                    215000, std::nullopt, QStringLiteral("https://music.example/stream/yt_demo"),
                    QStringLiteral("https://music.example/stream/yt_demo"));
  Q_UNUSED(server);
  waitForTask(s.settings.saveStreamedMeta(remote));
  waitForTask(s.settings.setFavorite(remote.id(), true));
  waitForTask(s.settings.addSongToPlaylist(road.id(), remote.id()));
  if (songs.size() > 1) waitForTask(s.player.playLocalSongs(songs, 1));
}

QQuickItem *ScreenScenes::showPage(const QString &file, const QVariantMap &properties) {
  QQmlEngine *engine = qmlEngine(m_window->contentItem()->childItems().value(0));
  if (!engine) engine = qmlEngine(m_window);
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Virel/screens/") + file));
  QVariantMap initial = properties;
  initial.insert(QStringLiteral("settings"), QVariant::fromValue(&m_services->settings));
  initial.insert(QStringLiteral("downloads"), QVariant::fromValue(&m_services->downloads));
  initial.insert(QStringLiteral("player"), QVariant::fromValue(&m_services->player));
  initial.insert(QStringLiteral("locale"), QVariant::fromValue(m_locale));
  QObject *object = component.createWithInitialProperties(initial);
  if (!object) {
    qWarning("screen scene %s: %s", qPrintable(file), qPrintable(component.errorString()));
    return nullptr;
  }
  auto *item = qobject_cast<QQuickItem *>(object);
  constexpr int kCaptionHeight = 44;
  item->setParentItem(m_window->contentItem());
  item->setZ(1);
  item->setY(kCaptionHeight);
  item->setWidth(m_window->width());
  item->setHeight(m_window->height() - kCaptionHeight);
  return item;
}

void ScreenScenes::prepare(const QString &scene) {
  finish();
  const bool empty = scene.endsWith(QLatin1String("-empty")) && scene != QLatin1String("playlist-empty");
  useLibrary(empty);
  const QVariantMap profiles{{QStringLiteral("profiles"), QVariant::fromValue(&m_services->profiles)}};
  if (scene.startsWith(QLatin1String("home"))) {
    m_page = showPage(QStringLiteral("HomeScreen.qml"), profiles);
  } else if (scene.startsWith(QLatin1String("downloads")) || scene == QLatin1String("delete-dialog")) {
    m_page = showPage(QStringLiteral("DownloadsScreen.qml"), profiles);
    if (m_page && scene == QLatin1String("delete-dialog")) {
      QPointer<QQuickItem> page = m_page;
      QTimer::singleShot(400, this, [this, page] {
        if (!page) return;
        const QList<LocalSong> songs = waitForTask(m_services->settings.getLocalSongs());
        if (auto *dialog = page->findChild<QObject *>(QStringLiteral("deleteSongDialog")); dialog && !songs.isEmpty())
          QMetaObject::invokeMethod(dialog, "ask", Q_ARG(QVariant, QVariant::fromValue(songs.first())));
      });
    }
  } else {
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
  if (m_page) delete m_page.data();
}
