// The shared controls in a real Qt Quick window, driven from the keyboard: which keys they
// answer, the focus ring shown for keyboard focus only, Enter and Space taken from the window's
// shortcuts, a slider that a click does not focus, a dialog that takes the focus and gives it
// back, and the names readers hear.

#include "support/scene_view.h"
#include "support/test_support.h"
#include "widgets/key_logic.h"

#include <QAccessible>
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
    width: 400; height: 400
    property int shortcuts: 0
    property int first: 0
    property int answers: 0
    property real level: 0.5
    property int moves: 0
    Shortcut { sequences: ["Space", "Return", "Left"]; onActivated: shortcuts++ }
    Column {
        TextButton { objectName: "first"; text: "One"; onClicked: first++ }
        IconButton { objectName: "play"; tooltip: "Play"; icon: "play_arrow"; onClicked: dialog.open() }
        AccentSlider {
            objectName: "slider"; width: 200; from: 0; to: 1; value: level; accessibleName: "Volume, 50 %"
            onMoved: moves++
        }
        RowFrame { objectName: "row"; width: 300; accessibleName: "Song, Singer" }
        LocalSongTile {
            objectName: "tile"; width: 300; liked: true
            song: ({ id: "s1", title: "Morning", artist: "Ada", path: "" })
            onTapped: plays++
        }
        ToggleSwitch { objectName: "switch"; on: false; onToggled: (value) => on = value }
    }
    property int plays: 0
    SnackBar { objectName: "snack" }
    ConfirmDialog { id: dialog; objectName: "dialog"; title: "Delete?"; onAnswered: (yes) => answers++ }
}
)";

QQuickItem *child(QQuickView &view, const char *name) {
  return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
}

bool ringShown(QQuickItem *control) {
  auto *ring = control->property("focusRing").value<QQuickItem *>();
  return ring && ring->property("shown").toBool();
}

QString accessibleText(QQuickItem *item, QAccessible::Text text) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
  return face ? face->text(text) : QString();
}

}  // namespace

class KeyboardFocusTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QQuickView view_;

 private slots:
  void initTestCase() {
    const QString problem = TestSupport::showScene(view_, dir_, kScene, true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("activation");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("slider");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << false << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false << false;
    QTest::newRow("Ctrl+Space is the window's") << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << false << false;
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false << true << false;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false << true << false;
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << int(Qt::NoModifier) << false << false << false;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << false << false << true;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << false << false << true;
    QTest::newRow("Ctrl+Right is the window's") << int(Qt::Key_Right) << int(Qt::ControlModifier) << false << false << false;
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, activation);
    QFETCH(bool, menu);
    QFETCH(bool, slider);
    QCOMPARE(KeyLogic::isActivation(key, modifiers), activation);
    QCOMPARE(KeyLogic::isMenu(key, modifiers), menu);
    QCOMPARE(KeyLogic::isSliderKey(key, modifiers), slider);
  }

  // Tab shows the ring; the same control focused by a click does not.
  void ringOnlyForKeyboardFocus() {
    QQuickItem *first = child(view_, "first");
    first->forceActiveFocus(Qt::MouseFocusReason);
    QVERIFY(first->hasActiveFocus());
    QVERIFY(!ringShown(first));
    QTest::keyClick(&view_, Qt::Key_Tab);
    QQuickItem *play = child(view_, "play");
    QVERIFY(play->hasActiveFocus());
    QVERIFY(ringShown(play));
    QVERIFY(!ringShown(first));
    QTest::keyClick(&view_, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(first->hasActiveFocus());
    QVERIFY(ringShown(first));
    QVERIFY(!ringShown(play));
  }

  // Enter and Space press the focused button, and the window's shortcut on them waits.
  void activationKeysGoToTheFocusedButton() {
    QObject *root = view_.rootObject();
    root->setProperty("first", 0);
    root->setProperty("shortcuts", 0);
    child(view_, "first")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view_, Qt::Key_Space);
    QTest::keyClick(&view_, Qt::Key_Return);
    QCOMPARE(root->property("first").toInt(), 2);
    QCOMPARE(root->property("shortcuts").toInt(), 0);
  }

  // A click does not focus the slider (its keys stay the window's); Tab does, and then it moves.
  void sliderMovesOnlyWithVisibleFocus() {
    QObject *root = view_.rootObject();
    QQuickItem *slider = child(view_, "slider");
    child(view_, "first")->forceActiveFocus(Qt::MouseFocusReason);
    QTest::mouseClick(&view_, Qt::LeftButton, {}, slider->mapToScene(QPointF(100, slider->height() / 2)).toPoint());
    QVERIFY(!slider->hasActiveFocus());
    child(view_, "play")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view_, Qt::Key_Tab);
    QVERIFY(slider->hasActiveFocus());
    QVERIFY(ringShown(slider));
    root->setProperty("shortcuts", 0);
    const double before = slider->property("value").toDouble();
    QTest::keyClick(&view_, Qt::Key_Left);
    QVERIFY(slider->property("value").toDouble() < before);
    QCOMPARE(root->property("shortcuts").toInt(), 0);
  }

  // A focused slider steps with the arrows, Up and Down as Right and Left (with Ctrl or Shift
  // too), tells that the user moved it, and still follows what it shows afterwards.
  void sliderSteps_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("step");
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << 0.1;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << -0.1;
    QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << 0.1;
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << -0.1;
    QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 0.1;
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << -0.1;
  }
  void sliderSteps() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, step);
    QObject *root = view_.rootObject();
    QQuickItem *slider = child(view_, "slider");
    root->setProperty("level", 0.0);  // a slider moved before left its binding's value behind
    root->setProperty("level", 0.5);
    QCOMPARE(slider->property("value").toDouble(), 0.5);
    root->setProperty("moves", 0);
    slider->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(qAbs(slider->property("value").toDouble() - (0.5 + step)) < 1e-9);
    QCOMPARE(root->property("moves").toInt(), 1);
    root->setProperty("level", 0.25);
    QCOMPARE(slider->property("value").toDouble(), 0.25);
  }

  // The dialog takes the focus (its Cancel), Esc closes it, and the focus goes back, still shown.
  void dialogTakesAndGivesBackTheFocus() {
    QQuickItem *play = child(view_, "play");
    play->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view_, Qt::Key_Return);
    QObject *dialog = view_.rootObject()->findChild<QObject *>(QStringLiteral("dialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem *focused = view_.activeFocusItem();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("cancelButton"));
    QVERIFY(ringShown(focused));
    QTest::keyClick(&view_, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(play->hasActiveFocus());
    QVERIFY(ringShown(play));
    QCOMPARE(view_.rootObject()->property("answers").toInt(), 0);
  }

  // While open, readers meet a dialog named by its title.
  void dialogIsNamed() {
    QObject *dialog = view_.rootObject()->findChild<QObject *>(QStringLiteral("dialog"));
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QVERIFY(content && content->parentItem());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(content->parentItem());
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Dialog);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Delete?"));
  }

  // While the dialog is open a reader meets only it; what is behind it is read again once it
  // has closed.
  void dialogIsAllAReaderMeets() {
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&view_);
    QVERIFY(window);
    const QStringList behind{QStringLiteral("One"), QStringLiteral("Play"), QStringLiteral("Volume, 50 %"),
                             QStringLiteral("Song, Singer")};
    for (const QString &name : behind) QVERIFY2(TestSupport::namesRead(window).contains(name), qPrintable(name));
    QObject *dialog = view_.rootObject()->findChild<QObject *>(QStringLiteral("dialog"));
    QMetaObject::invokeMethod(dialog, "open");
    // A failing check leaves no dialog open over the later tests.
    const auto closeDialog = qScopeGuard([&] {
      QMetaObject::invokeMethod(dialog, "close");
      QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); });
    });
    QTRY_VERIFY(dialog->property("opened").toBool());
    const QStringList read = TestSupport::namesRead(window);
    QVERIFY2(read.contains(QStringLiteral("Delete?")), qPrintable(read.join(QStringLiteral(" | "))));
    for (const QString &name : behind) QVERIFY2(!read.contains(name), qPrintable(name + QStringLiteral(" is read behind the dialog")));
    QTest::keyClick(&view_, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    for (const QString &name : behind) QVERIFY2(TestSupport::namesRead(window).contains(name), qPrintable(name + QStringLiteral(" is not read again")));
  }

  void readersHearRolesAndNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("text");
    QTest::newRow("text button") << "first" << int(QAccessible::Button) << "One";
    QTest::newRow("icon button: its tooltip") << "play" << int(QAccessible::Button) << "Play";
    QTest::newRow("slider: what it sets and its value") << "slider" << int(QAccessible::Slider) << "Volume, 50 %";
    QTest::newRow("song row") << "row" << int(QAccessible::ListItem) << "Song, Singer";
    QTest::newRow("switch") << "switch" << int(QAccessible::CheckBox) << "";
  }
  void readersHearRolesAndNames() {
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, text);
    QQuickItem *item = child(view_, name.toLatin1().constData());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    QVERIFY(face);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(accessibleText(item, QAccessible::Name), text);
  }

  // A row outside a list is a stop of its own: Enter plays it, the Menu key and Shift+F10 open its
  // menu; its like button says it is on.
  void songRowFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  }
  void songRowFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QObject *root = view_.rootObject();
    QQuickItem *tile = child(view_, "tile");
    QVERIFY(tile->property("activeFocusOnTab").toBool());
    tile->forceActiveFocus(Qt::TabFocusReason);
    root->setProperty("plays", 0);
    QTest::keyClick(&view_, Qt::Key_Return);
    QCOMPARE(root->property("plays").toInt(), 1);
    QTest::keyClick(&view_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QObject *menu = tile->findChild<QObject *>(QStringLiteral("rowMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(&view_, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_VERIFY(tile->hasActiveFocus());

    QQuickItem *like = tile->findChild<QQuickItem *>(QStringLiteral("fav_s1"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(like);
    QVERIFY(face);
    QVERIFY(face->state().checkable);
    QVERIFY(face->state().checked);
  }

  // Space on a switch asks for the other state, and readers hear it checked.
  void switchTogglesFromTheKeyboard() {
    QQuickItem *toggle = child(view_, "switch");
    toggle->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view_, Qt::Key_Space);
    QVERIFY(toggle->property("on").toBool());
    QVERIFY(QAccessible::queryAccessibleInterface(toggle)->state().checked);
    QTest::keyClick(&view_, Qt::Key_Space);
    QVERIFY(!toggle->property("on").toBool());
  }

  // A snack message is an alert named by the message while shown, and by nothing once gone.
  void snackMessageIsAnAlert() {
    QQuickItem *snack = child(view_, "snack");
    snack->setProperty("duration", 50);
    QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, QStringLiteral("Added to Road trip")));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(snack);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::AlertMessage);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Added to Road trip"));
    QTRY_COMPARE(face->text(QAccessible::Name), QString());
  }
};

QTEST_MAIN(KeyboardFocusTest)
#include "keyboard_focus_test.moc"
