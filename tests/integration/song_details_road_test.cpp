// The road of a user whose albums are properly tagged, through the program's own window: turn
// on song details from tags in Settings, see the tags' titles and artists on Home, list the
// album in track order, then choose another songs folder and come back to the default one.

#include "services/profile_service.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"
#include "support/window_steps.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace WindowSteps;

namespace {

// A tone named `name`.`extension` in `folder`, tagged with a title, an artist, an album and a
// track number.
bool tagged(const QString &folder, const QString &name, const QString &extension, const QString &title,
            const QString &album, int track) {
  const QString tone = AudioFixtures::tone(extension, 1.0, QStringLiteral("road"));
  const QString path = QDir(folder).filePath(name + u'.' + extension);
  if (tone.isEmpty() || !QDir().mkpath(folder) || !QFile::copy(tone, path)) return false;
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray file = QFile::encodeName(path);
  TagLib::FileRef ref(file.constData());
  if (ref.isNull()) return false;
  const auto text = [](const QString &value) { return TagLib::StringList(TagLib::String(value.toStdString(), TagLib::String::UTF8)); };
  TagLib::PropertyMap tags;
  tags.replace("TITLE", text(title));
  tags.replace("ARTIST", text(QStringLiteral("Ayşe Işık")));
  tags.replace("ALBUM", text(album));
  tags.replace("TRACKNUMBER", text(QString::number(track)));
  ref.file()->setProperties(tags);
  return ref.save();
}

// The titles Home's library rows show, top to bottom (the first `count` rows).
QStringList homeTitles(QQuickItem *content, int count) {
  QStringList titles;
  QQuickItem *list = named(content, QStringLiteral("homeList"));
  for (int index = 0; list && index < count; ++index) {
    QQuickItem *row = rowOf(list, index);
    QQuickItem *title = row ? findVisible(row, [](QQuickItem *item) {
      // Not an icon (icons are ligatures of the icon font).
      return item->inherits("QQuickText") && !item->property("text").toString().isEmpty() &&
             !item->property("font").value<QFont>().family().startsWith(QLatin1String("Material"));
    })
                            : nullptr;
    titles.append(title ? title->property("text").toString() : QString());
  }
  return titles;
}

struct Program : ProgramWindow {
  using ProgramWindow::ProgramWindow;
  QQuickItem *settingsScreen() const { return item(QStringLiteral("settingsScreen")); }
  void scrollTo(QQuickItem *target) const {
    QMetaObject::invokeMethod(settingsScreen(), "scrollTo", Q_ARG(QVariant, QVariant::fromValue(target)));
    QTest::qWait(50);
  }
  // Opens Settings and clicks the library tile with this name.
  bool tapSettingsTile(const QString &name) {
    if (!openTab(window(), 3)) return false;
    QQuickItem *tile = nullptr;
    if (!QTest::qWaitFor([&] { return (tile = named(content(), name)) && tile->property("tappable").toBool(); },
                         kStepMs))
      return false;
    scrollTo(tile);
    click(tile);
    return !QTest::currentTestFailed();
  }
};

}  // namespace

class SongDetailsRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void tagsOrderAndAnotherFolder() {
    TestSupport::LibraryEnv env;
    // File names in another order than the tracks.
    const QString album = QDir(env.musicDir()).filePath(QStringLiteral("Night Album"));
    QVERIFY(tagged(album, QStringLiteral("c"), QStringLiteral("mp3"), QStringLiteral("Opening"), QStringLiteral("Night"), 1));
    QVERIFY(tagged(album, QStringLiteral("a"), QStringLiteral("ogg"), QStringLiteral("Closing"), QStringLiteral("Night"), 3));
    QVERIFY(tagged(album, QStringLiteral("b"), QStringLiteral("flac"), QStringLiteral("Middle"), QStringLiteral("Night"), 2));
    const QString nas = env.path(QStringLiteral("nas/music"));
    QVERIFY(tagged(nas, QStringLiteral("x"), QStringLiteral("m4a"), QStringLiteral("From The Nas"), QStringLiteral("Far"), 1));

