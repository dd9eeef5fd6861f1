#include "foundation/crash_log.h"
#include "services/preference_store.h"
#include "support/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <map>

using Value = PreferenceStore::Value;
Q_DECLARE_METATYPE(PreferenceStore::Value)

namespace {

// Runs `statement` on the store file through a separate connection (as a user with sqlite3 would).
QVariant sqlScalar(const QString &file, const QString &statement) {
  const QString name = QStringLiteral("external-%1").arg(QRandomGenerator::global()->generate());
  QVariant result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec(statement) && query.next()) result = query.value(0);
    }
  }
  QSqlDatabase::removeDatabase(name);
  return result;
}

}  // namespace

class PreferenceStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(m_dir.isValid()); }

  // Every kind survives a reopen with its kind and exact value; typed reads of another kind
  // answer none.
  void kindsRoundTrip_data() {
    QTest::addColumn<Value>("value");
    QTest::newRow("text") << Value(QStringLiteral("héllo \"world\"\n"));
    QTest::newRow("empty text") << Value(QString());
    QTest::newRow("text that looks like a list") << Value(QStringLiteral("[\"a\"]"));
    QTest::newRow("large text") << Value(QString(300000, u'x'));
    QTest::newRow("list") << Value(QStringList{QStringLiteral("a"), QString(), QStringLiteral("ü,\"]")});
    QTest::newRow("empty list") << Value(QStringList{});
    QTest::newRow("integer") << Value(qint64(42));
    QTest::newRow("integer min") << Value(std::numeric_limits<qint64>::min());
    QTest::newRow("integer max") << Value(std::numeric_limits<qint64>::max());
    QTest::newRow("double") << Value(0.1 + 0.2);
    QTest::newRow("whole double") << Value(7.0);
    QTest::newRow("true") << Value(true);
    QTest::newRow("false") << Value(false);
  }

  void kindsRoundTrip() {
    QFETCH(Value, value);
    const QString file = m_dir.filePath(QStringLiteral("kinds.sqlite"));
    {
      PreferenceStore store(file);
      store.setValue(QStringLiteral("k"), value);
      QCOMPARE(store.value(QStringLiteral("k")), value);
    }
    PreferenceStore reopened(file);
    QVERIFY(reopened.isPersistent());
    const auto read = reopened.value(QStringLiteral("k"));
    QVERIFY(read.has_value());
    QCOMPARE(read->index(), value.index());
    QCOMPARE(*read, value);
    const QString key = QStringLiteral("k");
    QCOMPARE(reopened.getString(key).has_value(), value.index() == 0);
    QCOMPARE(reopened.getStringList(key).has_value(), value.index() == 1);
    QCOMPARE(reopened.getInt(key).has_value(), value.index() == 2);
    QCOMPARE(reopened.getDouble(key).has_value(), value.index() == 3);
    QCOMPARE(reopened.getBool(key).has_value(), value.index() == 4);
  }

  void getSetRemoveKeys() {
    PreferenceStore store(m_dir.filePath(QStringLiteral("basic.sqlite")));
    QVERIFY(store.keys().isEmpty());
    QVERIFY(!store.getString(QStringLiteral("missing")).has_value());
    store.setString(QStringLiteral("a"), QStringLiteral("1"));
    store.setInt(QStringLiteral("b"), 2);
    store.setBool(QStringLiteral("c"), true);
    store.setString(QStringLiteral("a"), QStringLiteral("3"));  // replaces, also its kind stays text
    QStringList keys = store.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(store.getString(QStringLiteral("a")), QStringLiteral("3"));
    store.setDouble(QStringLiteral("b"), 2.5);  // a key may change its kind
    QVERIFY(!store.getInt(QStringLiteral("b")).has_value());
    QCOMPARE(store.getDouble(QStringLiteral("b")), 2.5);
    store.remove(QStringLiteral("c"));
    store.remove(QStringLiteral("never there"));
    QVERIFY(!store.contains(QStringLiteral("c")));
    QCOMPARE(store.keys().size(), 2);
  }

  // A random sequence of writes and removals, each visible at once and, after a reopen,
  // exactly the final state (writes reach the file in call order).
  void writesPersistInCallOrder() {
    const QString file = m_dir.filePath(QStringLiteral("order.sqlite"));
    std::map<QString, Value> model;
    QRandomGenerator random(1234);
    {
      PreferenceStore store(file);
      for (int i = 0; i < 3000; ++i) {
        const QString key = QStringLiteral("key%1").arg(random.bounded(20));
        if (random.bounded(5) == 0) {
          store.remove(key);
          model.erase(key);
        } else {
          const Value value = (i % 2) ? Value(qint64(i)) : Value(QStringLiteral("v%1").arg(i));
          store.setValue(key, value);
          model[key] = value;
        }
        if (i % 500 == 0) store.flush();
      }
    }  // no explicit flush: the destructor writes what is pending
    PreferenceStore reopened(file);
    QCOMPARE(reopened.keys().size(), qsizetype(model.size()));
    for (const auto &[key, value] : model) QCOMPARE(reopened.value(key), std::optional<Value>(value));
  }

  // Only the changed key is rewritten: a row changed behind the store's back stays as it is
  // when another key is written.
  void onlyTheChangedKeyIsRewritten() {
    const QString file = m_dir.filePath(QStringLiteral("rows.sqlite"));
    PreferenceStore store(file);
    store.setString(QStringLiteral("a"), QStringLiteral("1"));
    store.setString(QStringLiteral("b"), QStringLiteral("1"));
    store.flush();
    sqlScalar(file, QStringLiteral("UPDATE preferences SET value = 'outside' WHERE key = 'b'"));
    store.setString(QStringLiteral("a"), QStringLiteral("2"));
    store.flush();
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'b'")).toString(),
             QStringLiteral("outside"));
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'a'")).toString(),
             QStringLiteral("2"));
    QCOMPARE(sqlScalar(file, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
  }

  // The file's layout is readable as documented: kind names and value columns.
  void fileLayoutIsReadableWithPlainSql() {
    const QString file = m_dir.filePath(QStringLiteral("layout.sqlite"));
    {
      PreferenceStore store(file);
      store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
      store.setBool(QStringLiteral("flag"), true);
      store.setDouble(QStringLiteral("scale"), 1.5);
    }
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT kind || ':' || value FROM preferences WHERE key = 'list'")).toString(),
             QStringLiteral("list:[\"a\",\"b\"]"));
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT kind || ':' || value FROM preferences WHERE key = 'flag'")).toString(),
             QStringLiteral("boolean:1"));
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT kind || ':' || value FROM preferences WHERE key = 'scale'")).toString(),
             QStringLiteral("double:1.5"));
  }

  // A file that is not a store is moved aside under a dated name, byte for byte; the store
  // starts empty, works, and the crash log says so.
  void unreadableFileIsMovedAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("garbage") << QByteArray("this is not a database at all").repeated(200);
    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("damaged header") << header + QByteArray(8192, '\xff');
  }

  void unreadableFileIsMovedAside() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(TestSupport::writeFile(file, bytes));
    const qint64 logSizeBefore = QFileInfo(CrashLog::path()).size();
    {
      PreferenceStore store(file);
      QVERIFY(store.isPersistent());
      QVERIFY(store.keys().isEmpty());
      store.setString(QStringLiteral("after"), QStringLiteral("works"));
    }
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.sqlite.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^preferences\.sqlite\.unreadable-\d{8}-\d{6}$)")).match(aside[0]).hasMatch(),
             qPrintable(aside[0]));
    QCOMPARE(TestSupport::readFile(dir.filePath(aside[0])), bytes);
    PreferenceStore reopened(file);
    QCOMPARE(reopened.getString(QStringLiteral("after")), QStringLiteral("works"));
    const QByteArray log = TestSupport::readFile(CrashLog::path()).mid(logSizeBefore);
    QVERIFY2(log.contains("could not be read") && log.contains(aside[0].toUtf8()), log.constData());
  }

  // A file that cannot be created at all: the store still works, in memory only.
  void unusableLocationRunsInMemory() {
    PreferenceStore store(QStringLiteral("/proc/virel-no-such-folder/preferences.sqlite"));
    QVERIFY(!store.isPersistent());
    store.setString(QStringLiteral("k"), QStringLiteral("v"));
    store.flush();
    QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("v"));
  }

  // setAside keeps a copy of the current value outside the preference rows, in write order.
  void setAsideKeepsTheOldValue() {
    const QString file = m_dir.filePath(QStringLiteral("aside.sqlite"));
    {
      PreferenceStore store(file);
      QVERIFY(!store.setAside(QStringLiteral("missing"), QStringLiteral("why")));
      store.setString(QStringLiteral("k"), QStringLiteral("old"));
      QVERIFY(store.setAside(QStringLiteral("k"), QStringLiteral("undecodable")));
      store.setString(QStringLiteral("k"), QStringLiteral("new"));
    }
    PreferenceStore reopened(file);
    QCOMPARE(reopened.keys(), QStringList{QStringLiteral("k")});
    QCOMPARE(reopened.getString(QStringLiteral("k")), QStringLiteral("new"));
    const auto entries = reopened.setAsideEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].key, QStringLiteral("k"));
    QCOMPARE(entries[0].value, Value(QStringLiteral("old")));
    QCOMPARE(entries[0].reason, QStringLiteral("undecodable"));
    QVERIFY(entries[0].savedAt.isValid());
  }

  // A row the store cannot read (edited by hand) reads as missing and is moved to set_aside.
  void unreadableRowIsSetAside() {
    const QString file = m_dir.filePath(QStringLiteral("row.sqlite"));
    {
      PreferenceStore store(file);
      store.setString(QStringLiteral("good"), QStringLiteral("1"));
      store.setString(QStringLiteral("bad"), QStringLiteral("2"));
    }
    sqlScalar(file, QStringLiteral("UPDATE preferences SET kind = 'list', value = 'not json' WHERE key = 'bad'"));
    PreferenceStore reopened(file);
    QCOMPARE(reopened.keys(), QStringList{QStringLiteral("good")});
    const auto entries = reopened.setAsideEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].key, QStringLiteral("bad"));
    QCOMPARE(entries[0].value, Value(QStringLiteral("not json")));
  }

  // instance() opens the file in the data folder on first use; setInstance replaces it.
  void instanceFollowsSetInstance() {
    qputenv("VIREL_DATA_DIR", m_dir.filePath(QStringLiteral("data")).toUtf8());
    PreferenceStore *opened = PreferenceStore::instance();
    QCOMPARE(PreferenceStore::instance(), opened);
    QCOMPARE(QFileInfo(opened->filePath()).absoluteFilePath(),
             QFileInfo(m_dir.filePath(QStringLiteral("data/preferences.sqlite"))).absoluteFilePath());
    QVERIFY(opened->isPersistent());
    QVERIFY(QFileInfo::exists(opened->filePath()));

    PreferenceStore mine(m_dir.filePath(QStringLiteral("mine.sqlite")));
    PreferenceStore::setInstance(&mine);
    QCOMPARE(PreferenceStore::instance(), &mine);
    PreferenceStore::setInstance(opened);
  }

 private:
  QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(PreferenceStoreTest)
#include "preference_store_test.moc"
