// The keys the focused control keeps from the window's shortcuts, and the typing search of the
// song lists (the next title starting with what was typed).

#include "app/focus_keys.h"

#include "models/local_song.h"
#include "widgets/song_rows_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

// Two table-driven tests and one for edge cases call FocusKeys directly and compare its answers.
// nextStartingWith is asked with two kinds of model holding the same titles, so a search that
// works for only one of them shows up. takes is asked with items of a small window that
// initTestCase loads once from inline QML; the data rows name them by objectName. Those rows share
// the window and its engine, and only look items up in it.
class FocusKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void nextStartingWith_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    // Rows: Akdeniz, blue hour, Beyaz, Ada, İstanbul, istasyon.
    QTest::newRow("the next one after the current row") << 0 << "a" << 3;
    // The search starts after row 3, passes rows 4 and 5 and comes round to row 0, Akdeniz, before
    // it would reach Ada again.
    QTest::newRow("round past the end") << 3 << "a" << 0;
    QTest::newRow("case aside") << 0 << "B" << 1;
    QTest::newRow("from the current row on") << 1 << "b" << 2;
    QTest::newRow("nothing current yet: the first") << -1 << "b" << 1;
    // The current row is tried last, after a full turn. Row 4 comes earlier in that turn but does
    // not count: the dotted capital of İstanbul is not taken as a plain i.
    QTest::newRow("the only match is the current row") << 5 << "ist" << 5;
    QTest::newRow("no title starts with it") << 0 << "z" << -1;
    // Every title starts with an empty text, so without a rule of its own this would move to row
    // 1; the answer is -1, as for no match.
    QTest::newRow("nothing typed") << 0 << "" << -1;
  }
  void nextStartingWith() {
    QFETCH(int, current);
    QFETCH(QString, typed);
    QFETCH(int, expected);
    const QStringList titles{"Akdeniz", "blue hour", "Beyaz", "Ada", "İstanbul", "istasyon"};

    // The library's rows hold a song value; the queue's rows a title.
    SongRowsModel songs;
    QList<LocalSong> locals;
    for (const QString &title : titles)
      locals.append(LocalSong(title + ".mp3", title, QStringLiteral("Cihaz"), {}, QStringLiteral("/music/") + title));
    songs.setLocalSongs(locals);
    QStandardItemModel queue;
    // The role needs the name title: a model without it, as in rowsWithoutTitles, gives -1.
    queue.setItemRoleNames({{Qt::UserRole + 1, "title"}});
    for (const QString &title : titles) {
      auto *item = new QStandardItem;
      item->setData(title, Qt::UserRole + 1);
      queue.appendRow(item);
    }
    QCOMPARE(FocusKeys::nextStartingWith(&songs, current, typed), expected);
    QCOMPARE(FocusKeys::nextStartingWith(&queue, current, typed), expected);
  }

  // Three ways to have nothing to search, each answered with -1: three rows whose model names no
  // title role, no model at all, and a model of zero rows with no current row.
  void rowsWithoutTitles() {
    QStandardItemModel plain(3, 1);
    QCOMPARE(FocusKeys::nextStartingWith(&plain, 0, QStringLiteral("a")), -1);
    QCOMPARE(FocusKeys::nextStartingWith(nullptr, 0, QStringLiteral("a")), -1);
    SongRowsModel empty;
    QCOMPARE(FocusKeys::nextStartingWith(&empty, -1, QStringLiteral("a")), -1);
  }

  void takes_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("taken");
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("field: Space") << "field" << int(Qt::Key_Space) << none << true;
    QTest::newRow("field: Ctrl+Right") << "field" << int(Qt::Key_Right) << ctrl << true;
    QTest::newRow("field: Ctrl+2") << "field" << int(Qt::Key_2) << ctrl << true;
    QTest::newRow("slider: Ctrl+Up") << "slider" << int(Qt::Key_Up) << ctrl << true;
    QTest::newRow("slider: Shift+Left") << "slider" << int(Qt::Key_Left) << shift << true;
    QTest::newRow("slider: Space") << "slider" << int(Qt::Key_Space) << none << false;
    QTest::newRow("slider by its role: Ctrl+Down") << "roleSlider" << int(Qt::Key_Down) << ctrl << true;
    QTest::newRow("list: Down") << "list" << int(Qt::Key_Down) << none << true;
    QTest::newRow("list: a letter") << "list" << int(Qt::Key_K) << none << true;
    QTest::newRow("list: Ctrl+Right") << "list" << int(Qt::Key_Right) << ctrl << false;
    // The item asked about lies inside a delegate, so the list has to be recognised from one of
    // its descendants.
    QTest::newRow("row of a list: Space") << "row" << int(Qt::Key_Space) << none << true;
    QTest::newRow("row of a list: End") << "row" << int(Qt::Key_End) << none << true;
    QTest::newRow("row of a list: Shift+Right") << "row" << int(Qt::Key_Right) << shift << false;
    QTest::newRow("button: Space") << "button" << int(Qt::Key_Space) << none << true;
    QTest::newRow("button: Enter") << "button" << int(Qt::Key_Return) << none << true;
    QTest::newRow("button: Ctrl+Left") << "button" << int(Qt::Key_Left) << ctrl << false;
    QTest::newRow("button by its role: Space") << "roleButton" << int(Qt::Key_Space) << none << true;
    QTest::newRow("tab by its role: Space") << "roleTab" << int(Qt::Key_Space) << none << true;
    QTest::newRow("plain item: Space") << "plain" << int(Qt::Key_Space) << none << false;
    // The empty name makes takes pass a null item, which keeps no key.
    QTest::newRow("nothing focused: Space") << "" << int(Qt::Key_Space) << none << false;
  }
  void takes() {
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, taken);
    QQuickItem *focus = nullptr;
    if (!item.isEmpty()) {
      QVERIFY(m_window);
      focus = m_window->findChild<QQuickItem *>(item);
      // row is no objectName: each of the three delegates holds an item called inRow, so the one
      // wanted is reached through the list's current item.
      if (item == QLatin1String("row")) {
        auto *list = m_window->findChild<QQuickItem *>(QStringLiteral("list"));
        QVERIFY(list);
        // The list may make its rows only once it is laid out, so this polls until there is a
        // current item instead of reading it once.
        QTRY_VERIFY(list->property("currentItem").value<QQuickItem *>());
        focus = list->property("currentItem").value<QQuickItem *>()->findChild<QQuickItem *>(QStringLiteral("inRow"));
      }
      QVERIFY2(focus, qPrintable(item));
    }
    QCOMPARE(FocusKeys::takes(focus, key, modifiers), taken);
  }

  void initTestCase() {
    QQmlComponent component(&m_engine);
    component.setData(R"(
      import QtQuick
      import QtQuick.Controls
      Window {
        width: 400; height: 400; visible: true
        Column {
          TextField { objectName: "field" }
          Slider { objectName: "slider" }
          Item { objectName: "roleSlider"; Accessible.role: Accessible.Slider }
          Button { objectName: "button"; text: "Go" }
          Item { objectName: "roleButton"; Accessible.role: Accessible.Button }
          Item { objectName: "roleTab"; Accessible.role: Accessible.PageTab }
          Item { objectName: "plain"; width: 10; height: 10 }
          ListView {
            objectName: "list"
            width: 200; height: 100
            model: 3
            delegate: Item { width: 200; height: 20; Item { objectName: "inRow" } }
          }
        }
      })",
                      QUrl());
    // create() returns null on a QML error, and the cast gives null for a root that is no window;
    // both end at the check below.
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  }

 private:
  // Declared before the window so that it is destroyed after it; the QML objects need their engine
  // while they live.
  QQmlEngine m_engine;
  std::unique_ptr<QQuickWindow> m_window;
};

QTEST_MAIN(FocusKeysTest)
#include "focus_keys_test.moc"
