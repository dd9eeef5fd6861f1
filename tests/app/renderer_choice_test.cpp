// Which renderer draws the window: the CPU renderer only where OpenGL would be drawn in
// software on an X11 display, and never over the user's own choice.

#include "app/renderer_choice.h"

#include <QTest>

#include <optional>

// Each data row gives useCpuRenderer an environment, a platform name and what is known of direct
// rendering, and states whether the CPU renderer is expected. All three are passed in, so the
// machine's own variables and display play no part. The declaration here lets the optional travel
// through a data column and QFETCH.
Q_DECLARE_METATYPE(std::optional<bool>)

class RendererChoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void choice_data() {
    QTest::addColumn<QStringList>("environment");  // NAME=value
    QTest::addColumn<QString>("platform");
    QTest::addColumn<std::optional<bool>>("directRendering");
    QTest::addColumn<bool>("cpu");
    // Three states: the empty optional means the display was not asked, which must not count as a
    // no. With xcb and no variables it gives false where noDirect gives true.
    const std::optional<bool> none, direct(true), noDirect(false);
    QTest::newRow("graphics driver") << QStringList() << "xcb" << direct << false;
    QTest::newRow("display without direct rendering") << QStringList() << "xcb" << noDirect << true;
    QTest::newRow("not asked") << QStringList() << "xcb" << none << false;
    QTest::newRow("software OpenGL asked for") << QStringList{"LIBGL_ALWAYS_SOFTWARE=1"} << "xcb" << direct << true;
    QTest::newRow("software OpenGL turned off") << QStringList{"LIBGL_ALWAYS_SOFTWARE=0"} << "xcb" << direct << false;
    QTest::newRow("software driver named") << QStringList{"GALLIUM_DRIVER=llvmpipe"} << "xcb" << direct << true;
    QTest::newRow("hardware driver named") << QStringList{"GALLIUM_DRIVER=radeonsi"} << "xcb" << direct << false;
    QTest::newRow("user's renderer") << QStringList{"QT_QUICK_BACKEND=opengl"} << "xcb" << noDirect << false;
    // Two reasons for the CPU renderer at once, and the user's variable still outweighs both.
    QTest::newRow("user's graphics interface") << QStringList{"QSG_RHI_BACKEND=vulkan", "LIBGL_ALWAYS_SOFTWARE=1"}
                                               << "xcb" << noDirect << false;
    QTest::newRow("offscreen") << QStringList{"LIBGL_ALWAYS_SOFTWARE=1"} << "offscreen" << none << false;
    QTest::newRow("wayland") << QStringList() << "wayland" << none << false;
  }

  void choice() {
    QFETCH(QStringList, environment);
    QFETCH(QString, platform);
    QFETCH(std::optional<bool>, directRendering);
    QFETCH(bool, cpu);
    QProcessEnvironment env;
    // Splits at the first equals sign only, so a value may hold more of them: A=b=c gives A and
    // b=c.
    for (const QString &entry : environment) env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QCOMPARE(RendererChoice::useCpuRenderer(env, platform, directRendering), cpu);
  }
};

QTEST_GUILESS_MAIN(RendererChoiceTest)
#include "renderer_choice_test.moc"
