/*
 * Puts the window into one named browsing state at a time for capture. prepare() first undoes the
 * last scene through finish(), then switches folder, profile and settings, and only then shows the
 * view. Album and artist pages open later from a polling timer, and stepsWaiting() reports true
 * until that has happened, so a caller must hold its capture until then.
 */
#include "harness/browse_scenes.h"

#include "app/app_root.h"
#include "services/locale_controller.h"
#include "services/music_groups.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "services/task_wait.h"

#include <QThread>
#include <QTimer>

BrowseScenes::BrowseScenes(QQuickWindow *window, AppRoot *root, QObject *parent)
    : QObject(parent), m_window(window), m_root(root), m_musicDir(qEnvironmentVariable("VIREL_MUSIC_DIR")) {}

BrowseScenes::~BrowseScenes() { finish(); }

QStringList BrowseScenes::names() {
  return {QStringLiteral("home-albums"), QStringLiteral("home-artists"), QStringLiteral("home-genres"),
          QStringLiteral("home-folders"), QStringLiteral("album"),       QStringLiteral("artist"),
          QStringLiteral("album-english")};
}

QQuickItem *BrowseScenes::item(const QString &name) const {
  return m_window ? m_window->findChild<QQuickItem *>(name) : nullptr;
}

void BrowseScenes::useLibrary() {
  const QString browse = qEnvironmentVariable("VIREL_BROWSE_MUSIC_DIR");
  // Set before the profile switch below, so whatever reloads on the switch already sees this
  // folder. Without a browse folder, the one read at construction is used.
  qputenv("VIREL_MUSIC_DIR", (browse.isEmpty() ? m_musicDir : browse).toUtf8());
  ProfileService &profiles = *m_root->profiles();
  // The profile is made once and reused by later scenes, so the profile to return to is also noted
  // only this once.
  if (m_profileId.isEmpty()) {
    if (profiles.active()) m_previousProfileId = profiles.active()->id();
    QThread::msleep(3);  // profile ids are made of the clock's milliseconds
    m_profileId = waitForTask(profiles.create(QStringLiteral("Arşiv"))).id();
  }
  for (const Profile &profile : profiles.profiles())
    if (profile.id() == m_profileId && (!profiles.active() || profiles.active()->id() != m_profileId))
      waitForTask(profiles.setActive(profile));
  waitForTask(m_root->settings().setSongDetailsFromTags(true));
}

void BrowseScenes::prepare(const QString &scene) {
  finish();
  m_prepared = true;
  useLibrary();
  if (scene == QLatin1String("album-english")) {
    waitForTask(m_root->locale()->setLanguage(true));
    m_english = true;
  }
  // "home-albums" gives "albums"; a name without the prefix, such as "artist", gives "songs".
  const QString view = scene.startsWith(QLatin1String("home-")) ? scene.mid(5) : QStringLiteral("songs");
  waitForTask(m_root->settings().setMusicView(view));
  m_root->setSelectedTab(0);
  // The library was written behind the page's back: read it again, as pulling does.
  if (QQuickItem *home = item(QStringLiteral("homeScreen"))) QMetaObject::invokeMethod(home, "reload");
  if (scene == QLatin1String("album") || scene == QLatin1String("album-english"))
    openPageOf(QStringLiteral("Gece Yarısı"), true);
  else if (scene == QLatin1String("artist"))
    openPageOf(QStringLiteral("Gece Yarısı"), false);
}

void BrowseScenes::openPageOf(const QString &title, bool album) {
  m_waiting = true;
  LibraryGroups *groups = m_root->groups();
  groups->follow();
  auto *poll = new QTimer(this);
  poll->setInterval(50);
  connect(poll, &QTimer::timeout, this, [this, poll, groups, title, album] {
    if (!groups->isReady()) return;
    // An album's songs are indexes into groups->songs(), and the page is reached through the id of
    // its first one, so an album without songs is passed over. With no match, m_waiting stays true
    // and the next tick looks again.
    for (const MusicGroups::Album &each : groups->groups().albums) {
      if (each.title != title || each.songs.isEmpty()) continue;
      const QString id = groups->songs()[each.songs.first()].id();
      if (album)
        m_root->goToAlbum(id);
      else
        m_root->goToArtist(id);
      // Deleted later because this code runs inside the timer's own signal.
      poll->deleteLater();
      m_waiting = false;
      return;
    }
  });
  poll->start();
}

void BrowseScenes::finish() {
  // Makes repeated calls harmless: prepare() and the destructor both call this, whether or not a
  // scene is set up.
  if (!m_prepared) return;
  m_prepared = false;
  m_waiting = false;
  m_root->requestHomePage();
  waitForTask(m_root->settings().setMusicView(QStringLiteral("songs")));
  waitForTask(m_root->settings().setSongDetailsFromTags(false));
  if (m_english) waitForTask(m_root->locale()->setLanguage(false));
  m_english = false;
  qputenv("VIREL_MUSIC_DIR", m_musicDir.toUtf8());
  ProfileService &profiles = *m_root->profiles();
  for (const Profile &profile : profiles.profiles())
    if (profile.id() == m_previousProfileId) waitForTask(profiles.setActive(profile));
}
