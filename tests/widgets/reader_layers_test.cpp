// What a screen reader meets while layers stand over the window, in a real Qt Quick window: a
// row's menu and the dialog it opens (the menu closing after the dialog has opened), and a page
// pushed onto a stack while it is still sliding in over the page below.

#include "support/scene_view.h"
#include "support/test_support.h"

#include <QAccessible>
#include <algorithm>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace {

const char *const kScene = R"(import QtQuick
import QtQuick.Controls
import Virel
Item {
    width: 400; height: 600
    Column {
        TextButton { text: "Behind" }
        LocalSongTile {
            objectName: "tile"; width: 300; hasDeleteAction: true
            song: ({ id: "s1", title: "Morning", artist: "Ada", path: "" })
            onDeleteRequested: dialog.open()
        }
    }
    ConfirmDialog { id: dialog; objectName: "dialog"; title: "Delete?" }

    // A slow slide: the page below stays drawn for a while after the push.
    StackView {
        id: pages
        y: 200; width: 400; height: 300
        initialItem: TextButton { text: "First page" }
        pushEnter: Transition { NumberAnimation { property: "x"; from: 400; to: 0; duration: 5000 } }
        pushExit: Transition { NumberAnimation { property: "x"; from: 0; to: -400; duration: 5000 } }
    }
    ReaderCover { item: pages; kept: pages.currentItem }
    Component { id: second; TextButton { text: "Second page" } }
    function openSecond() { pages.push(second) }
    function closeSecond() { pages.pop(StackView.Immediate) }
}
)";

}  // namespace

class ReaderLayersTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QQuickView view_;

  QStringList read() { return TestSupport::namesRead(QAccessible::queryAccessibleInterface(&view_)); }

 private slots:
  void initTestCase() {
    const QString problem = TestSupport::showScene(view_, dir_, kScene);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // The menu is a layer of its own; its Delete opens the dialog before the menu has closed, and
  // the menu's closing does not bring back what the dialog still covers.
  void dialogFromAMenuStaysAllThatIsRead() {
    QQuickItem *tile = view_.rootObject()->findChild<QQuickItem *>(QStringLiteral("tile"));
    QObject *dialog = view_.rootObject()->findChild<QObject *>(QStringLiteral("dialog"));
    // Everything read now is behind the layers to come: the button, the row and its buttons, the
    // stack's page.
    const QStringList behind = read();
    QVERIFY2(behind.contains(QStringLiteral("Behind")) && behind.contains(QStringLiteral("First page")),
             qPrintable(behind.join(QStringLiteral(" | "))));
    QVERIFY(behind.contains(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name)));
    QMetaObject::invokeMethod(tile, "menuRequested");
    auto *menu = tile->findChild<QObject *>(QStringLiteral("rowMenu"));
    QVERIFY(menu);
    const auto closeAll = qScopeGuard([&] {
      QMetaObject::invokeMethod(menu, "close");
      QMetaObject::invokeMethod(dialog, "close");
      QTest::qWaitFor([&] { return !menu->property("visible").toBool() && !dialog->property("visible").toBool(); });
    });
    QTRY_VERIFY(menu->property("opened").toBool());
    // The menu is named (for the song) and nothing behind it is read.
    auto *menuContent = menu->property("contentItem").value<QQuickItem *>();
    QVERIFY(menuContent && menuContent->parentItem());
    QVERIFY(!QAccessible::queryAccessibleInterface(menuContent->parentItem())->text(QAccessible::Name).isEmpty());
    QStringList now = read();
    for (const QString &name : behind) QVERIFY2(!now.contains(name), qPrintable(name + QStringLiteral(" is read behind the menu")));

    QQuickItem *deleteItem = nullptr;  // the last item, shown for a song file that can be deleted
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, deleteItem), Q_ARG(int, 5)));
    QVERIFY(deleteItem);
    QMetaObject::invokeMethod(deleteItem, "triggered");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());
    now = read();
    QVERIFY2(now.contains(QStringLiteral("Delete?")), qPrintable(now.join(QStringLiteral(" | "))));
    for (const QString &name : behind)
      QVERIFY2(!now.contains(name), qPrintable(name + QStringLiteral(" is read behind the dialog once the menu closed")));

    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    now = read();
    QCOMPARE(now, behind);
  }

  // A page pushed over another is all that is read from its first frame, while the one below
  // still shows under its slide; once it is gone the page below is read again.
  void pushedPageCoversThePageBelowAtOnce() {
    QMetaObject::invokeMethod(view_.rootObject(), "openSecond");
    const auto closeSecond = qScopeGuard([&] { QMetaObject::invokeMethod(view_.rootObject(), "closeSecond"); });
    QStringList now = read();
    QVERIFY2(now.contains(QStringLiteral("Second page")), qPrintable(now.join(QStringLiteral(" | "))));
    QVERIFY2(!now.contains(QStringLiteral("First page")), qPrintable(now.join(QStringLiteral(" | "))));
    QVERIFY(now.contains(QStringLiteral("Behind")));  // outside the stack: not covered

    QMetaObject::invokeMethod(view_.rootObject(), "closeSecond");
    QTRY_VERIFY(read().contains(QStringLiteral("First page")));
    QVERIFY(!read().contains(QStringLiteral("Second page")));
  }
};

QTEST_MAIN(ReaderLayersTest)
#include "reader_layers_test.moc"
