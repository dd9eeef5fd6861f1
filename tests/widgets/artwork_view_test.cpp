// The cover view in a real Qt Quick window: a cover shown a moment ago shows again at once
// when its row comes back, without the placeholder in between.

#include "services/cover_art.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"
#include "widgets/artwork_image_provider.h"

#include <QBuffer>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Row.qml below imports Virel, which is linked in statically and must be registered here to be
// found.
Q_IMPORT_QML_PLUGIN(VirelPlugin)

namespace {

// A plain 200 x 200 cover, larger than the 52 the view shows, so it has to be scaled for display.
QByteArray png() {
  QImage image(QSize(200, 200), QImage::Format_RGB32);
  image.fill(Qt::darkMagenta);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class ArtworkViewTest : public QObject {
  Q_OBJECT

 private slots:
  void cachedCoverShowsAtOnceWhenTheRowComesBack() {
    const QString path = AudioFixtures::toneWithCover("mp3", png(), QStringLiteral("view-cover"));
    QVERIFY(!path.isEmpty());
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine takes ownership of the provider, so it is not deleted here. It must be registered
    // before the source is set, since the view may ask for its picture as soon as it exists.
    view.engine()->addImageProvider(QLatin1String(ArtworkImageProvider::kName),
                                    new ArtworkImageProvider(CoverArt::instance()));
    // `path` is a required property of the root item, so it has to be given before setSource()
    // creates that item.
    view.setInitialProperties({{QStringLiteral("path"), path}});
    QTemporaryDir dir;
    const QString qml = dir.filePath(QStringLiteral("Row.qml"));
    // The Loader destroys its Artwork when `shown` turns false and builds a new one when it turns
    // true. Merely hiding the item would keep its picture and prove nothing about the cache.
    QVERIFY(TestSupport::writeFile(qml,
                                   "import QtQuick\nimport Virel\n"
                                   "Item { width: 100; height: 100; required property string path; property bool shown: true\n"
                                   "  Loader { objectName: \"row\"; active: parent.shown\n"
                                   "    sourceComponent: Artwork { source: path; size: 52 } } }\n"));
    view.setSource(QUrl::fromLocalFile(qml));
    QVERIFY2(view.rootObject(), qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    auto *row = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("row"));
    QVERIFY(row);
    const auto shownPicture = [&] {
      // Null while the Loader is inactive, which counts as no picture.
      auto *artwork = row->property("item").value<QQuickItem *>();
      return artwork && artwork->property("hasPicture").toBool();
    };
    // The first load may take its time, as the cover has to be read from the file.
    QTRY_VERIFY_WITH_TIMEOUT(shownPicture(), 10000);

    // The row leaves the view and comes back: the picture is there as the row is made.
    view.rootObject()->setProperty("shown", false);
    QVERIFY(!row->property("item").value<QQuickItem *>());
    view.rootObject()->setProperty("shown", true);
    // A plain check, without waiting: the event loop has not run since the new Artwork was made,
    // so a picture that arrived by a later event would not be there yet.
    QVERIFY(shownPicture());
  }
};

QTEST_MAIN(ArtworkViewTest)
#include "artwork_view_test.moc"
