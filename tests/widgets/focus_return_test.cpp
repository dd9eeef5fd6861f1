// Where the focus goes when a popup closes, in a real Qt Quick window: back to the control it
// was opened from, and, when that control was made anew while the popup was open (a list's
// rows shown again), to the list that held it rather than to nothing.

#include "support/scene_view.h"
#include "support/test_support.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace {

const char *const kScene = R"(import QtQuick
import QtQuick.Controls
import Virel
Item {
    width: 400; height: 400
    property int rows: 3
    ListView {
        objectName: "list"
        width: 300; height: 300
        model: rows
        delegate: TextButton { objectName: "row" + index; text: "Row " + index; activeFocusOnTab: true }
    }
    TextButton { objectName: "outside"; y: 320; text: "Outside"; activeFocusOnTab: true }
    Popup {
        id: popup
        objectName: "popup"
        focus: true
        contentItem: TextButton { text: "Inside"; focus: true }
    }
    FocusReturn { popup: popup }
}
)";

// The item named `name` among `root`'s items (a list's rows are its items, not its children).
QQuickItem *itemNamed(QQuickItem *root, const QString &name) {
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = itemNamed(child, name)) return found;
  return nullptr;
}

bool within(const QQuickItem *item, const QQuickItem *holder) {
  for (; item; item = item->parentItem())
    if (item == holder) return true;
  return false;
}

}  // namespace

class FocusReturnTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QQuickView view_;

  QQuickItem *named(const char *name) { return itemNamed(view_.rootObject(), QLatin1String(name)); }

 private slots:
  void initTestCase() {
    const QString problem = TestSupport::showScene(view_, dir_, kScene);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  void focusComesBack_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<bool>("rowsMadeAnew");
    QTest::newRow("a row, kept") << QByteArray("row1") << false;
    QTest::newRow("a row, made anew while open") << QByteArray("row1") << true;
    QTest::newRow("a control outside the list") << QByteArray("outside") << false;
  }

  void focusComesBack() {
    QFETCH(QByteArray, from);
    QFETCH(bool, rowsMadeAnew);
    view_.rootObject()->setProperty("rows", 3);
    QPointer<QQuickItem> start = named(from.constData());
    QVERIFY(start);
    start->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(view_.activeFocusItem(), start.data());
    QObject *popup = view_.rootObject()->findChild<QObject *>(QStringLiteral("popup"));
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(view_.activeFocusItem() != start);
    if (rowsMadeAnew) {
      view_.rootObject()->setProperty("rows", 0);
      view_.rootObject()->setProperty("rows", 3);
      QTRY_VERIFY(start.isNull() && named(from.constData()));
    }
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    if (rowsMadeAnew)
      QTRY_VERIFY2(within(view_.activeFocusItem(), named("list")),
                   view_.activeFocusItem() ? view_.activeFocusItem()->metaObject()->className() : "the focus is on nothing");
    else
      QTRY_COMPARE(view_.activeFocusItem(), start.data());
  }
};

QTEST_MAIN(FocusReturnTest)
#include "focus_return_test.moc"