    // The album was in the library before, and its first song is liked: in the profile the
    // program's first start made (library records and likes belong to a profile).
    ProfileService profiles(env.store.get());
    TestSupport::await(profiles.load());
    const QString likedId = QStringLiteral("local_1_0_liked");
    TestSupport::await(env.settings.addLocalSong(
        LocalSong(likedId, QStringLiteral("c"), QStringLiteral("Cihaz"), QString(), QDir(album).filePath(QStringLiteral("c.mp3")))));
    TestSupport::await(env.settings.setFavorite(likedId, true));
    // The first row of the library list shows the liked song with a full heart.
    const auto likedShown = [&](QQuickItem *content) {
      QQuickItem *list = named(content, QStringLiteral("homeList"));
      QQuickItem *row = list ? rowOf(list, 0) : nullptr;
      QQuickItem *heart = row ? named(row, QStringLiteral("fav_") + likedId) : nullptr;
      return heart && heart->property("icon").toString() == QLatin1String("favorite");
    };

    Program program(env.store.get());
    QVERIFY(program.open());
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
    // Before: the file names, and the liked song with its heart.
    QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("c")), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(likedShown(program.content()), kStepMs);

    // Settings: turn the tags on.
    QVERIFY(program.tapSettingsTile(QStringLiteral("songDetailsTile")));
    QTRY_COMPARE_WITH_TIMEOUT(env.store->getBool(QStringLiteral("song_details_from_tags")).value_or(false), true, kStepMs);

    // Home: the tags' titles and artist.
    QVERIFY(openTab(program.window(), 0));
    QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("Opening")), kStepMs);
    QVERIFY(showing(program.content(), QStringLiteral("Ayşe Işık")));
    // Downloads and Search show them too, without a refresh of their own.
    for (const auto &[tab, screen] : {std::pair{2, "downloadsScreen"}, std::pair{1, "searchScreen"}}) {
      QVERIFY(openTab(program.window(), tab));
      QQuickItem *shown = named(program.content(), QLatin1String(screen));
      QVERIFY(shown);
      QTRY_VERIFY2_WITH_TIMEOUT(showing(shown, QStringLiteral("Opening")) && !showing(shown, QStringLiteral("c")),
                                screen, kStepMs);
    }
    QVERIFY(openTab(program.window(), 0));

    // "Album" order: the album's songs in track order.
    QQuickItem *sort = named(program.content(), QStringLiteral("sortButton"));
    QVERIFY(sort);
    click(sort);
    QTRY_VERIFY_WITH_TIMEOUT(opened(program.window(), QStringLiteral("sortMenu")), kStepMs);
    click(named(program.content(), QStringLiteral("sort_album")));
    QTRY_COMPARE_WITH_TIMEOUT(homeTitles(program.content(), 3), QStringList({"Opening", "Middle", "Closing"}), kStepMs);

    // Choose another songs folder (the dialog answered as a user would).
    QTRY_VERIFY_WITH_TIMEOUT(settled(program.window()) && tabsLoaded(program.window()), kStepMs);
    QVERIFY(program.tapSettingsTile(QStringLiteral("chooseFolderTile")));
    QObject *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = program.root().filePicker().openDialog()), kStepMs);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(nas));
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(nas));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_COMPARE_WITH_TIMEOUT(env.store->getString(QStringLiteral("music_directory")).value_or(QString()), nas, kStepMs);

    QVERIFY(openTab(program.window(), 0));
    QTRY_VERIFY_WITH_TIMEOUT(showing(program.content(), QStringLiteral("From The Nas")), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!showing(program.content(), QStringLiteral("Middle")), kStepMs);

    // "Use default": the first folder's songs come back, liked as before.
    QVERIFY(openTab(program.window(), 3));
    QQuickItem *useDefault = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((useDefault = named(program.content(), QStringLiteral("useDefaultFolderButton"))), kStepMs);
    program.scrollTo(useDefault);
    click(useDefault);
    QTRY_VERIFY_WITH_TIMEOUT(!env.store->contains(QStringLiteral("music_directory")), kStepMs);
    QVERIFY(openTab(program.window(), 0));
    QTRY_COMPARE_WITH_TIMEOUT(homeTitles(program.content(), 3), QStringList({"Opening", "Middle", "Closing"}), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(likedShown(program.content()), kStepMs);
    QVERIFY(QFile::exists(QDir(nas).filePath(QStringLiteral("x.m4a"))));
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(program.window()), kStepMs);
  }
};

QTEST_MAIN(SongDetailsRoadTest)
#include "song_details_road_test.moc"
