// Where the window opens: a remembered place is used only while its caption shows and at
// least half of the window lies on one of the current screens; otherwise (a screen removed,
// a place saved under another scale factor) the default size, centred on the primary screen.

#include "app/window_geometry.h"

#include <QTest>

using ScreenList = QList<QRect>;
Q_DECLARE_METATYPE(ScreenList)

class WindowGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void place_data() {
    QTest::addColumn<ScreenList>("screens");  // the primary first
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QRect>("expected");
    const ScreenList two{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    const QRect centred(410, 140, 1100, 760);
    auto at = [](int x, int y, int width, int height) {
      return QStringLiteral(R"({"x":%1,"y":%2,"width":%3,"height":%4,"maximized":false})")
          .arg(x).arg(y).arg(width).arg(height);
    };

    QTest::newRow("nothing saved") << two << QString() << centred;
    QTest::newRow("on the second screen") << two << at(2000, 50, 900, 700) << QRect(2000, 50, 900, 700);
    QTest::newRow("partly off the left edge, most of it on")
        << two << at(-300, 100, 900, 700) << QRect(-300, 100, 900, 700);
    QTest::newRow("across two screens, half on the first") << two << at(1470, 100, 900, 700) << QRect(1470, 100, 900, 700);
    QTest::newRow("across two screens and low, less than half on either") << two << at(1500, 600, 900, 700) << centred;
    QTest::newRow("mostly below the bottom edge") << two << at(100, 700, 900, 700) << centred;
    QTest::newRow("mostly off the right of the last screen") << two << at(2900, 100, 900, 700) << centred;
    QTest::newRow("caption above every screen") << two << at(100, -40, 900, 700) << centred;
    QTest::newRow("the screen it was on removed") << ScreenList{two.first()} << at(2000, 50, 900, 700) << centred;
    // Saved at 100 % on a 1920 x 1080 screen, opened at 150 %: 1280 x 720 device-independent.
    QTest::newRow("another scale factor")
        << ScreenList{QRect(0, 0, 1280, 693)} << at(900, 200, 1000, 700) << QRect(90, 1, 1100, 693);
    QTest::newRow("another scale factor, still mostly on")
        << ScreenList{QRect(0, 0, 1280, 693)} << at(100, 50, 1000, 700) << QRect(100, 50, 1000, 693);
    QTest::newRow("larger than its screen: brought within it")
        << two << R"({"x":2000,"y":0,"width":3000,"height":3000,"maximized":true})" << QRect(2000, 0, 1280, 1024);
    QTest::newRow("below the minimum") << two << at(10, 10, 100, 100) << QRect(10, 10, 480, 600);
    QTest::newRow("not an object") << two << R"([1,2])" << centred;
    QTest::newRow("zero width") << two << at(10, 10, 0, 700) << centred;
  }
  void place() {
    QFETCH(ScreenList, screens);
    QFETCH(QString, saved);
    QFETCH(QRect, expected);
    QCOMPARE(WindowGeometry::place(WindowGeometry::fromJson(saved), screens, screens.first()), expected);
  }
};

QTEST_GUILESS_MAIN(WindowGeometryTest)
#include "window_geometry_test.moc"
