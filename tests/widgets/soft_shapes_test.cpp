// The shadows, glows and blurs worked out on the CPU: their kernels are the toolkit effects'
// (the figures below are those of the shaders the effects generate for the same settings), a
// long shape worked out at its ends only gives the same picture as worked out whole, and the
// items paint what they are set to.

#include "widgets/soft_shapes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using namespace SoftShapes;

class SoftShapesTest : public QObject {
  Q_OBJECT

 private slots:
  void kernelsAreTheEffects_data() {
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("taps");
    QTest::addColumn<double>("spread");
    QTest::addColumn<double>("centre");     // the middle weight
    QTest::addColumn<double>("outerPair");  // the two outermost weights together
    // More reach than samples: taps spread out (the navigation bar's shadow).
    QTest::newRow("radius 24, 33 samples") << 24.0 << 33 << 16 << 1.5 << 1.0 / 18.2793 << (0.102744 + 0.135341) / 18.2793;
    // One sample per pixel (the community card's shadow).
    QTest::newRow("radius 18, 37 samples") << 18.0 << 37 << 18 << 1.0 << 0.0700701 << 0.00129918;
    QTest::newRow("no blur") << 0.0 << 9 << 0 << 1.0 << 1.0 << -1.0;
  }

  void kernelsAreTheEffects() {
    QFETCH(double, radius);
    QFETCH(int, samples);
    QFETCH(int, taps);
    QFETCH(double, spread);
    QFETCH(double, centre);
    QFETCH(double, outerPair);
    const Kernel kernel = effectKernel(radius, samples);
    QCOMPARE(kernel.taps, taps);
    QCOMPARE(int(kernel.weights.size()), 2 * taps + 1);
    QVERIFY(std::abs(kernel.spread - spread) < 1e-9);
    QVERIFY2(std::abs(kernel.weights[size_t(taps)] - centre) < 1e-4, qPrintable(QString::number(kernel.weights[size_t(taps)])));
    if (outerPair >= 0) {
      const double pair = kernel.weights[0] + kernel.weights[1];
      QVERIFY2(std::abs(pair - outerPair) < 1e-5, qPrintable(QString::number(pair)));
    }
    double sum = 0;
    for (float weight : kernel.weights) sum += weight;
    QVERIFY(std::abs(sum - 1.0) < 1e-5);
  }

  // Beyond the edge: nothing (a shadow fades out) or the edge repeated (a picture's blur keeps
  // its colour to the edge).
  void edges() {
    Plane flat{20, 3, std::vector<float>(60, 1.0f)};
    const Kernel kernel = effectKernel(4, 9);
    const Plane clamped = blurPass(flat, kernel, true, Edge::Clamp);
    const Plane faded = blurPass(flat, kernel, true, Edge::Transparent);
    for (int x : {0, 10, 19}) QVERIFY(std::abs(clamped.at(x, 1) - 1.0f) < 1e-5);
    QVERIFY(faded.at(0, 1) < 0.7f);
    QVERIFY(std::abs(faded.at(10, 1) - 1.0f) < 1e-5);
  }

  // Between pixels the sample is their mix, as a texture's: a single lit pixel spread by taps
  // 1.5 pixels apart keeps its sum.
  void betweenPixels() {
    Plane dot{81, 1, std::vector<float>(81, 0.0f)};
    dot.values[40] = 1.0f;
    const Plane spread = blurPass(dot, effectKernel(24, 33), true, Edge::Transparent);
    double sum = 0;
    for (float value : spread.values) sum += value;
    QVERIFY2(std::abs(sum - 1.0) < 0.02, qPrintable(QString::number(sum)));
    QVERIFY(spread.at(40, 0) > spread.at(50, 0));
    QVERIFY(std::abs(spread.at(35, 0) - spread.at(45, 0)) < 1e-5);  // even on both sides
  }

  void aLongShapeWorkedOutAtItsEndsIsTheSame_data() {
    QTest::addColumn<QSize>("shape");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("verticalOffset");
    QTest::newRow("navigation bar") << QSize(1076, 64) << 1.0 << 8.0;
    QTest::newRow("tall") << QSize(100, 500) << 1.0 << 0.0;
    QTest::newRow("large pixels") << QSize(600, 64) << 2.0 << 8.0;
    QTest::newRow("small") << QSize(30, 20) << 1.0 << 6.0;
  }

  void aLongShapeWorkedOutAtItsEndsIsTheSame() {
    QFETCH(QSize, shape);
    QFETCH(double, ratio);
    QFETCH(double, verticalOffset);
    const Shadow shadow{32, 24, 33, 0, verticalOffset};
    const int margin = shadowMargin(shadow);
    const QSize pixels((shape.width() + 2 * margin) * ratio, (shape.height() + 2 * margin) * ratio);
    const Plane compact = shadowStrength(pixels, ratio, shadow, true);
    const Plane whole = shadowStrength(pixels, ratio, shadow, false);
    QCOMPARE(compact.width, whole.width);
    QCOMPARE(compact.height, whole.height);
    float worst = 0;
    for (size_t i = 0; i < whole.values.size(); ++i) worst = std::max(worst, std::abs(compact.values[i] - whole.values[i]));
    QVERIFY2(worst < 1.0f / 512, qPrintable(QString::number(worst)));
    // Under a shape wider than the blur it is full; it fades out beyond, and stops where the
    // effect's does.
    if (shape.width() >= 64 && shape.height() >= 64) QVERIFY(whole.at(pixels.width() / 2, pixels.height() / 2) > 0.99f);
    QCOMPARE(whole.at(0, 0), 0.0f);
  }

  // The items as the views use them: a picture of their size, the margin their reach.
  void itemsPaint() {
    QQuickWindow window;
    window.resize(300, 200);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Virel
      Item {
        width: 300; height: 200
        Rectangle { id: box; x: 60; y: 40; width: 180; height: 48; radius: 24 }
        RoundedShadow { objectName: "shadow"; anchors.fill: box; anchors.margins: -margin
                        cornerRadius: 24; radius: 24; samples: 33; verticalOffset: 8 }
        RoundedGlow { objectName: "glow"; anchors.fill: box; anchors.margins: -margin
                      shapeSize: Qt.size(box.width, box.height); glowRadius: 12; cornerRadius: 28 + glowRadius }
        DiagonalFill { objectName: "fill"; width: 40; height: 40; radius: 8; from: "red"; to: "blue" }
      })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *content = qobject_cast<QQuickItem *>(root.get());
    content->setParentItem(window.contentItem());
    auto *shadow = content->findChild<QQuickItem *>(QStringLiteral("shadow"));
    auto *glow = content->findChild<QQuickItem *>(QStringLiteral("glow"));
    QCOMPARE(shadow->property("margin").toInt(), 16 + 8);
    QCOMPARE(shadow->width(), 180.0 + 2 * 24);
    // The corners are held to half the shape's height plus the glow: 24 + 12.
    QCOMPARE(glow->property("margin").toReal(), 12.0 + 36.0);
    QCOMPARE(glow->height(), 48.0 + 2 * 48);
  }
};

QTEST_MAIN(SoftShapesTest)
#include "soft_shapes_test.moc"
