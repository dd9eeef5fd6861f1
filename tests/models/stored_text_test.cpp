#include "models/stored_text.h"

#include <QTest>

// A stored text is only ever valid UTF-8, and reads the same packed as plain.
class StoredTextTest : public QObject {
  Q_OBJECT

 private slots:
  // The check skips runs of ASCII eight bytes at a time: a bad byte is found wherever it lies
  // in or after such a run, and a sequence cut off at the very end is refused.
  void onlyUtf8IsTaken_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    const QByteArray run(17, 'a');
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ASCII, not a multiple of eight") << run << true;
    QTest::newRow("two-, three- and four-byte forms") << QByteArray(run + "ç€🎵" + run) << true;
    for (int at : {0, 7, 8, 9, 16, 17}) {
      QByteArray bad = run;
      bad.insert(at, '\xff');
      QTest::addRow("a stray byte at %d", at) << bad << false;
    }
    QTest::newRow("a lone continuation byte after a run") << QByteArray(run + "\x80") << false;
    QTest::newRow("cut off at the end") << QByteArray(run + "\xe2\x82") << false;
    QTest::newRow("overlong slash") << QByteArray(run + "\xc0\xaf") << false;
    QTest::newRow("a surrogate") << QByteArray(run + "\xed\xa0\x80") << false;
    QTest::newRow("past U+10FFFF") << QByteArray(run + "\xf4\x90\x80\x80") << false;
  }

  void onlyUtf8IsTaken() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(StoredText::isValidUtf8(bytes), valid);
    QCOMPARE(StoredText::fromUtf8(bytes).has_value(), valid);
  }

  void packedReadsTheSame() {
    QString text;
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("{\"title\":\"Şarkı %1\"},").arg(i);
    const StoredText plain = StoredText::fromString(text);
    const StoredText packed = plain.packed();
    QVERIFY(packed.isPacked() && !plain.isPacked());
    QVERIFY(packed.heldBytes() < plain.heldBytes() / 4);
    QCOMPARE(packed.byteSize(), plain.byteSize());
    QCOMPARE(packed.toString(), text);
    QVERIFY(packed == plain && plain == packed && packed == plain.packed());
    QVERIFY(!(packed == StoredText::fromString(text + u'x')));
    QVERIFY(packed.packed().isSharedWith(packed));
    // Known as the text it was packed from without unpacking; an equal text made apart is not.
    QVERIFY(packed.isSharedWith(plain) && plain.isSharedWith(packed));
    QVERIFY(!packed.isSharedWith(StoredText::fromString(text)));
  }
};

QTEST_APPLESS_MAIN(StoredTextTest)
#include "stored_text_test.moc"
