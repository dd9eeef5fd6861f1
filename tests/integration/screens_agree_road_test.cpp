// The road of a user who likes songs and fills a playlist from one screen and looks at another,
// through the program's own window: every screen shows the same at once, without a refresh.
// The real root over a private store, a songs folder of real encoded files, libmpv with the
// null output.

#include "support/library_env.h"
#include "support/test_support.h"
#include "support/window_steps.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;

namespace {

// The like button of the row of `list` that shows `title` (rows built so far).
QQuickItem *likeButton(QQuickItem *list, const QString &title, const QString &id) {
  const int count = list ? list->property("count").toInt() : 0;
  for (int index = 0; index < count; ++index) {
    QQuickItem *row = rowOf(list, index);
    if (row && showing(row, title)) return named(row, QStringLiteral("fav_") + id);
  }
  return nullptr;
}

bool shownLiked(QQuickItem *list, const QString &title, const QString &id, bool liked) {
  QQuickItem *button = likeButton(list, title, id);
  return button && button->property("icon").toString() == (liked ? QLatin1String("favorite")
                                                                 : QLatin1String("favorite_border"));
}

// The row of `list` that shows `title`; -1 when none does.
int rowTitled(QQuickItem *list, const QString &title) {
  const int count = list ? list->property("count").toInt() : 0;
  for (int index = 0; index < count; ++index)
    if (rowOf(list, index) && showing(rowOf(list, index), title)) return index;
  return -1;
}

QString playlistCount(QQuickItem *home) {
  QQuickItem *count = named(home, QStringLiteral("playlistCount"));
  return count ? count->property("text").toString() : QString();
}

}  // namespace

class ScreensAgreeRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("VIREL_AUDIO_OUTPUT", "null"); }

  void aChangeOnOneScreenShowsOnEvery() {
    TestSupport::LibraryEnv env;
    QVERIFY2(addSongs(env, {QStringLiteral("Alpha"), QStringLiteral("Beta")}, 1.0),
             "the encoder could not make a fixture");
    ProgramWindow program(&*env.store);
    QVERIFY(program.open());
    QQuickWindow *window = program.window();
    QQuickItem *content = program.content();
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(window), 30000);
    QString alpha;
    for (const LocalSong &song : await(program.root().settings().getLocalSongs()))
      if (song.title() == QLatin1String("Alpha")) alpha = song.id();
    QVERIFY(!alpha.isEmpty());

    // Settings counts the songs the lists show, from the start.
    QVERIFY(openTab(window, 3));
    QQuickItem *countTile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((countTile = named(content, QStringLiteral("songCountTile"))) &&
                                 countTile->property("value").toString() == QLatin1String("2"),
                             kStepMs);

    // A like on Home shows in Search and on Downloads.
    QVERIFY(openTab(window, 0));
    QQuickItem *home = named(content, QStringLiteral("homeScreen"));
    QQuickItem *homeList = named(home, QStringLiteral("homeList"));
    QTRY_VERIFY_WITH_TIMEOUT(likeButton(homeList, QStringLiteral("Alpha"), alpha), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    click(likeButton(homeList, QStringLiteral("Alpha"), alpha));
    QTRY_VERIFY_WITH_TIMEOUT(shownLiked(homeList, QStringLiteral("Alpha"), alpha, true), kStepMs);
    QVERIFY(openTab(window, 1));
    QQuickItem *search = named(content, QStringLiteral("searchScreen"));
    QQuickItem *searchList = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((searchList = named(search, QStringLiteral("libraryList"))) &&
                                 shownLiked(searchList, QStringLiteral("Alpha"), alpha, true),
                             kStepMs);
    QQuickItem *downloadsRows = downloadsList(program, 2);
    QVERIFY(downloadsRows);
    QTRY_VERIFY_WITH_TIMEOUT(shownLiked(downloadsRows, QStringLiteral("Alpha"), alpha, true), kStepMs);

    // Taken back on Downloads: not liked on Home any more, nor among its liked songs, nor in Search.
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    click(likeButton(downloadsRows, QStringLiteral("Alpha"), alpha));
    QTRY_VERIFY_WITH_TIMEOUT(shownLiked(downloadsRows, QStringLiteral("Alpha"), alpha, false), kStepMs);
    QVERIFY(openTab(window, 0));
    QTRY_VERIFY_WITH_TIMEOUT(shownLiked(homeList, QStringLiteral("Alpha"), alpha, false), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!named(home, QStringLiteral("favoritesSection")) ||
                                 !named(named(home, QStringLiteral("favoritesSection")), QStringLiteral("fav_") + alpha),
                             kStepMs);
    QVERIFY(openTab(window, 1));
    QTRY_VERIFY_WITH_TIMEOUT(shownLiked(searchList, QStringLiteral("Alpha"), alpha, false), kStepMs);

    // A playlist made from a Downloads row: Home's card counts its song; one more added from
    // Search, and the card counts two.
    downloadsRows = downloadsList(program, 2);
    QVERIFY(downloadsRows);
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    QVERIFY(chooseFromRowMenu(downloadsRows, rowTitled(downloadsRows, QStringLiteral("Alpha")),
                              QStringLiteral("Add to playlist")));
    QTRY_VERIFY_WITH_TIMEOUT(opened(window, QStringLiteral("addToPlaylistSheet")), kStepMs);
    click(named(content, QStringLiteral("newPlaylistRow")));
    QQuickItem *field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = named(content, QStringLiteral("nameField"))) && field->hasActiveFocus(), kStepMs);
    typeText(window, QStringLiteral("Mix"));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(showing(content, QStringLiteral("Added to \"Mix\"")), kStepMs);
    QVERIFY(openTab(window, 0));
    QTRY_COMPARE_WITH_TIMEOUT(playlistCount(home), QStringLiteral("1 song"), kStepMs);

    QVERIFY(openTab(window, 1));
    QTRY_VERIFY_WITH_TIMEOUT(settled(window), kStepMs);
    QVERIFY(chooseFromRowMenu(searchList, rowTitled(searchList, QStringLiteral("Beta")), QStringLiteral("Add to playlist")));
    QTRY_VERIFY_WITH_TIMEOUT(opened(window, QStringLiteral("addToPlaylistSheet")), kStepMs);
    QQuickItem *mix = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((mix = showing(named(content, QStringLiteral("playlistList")), QStringLiteral("Mix"))), kStepMs);
    click(mix);
    QTRY_VERIFY_WITH_TIMEOUT(showing(content, QStringLiteral("Added to \"Mix\"")), kStepMs);
    QVERIFY(openTab(window, 0));
    QTRY_COMPARE_WITH_TIMEOUT(playlistCount(home), QStringLiteral("2 songs"), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(tabsLoaded(window), kStepMs);
  }
};

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QTEST_SET_MAIN_SOURCE_PATH
  ScreensAgreeRoadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screens_agree_road_test.moc"
