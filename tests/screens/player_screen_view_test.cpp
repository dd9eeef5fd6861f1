// The full-screen player's view follows the theme controller it is given: with cover art off
// and a non-default accent, a song with an embedded picture shows the accent's gradient and
// the music-note cover, never the blurred picture.

#include "screens/player_screen.h"
#include "services/locale_controller.h"
#include "services/player_service.h"
#include "services/preference_store.h"
#include "services/song_audio_handler.h"
#include "services/theme_controller.h"
#include "support/audio_fixtures.h"
#include "support/fake_audio_player.h"
#include "support/library_env.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;

class PlayerScreenViewTest : public QObject {
  Q_OBJECT

 private slots:
  void followsTheThemeControllerItIsGiven_data() {
    QTest::addColumn<bool>("showArtwork");
    QTest::newRow("cover art off") << false;
    QTest::newRow("cover art on") << true;
  }
  void followsTheThemeControllerItIsGiven() {
    QFETCH(bool, showArtwork);
    TestSupport::LibraryEnv env;
    ThemeController theme(env.store.get());
    await(theme.load());
    const QColor accent = QColor::fromRgba(0xFFE91E63);  // not the default green
    await(theme.setAccentColor(accent));
    await(theme.setShowArtwork(showArtwork));

    // A local song with an embedded picture is current.
    const QByteArray picture = AudioFixtures::picture(QColor(255, 140, 0));
    QString path = AudioFixtures::toneWithCover(QStringLiteral("mp3"), picture, QStringLiteral("covered"));
    QVERIFY2(!path.isEmpty(), "the encoder could not make a fixture");
    SongAudioHandler handler(std::make_unique<FakeAudioPlayer>());
    PlayerService player(handler);
    await(player.playLocalSongs({LocalSong("c", "Covered", "Artist", "", path)}, 0));
    QVERIFY(player.hasCurrent());

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(480, 600);
    AppServices services({.theme = &theme, .player = &player});
    view.setInitialProperties({{"services", QVariant::fromValue(&services)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Virel/screens/PlayerScreen.qml")));
    QVERIFY2(view.rootObject(), qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    auto *controller = root->findChild<PlayerScreenController *>();
    QVERIFY(controller);
    QCOMPARE(controller->theme(), &theme);

    auto item = [&](const char *name) { return root->findChild<QQuickItem *>(QLatin1String(name)); };
    QCOMPARE(item("backdrop")->property("source").toString().isEmpty(), !showArtwork);
    QCOMPARE(item("coverNote")->isVisible(), !showArtwork);
    QCOMPARE(item("coverArtwork")->isVisible(), showArtwork);
    // The gradient behind: the accent blended 75 % towards the page colour.
    QCOMPARE(item("fallbackGradient")->property("topColor").value<QColor>(),
             Theme::lerp(accent, QColor::fromRgba(0xFF121212), 0.75));
    QCOMPARE(item("playerHeader")->property("color").value<QColor>(), accent);
    if (!showArtwork) QVERIFY(item("fallbackGradient")->isVisible());

    // A later change of the controller reaches the page at once.
    await(theme.setShowArtwork(!showArtwork));
    QTRY_COMPARE(item("coverNote")->isVisible(), showArtwork);
  }
};

QTEST_MAIN(PlayerScreenViewTest)
#include "player_screen_view_test.moc"
