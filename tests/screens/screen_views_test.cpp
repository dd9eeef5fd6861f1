// What the views show when: the Home, Downloads and playlist pages loaded in a real Qt Quick
// window over real services, checked through their named items.

#include "screens/downloads_screen.h"
#include "screens/home_screen.h"
#include "screens/playlist_detail_screen.h"
#include "screens/search_screen.h"
#include "support/companion_server.h"
#include "support/screen_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <qcoro/qcorotimer.h>

#include <memory>

// A statically linked QML plugin has to be referenced from the program. Without this the linker
// may drop it, and `import Virel` would then find no types.
Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

// Answers its files after a short while, like a user picking in the dialog.
class SlowFilePicker : public FilePicker {
 public:
  QList<QUrl> answer;
  QCoro::Task<QList<QUrl>> openFiles(Request) override {
    // The pause keeps the import running long enough for its busy state to be checked. An
    // immediate answer could end the import before the button's "Adding..." text is compared.
    co_await QCoro::sleepFor(400ms);
    co_return answer;
  }
};

// Loads one screen in its own window and engine. Members are destroyed in reverse order: first the
// object made by the engine, then the window with that engine, and last the language controller
// that the QML refers to.
struct View {
  LocaleController locale;
  std::unique_ptr<QQuickView> view = std::make_unique<QQuickView>();

  View(const QString &file, const QVariantMap &properties) {
    QQmlEngine *engine = view->engine();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Runs before any QML object exists, so the screen is created with English texts, which the
    // tests compare literally.
    waitForEnglish();
    // Hands the language controller to the views, as the window does at start.
    QQmlComponent scope(engine);
    // LocaleScope is set from a small piece of QML because its value belongs to the engine. It has
    // to be this window's engine, and it has to happen before setSource() creates the screen.
    scope.setData("import QtQuick\nimport Virel\n"
                  "QtObject { property var given; Component.onCompleted: LocaleScope.controller = given }",
                  QUrl());
    m_scopeSetter.reset(scope.createWithInitialProperties({{"given", QVariant::fromValue(&locale)}}));
    QVERIFY2(m_scopeSetter, qPrintable(scope.errorString()));
    view->resize(800, 600);
    // Initial properties are applied while the root object is being created, so they must be set
    // before setSource().
    view->setInitialProperties(properties);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Virel/screens/") + file));
    view->show();
  }
  std::unique_ptr<QObject> m_scopeSetter;
  void waitForEnglish() { await(locale.setLanguage(true)); }
  QQuickItem *root() const { return view->rootObject(); }
  // Searches the QObject tree. Rows made by a list hang in the item tree instead, and findItem()
  // is there for those.
  QQuickItem *item(const QString &name) const { return root()->findChild<QQuickItem *>(name); }
  QString textOf(const QString &name) const { return item(name)->property("text").toString(); }
};

// The first item named `name` below `root` in the item tree (list rows included).
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  // Goes depth first: a child's own name is checked, then everything below it, before its next
  // sibling. With several equal rows the first in child order wins; `root` itself is not compared.
  for (QQuickItem *child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem *found = findItem(child, name)) return found;
  }
  return nullptr;
}

QVariantMap servicesOf(AppServices &services) { return {{"services", QVariant::fromValue(&services)}}; }

}  // namespace

class ScreenViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void downloadsEmptyViewAndImportButtonStates() {
    ScreenEnv env;
    SlowFilePicker picker;
    QTemporaryDir outside;
    const QString picked = outside.filePath(QStringLiteral("picked.mp3"));
    TestSupport::writeFile(picked, "ID3");
    picker.answer = {QUrl::fromLocalFile(picked)};
    DownloadService downloads(env.settings, &picker);
    AppServices::Parts parts = env.services.parts();
    parts.downloads = &downloads;
    AppServices services(parts);
    View view(QStringLiteral("DownloadsScreen.qml"), servicesOf(services));
    QVERIFY(view.root());
    auto *controller = view.root()->property("controller").value<DownloadsScreenController *>();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && !controller->scanning(), 20000);
    QVERIFY(view.item("emptyView")->isVisible());
    QVERIFY(!view.item("downloadsList")->isVisible());
    QVERIFY(view.item("scanButton")->isVisible());
    QVERIFY(!view.item("scanRing")->isVisible());

    QQuickItem *button = view.item("importButton");
    QCOMPARE(button->property("text").toString(), QStringLiteral("Add Songs from Device"));
    QCOMPARE(view.textOf("screenTitle"), QStringLiteral("Downloads"));
    controller->startImport();
    QCOMPARE(button->property("text").toString(), QStringLiteral("Adding..."));
    QVERIFY(!button->isEnabled());
    QVERIFY(view.item("emptyViewButton")->isEnabled());  // the empty view's button stays usable
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    QCOMPARE(button->property("text").toString(), QStringLiteral("Add Songs from Device"));
    QTRY_VERIFY_WITH_TIMEOUT(view.item("downloadsList")->isVisible(), 10000);
    QVERIFY(!view.item("emptyView")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(view.textOf("snackBar"), QStringLiteral("1 song added"), 5000);

    // The row's menu is made when first opened and offers every entry here: add to playlist,
    // play next, add to queue, go to album, go to artist and delete.
    // (The list makes its rows when it is next laid out, which on a loaded machine comes after
    // the message.)
    QQuickItem *menuButton = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menuButton = findItem(view.root(), QStringLiteral("rowMenuButton"))) != nullptr, 10000);
    QQuickItem *loader = nullptr;
    for (QQuickItem *child : menuButton->childItems())
      if (child->inherits("QQuickLoader")) loader = child;
    QVERIFY(loader && loader->inherits("QQuickLoader"));
    QVERIFY(!loader->property("item").value<QObject *>());
    QMetaObject::invokeMethod(menuButton, "clicked");
    auto *menu = loader->property("item").value<QObject *>();
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 5000);
    QCOMPARE(menu->property("count").toInt(), 6);
  }

  void homeRefreshButtonWaitsForTheLoad() {
    ScreenEnv env;
    env.addFile(QStringLiteral("a.mp3"));
    View view(QStringLiteral("HomeScreen.qml"), servicesOf(env.services));
    auto *controller = view.root()->property("controller").value<HomeScreenController *>();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 20000);
    QVERIFY(view.item("refreshButton")->isEnabled());
    {
      TestSupport::WorkerGate gate;  // holds the scan on its worker
      controller->reload();
      QVERIFY(controller->loading());
      QVERIFY(!view.item("refreshButton")->isEnabled());
      QVERIFY(view.item("loadingRing")->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 20000);
    QVERIFY(view.item("refreshButton")->isEnabled());
    QVERIFY(view.item("homeList")->isVisible());
    QVERIFY(!view.item("emptyPage")->isVisible());
    QVERIFY(!view.item("favoritesSection")->isVisible());
  }

  void playlistPageHidesPlayAllWhenEmpty_data() {
    QTest::addColumn<bool>("withSong");
    QTest::newRow("empty") << false;
    QTest::newRow("one song") << true;
  }
  void playlistPageHidesPlayAllWhenEmpty() {
    QFETCH(bool, withSong);
    ScreenEnv env;
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    if (withSong) {
      env.addFile(QStringLiteral("a.mp3"));
      env.scan();
      await(env.settings.addSongToPlaylist(mix.id(), env.songTitled(QStringLiteral("a")).id()));
    }
    QVariantMap properties = servicesOf(env.services);
    properties.insert("playlistId", mix.id());
    View view(QStringLiteral("PlaylistDetailScreen.qml"), properties);
    auto *controller = view.root()->property("controller").value<PlaylistDetailController *>();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 20000);
    QCOMPARE(view.textOf("screenTitle"), QStringLiteral("Mix"));
    QCOMPARE(view.item("playAllButton")->isVisible(), withSong);
    QCOMPARE(view.item("emptyView")->isVisible(), !withSong);
    QCOMPARE(view.item("playlistSongs")->isVisible(), withSong);
  }

  // The Search page: one body per mode, the online hint or "No results" by the trimmed text,
  // the clear button with the text, the failure view, and the new body sliding in.
  void searchBodiesAndTexts() {
    ScreenEnv env;
    await(env.settings.setServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(CompanionServer::closedPort())));
    View view(QStringLiteral("SearchScreen.qml"), servicesOf(env.services));
    auto *controller = view.root()->property("controller").value<SearchScreenController *>();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->libraryLoading(), 20000);
    QVERIFY(view.item("libraryBody")->isVisible());
    QCOMPARE(view.textOf("libraryNoResults"), QStringLiteral("No results"));
    QVERIFY(!view.item("searchScreenClear")->isVisible());

    // The parts of the mode bar: the selected one in the accent's contrast colour; the
    // online part's mark red while another part is selected.
    QQuickItem *library = findItem(view.root(), QStringLiteral("modeChip0"));
    QQuickItem *online = findItem(view.root(), QStringLiteral("modeChip2"));
    QCOMPARE(library->property("labelColor").value<QColor>(), QColor(Qt::black));
    QCOMPARE(online->property("labelColor").value<QColor>(), QColor(0x9e9e9e));
    QCOMPARE(findItem(online, QStringLiteral("ytMusicLogo"))->property("color").value<QColor>(), QColor(0xff5252));

    view.root()->setProperty("searchText", QStringLiteral("   "));
    QVERIFY(view.item("searchScreenClear")->isVisible());
    controller->selectMode(SearchScreenController::YouTubeMusic);
    QVERIFY(view.item("ytBody")->isVisible());
    QVERIFY(!view.item("libraryBody")->isVisible());
    // The new body slides in from 4 % of the width and ends in place, fully shown.
    QCOMPARE(view.item("modeBody")->property("slideFrom").toReal(), view.item("modeBody")->width() * 0.04);
    QTRY_VERIFY_WITH_TIMEOUT(view.item("modeBody")->x() == 0 && view.item("modeBody")->opacity() == 1, 5000);
    QCOMPARE(view.textOf("ytHint"), QStringLiteral("Search songs, artists or videos…"));
    view.root()->setProperty("searchText", QStringLiteral("gece"));
    QCOMPARE(view.textOf("ytHint"), QStringLiteral("No results"));
    QCOMPARE(findItem(online, QStringLiteral("ytMusicLogo"))->property("color").value<QColor>(), QColor(Qt::black));

    controller->selectMode(SearchScreenController::Server);
    QTRY_VERIFY_WITH_TIMEOUT(view.item("serverFailure")->isVisible(), 20000);
    QVERIFY(!view.item("serverList")->isVisible());
    QVERIFY(!view.item("serverEmpty")->isVisible());
    QCOMPARE(findItem(view.item("serverFailure"), QStringLiteral("failureText"))->property("text").toString(),
             QStringLiteral("Could not reach the server. Check Settings → Server address."));
  }
};

// Creates the GUI application object before the tests run, which a QQuickView needs.
QTEST_MAIN(ScreenViewsTest)
#include "screen_views_test.moc"
