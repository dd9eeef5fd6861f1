// The road a user walks through the Downloads, Home and playlist screens, with real parts only:
// real encoded files in a temporary songs folder, the real store, the folder sync, libmpv with
// the null output, the screen controllers and the playlist picker.

#include "platform/mpv_audio_player.h"
#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "screens/playlist_detail_screen.h"
#include "services/song_audio_handler.h"
#include "support/audio_fixtures.h"
#include "support/screen_env.h"
#include "widgets/playlist_picker.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::ScreenEnv;

class ScreensRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void playLikeCollectAndDelete() {
    ScreenEnv env;
    QStringList files;
    for (const QString name : {"First", "Second", "Third"}) {
      const QString made = AudioFixtures::tone(QStringLiteral("mp3"), 2.0, name);
      QVERIFY2(!made.isEmpty(), "the encoder could not make a fixture");
      const QString path = QDir(env.musicDir()).filePath(name + QStringLiteral(".mp3"));
      QDir().mkpath(env.musicDir());
      QVERIFY(QFile::copy(made, path));
      files.append(path);
    }
    SongAudioHandler handler(std::make_unique<MpvAudioPlayer>());
    PlayerService player(handler);

    // The Downloads tab scans, tells how many songs it added and lists them.
    DownloadsScreenController downloads;
    downloads.setSettings(&env.settings);
    downloads.setDownloads(&env.downloads);
    downloads.setPlayer(&player);
    downloads.setProfiles(&env.profiles);
    QStringList messages;
    connect(&downloads, &ScreenController::message, this, [&](const QString &text) { messages.append(text); });
    downloads.start();
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.scanning() && !downloads.loading() && downloads.songs().size() == 3, 30000);
    QCOMPARE(messages, QStringList{QStringLiteral("3 songs added")});
    const QList<LocalSong> songs = downloads.songs();

    // Tapping the second row plays it; the mini player follows the player service.
    downloads.play(1);
    QTRY_VERIFY_WITH_TIMEOUT(player.hasCurrent() && player.isPlaying(), 15000);
    QCOMPARE(player.current()->title(), songs.at(1).title());
    QTRY_COMPARE_WITH_TIMEOUT(downloads.playingId(), songs.at(1).id(), 5000);
    await(player.next());
    QTRY_COMPARE_WITH_TIMEOUT(player.current()->id(), songs.at(2).id(), 15000);

    // Liking a song puts it under Favorites on Home after a reload.
    const LocalSong liked = songs.at(2);
    await(downloads.like(liked.id()));
    HomeScreenController home;
    home.setSettings(&env.settings);
    home.setDownloads(&env.downloads);
    home.setPlayer(&player);
    home.setProfiles(&env.profiles);
    await(home.load());
    QCOMPARE(home.favoritesModel()->ids(), QStringList{liked.id()});

    // Adding it to a new playlist from the row's menu shows the card with "1 songs".
    PlaylistPicker picker;
    picker.setSettings(&env.settings);
    QString playlistId;
    connect(&picker, &PlaylistPicker::created, this, [&](const QString &id) { playlistId = id; });
    await(picker.create(QStringLiteral("Road"), liked.id()));
    await(home.readPlaylists());
    QCOMPARE(home.playlists().size(), 1);
    QCOMPARE(home.text(QStringLiteral("songs_count"), {{QStringLiteral("count"), home.playlists().first().songCount()}}),
             QStringLiteral("1 songs"));

    // Opening the card lists the song.
    PlaylistDetailController page;
    page.setSettings(&env.settings);
    page.setPlayer(&player);
    page.setPlaylistId(playlistId);
    await(page.load());
    QCOMPARE(page.songsModel()->ids(), QStringList{liked.id()});

    // Deleting it on Downloads removes the file, its entry and its playlist entry.
    await(downloads.remove(liked.id()));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.loading() && downloads.songs().size() == 2, 20000);
    QVERIFY(!QFile::exists(liked.path()));
    QVERIFY(await(env.settings.getPlaylist(playlistId))->songIds().isEmpty());
    await(page.load());
    QCOMPARE(page.songsModel()->count(), 0);
    await(player.dispose());
  }
};

QTEST_MAIN(ScreensRoadTest)
#include "screens_road_test.moc"
