#include "foundation/crash_log.h"
#include "services/preference_store.h"
#include "foundation/errors.h"
#include "support/root_permissions.h"
#include "support/store_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <map>

using Value = PreferenceStore::Value;
Q_DECLARE_METATYPE(PreferenceStore::Value)

using TestSupport::RawRow;
using TestSupport::sqlScalar;

namespace {

// Holds the store file's write lock from a connection of its own, on a thread of its own,
// for `holdMs`.
class LockHolder {
 public:
  LockHolder(const QString &file, int holdMs) {
    m_thread = std::thread([file, holdMs, this] {
      const QString name = QStringLiteral("lock-holder");
      {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
          QSqlQuery query(db);
          m_locked = query.exec(QStringLiteral("BEGIN EXCLUSIVE"));
          m_ready.release();
          QThread::msleep(holdMs);
          query.exec(QStringLiteral("ROLLBACK"));
        } else {
          m_ready.release();
        }
        db.close();
      }
      QSqlDatabase::removeDatabase(name);
    });
    m_ready.acquire();
  }
  ~LockHolder() { m_thread.join(); }
  bool locked() const { return m_locked; }

 private:
  std::thread m_thread;
  QSemaphore m_ready;
  std::atomic<bool> m_locked{false};
};

using TestSupport::crashLogSince;
using TestSupport::crashLogSize;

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

  // A text, given as a QString or as UTF-8, small or large (a large one is held as UTF-8), reads
  // back the same in every form, also after a reopen, and the file holds it as a text.
  void textsReadTheSameInEveryForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asUtf8");
    const QString large = QString(20000, u'a') + QStringLiteral("ğüşİ🎵\"\\") + QString(20000, u'z');
    QTest::newRow("large, given as a text") << large << false;
    QTest::newRow("large, given as UTF-8") << large << true;
    QTest::newRow("small, given as UTF-8") << QStringLiteral("çok küçük") << true;
  }

  void textsReadTheSameInEveryForm() {
    QFETCH(QString, text);
    QFETCH(bool, asUtf8);
    const QString file = m_dir.filePath(QStringLiteral("texts.sqlite"));
    QFile::remove(file);
    const QString key = QStringLiteral("k");
    const auto readsBack = [&](const PreferenceStore &store) {
      QCOMPARE(store.getString(key), std::optional<QString>(text));
      QCOMPARE(store.value(key), std::optional<Value>(Value(text)));
      QCOMPARE(store.text(key).value_or(StoredText()).utf8(), text.toUtf8());
      QVERIFY(!store.getStringList(key).has_value());
    };
    {
      PreferenceStore store(file);
      if (asUtf8)
        store.setText(key, StoredText::fromString(text));
      else
        store.setString(key, text);
      readsBack(store);
    }
    PreferenceStore reopened(file);
    readsBack(reopened);
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT typeof(value) || ':' || kind FROM preferences WHERE key = 'k'")).toString(),
             QStringLiteral("text:text"));
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'k'")).toString(), text);
  }

  // A large text rests packed a moment after it was written or the store opened, and reads and
  // compares as it was written; the file holds it as written.
  void largeTextsRestPacked() {
    const QString file = m_dir.filePath(QStringLiteral("packed.sqlite"));
    const QString key = QStringLiteral("local_songs_p");
    QString large;
    for (int i = 0; i < 4000; ++i)
      large += QStringLiteral("{\"id\":\"local_%1\",\"title\":\"Şarkı %1\",\"path\":\"/music/Artist/%1.mp3\"},").arg(i);
    const auto readsBack = [&](const PreferenceStore &store) {
      QCOMPARE(store.getString(key), std::optional<QString>(large));
      QVERIFY(store.text(key) == std::optional<StoredText>(StoredText::fromString(large)));
      QCOMPARE(store.text(key)->byteSize(), large.toUtf8().size());
    };
    {
      PreferenceStore store(file);
      store.setString(key, large);
      QTRY_VERIFY_WITH_TIMEOUT(store.text(key)->isPacked(), 10000);
      QVERIFY2(store.text(key)->heldBytes() < large.toUtf8().size() / 4, qPrintable(QString::number(store.text(key)->heldBytes())));
      readsBack(store);
    }
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'local_songs_p'")).toString(), large);
    PreferenceStore reopened(file);
    readsBack(reopened);
    QTRY_VERIFY_WITH_TIMEOUT(reopened.text(key)->isPacked(), 10000);
    readsBack(reopened);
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

  // The libraries of the profiles other than the stored active one are read just after the
  // open: whatever is done with one first (read, written, removed, listed, set aside) finds it
  // as stored, and a row of it that cannot be read is kept aside as any other.
  void otherProfilesLibrariesReadAfterTheOpen_data() {
    QTest::addColumn<QString>("first");
    QTest::newRow("read") << QStringLiteral("read");
    QTest::newRow("written") << QStringLiteral("write");
    QTest::newRow("removed") << QStringLiteral("remove");
    QTest::newRow("keys listed") << QStringLiteral("keys");
    QTest::newRow("set aside") << QStringLiteral("aside");
    QTest::newRow("nothing, until the event loop runs") << QStringLiteral("wait");
  }

  void otherProfilesLibrariesReadAfterTheOpen() {
    QFETCH(QString, first);
    const QString file = m_dir.filePath(QStringLiteral("profiles-%1.sqlite").arg(first));
    const QByteArray other = "[" + QByteArray(40 * 1024, ' ') + "]";
    QVERIFY(TestSupport::writeRawRows(file, {{QStringLiteral("active_profile"), QStringLiteral("text"), QStringLiteral("p1")},
                                             {QStringLiteral("local_songs_p1"), QStringLiteral("text"), QStringLiteral("[1]")},
                                             {QStringLiteral("local_songs_p2"), QStringLiteral("text"), other},
                                             {QStringLiteral("local_songs_p3"), QStringLiteral("kind of its own"), QStringLiteral("x")}}));
    const QStringList all = {QStringLiteral("active_profile"), QStringLiteral("local_songs_p1"), QStringLiteral("local_songs_p2")};
    const QString key = QStringLiteral("local_songs_p2");
    {
      PreferenceStore store(file);
      QCOMPARE(store.getString(QStringLiteral("local_songs_p1")), std::optional<QString>(QStringLiteral("[1]")));
      if (first == QLatin1String("read")) {
        QCOMPARE(store.text(key).value_or(StoredText()).utf8(), other);
      } else if (first == QLatin1String("write")) {
        store.setString(key, QStringLiteral("[2]"));
        QCOMPARE(store.getString(key), std::optional<QString>(QStringLiteral("[2]")));
      } else if (first == QLatin1String("remove")) {
        store.remove(key);
        QVERIFY(!store.contains(key));
      } else if (first == QLatin1String("keys")) {
        QStringList keys = store.keys();
        keys.sort();
        QCOMPARE(keys, all);
      } else if (first == QLatin1String("aside")) {
        QVERIFY(store.setAside(key, QStringLiteral("kept")));
      } else {
        QTRY_VERIFY(store.text(key).has_value());
      }
      // The unreadable row of another profile is told as any row unreadable at open.
      QCOMPARE(store.unreadableAtOpen(), QStringList{QStringLiteral("local_songs_p3")});
      QVERIFY(!store.contains(QStringLiteral("local_songs_p3")));
    }
    PreferenceStore reopened(file);
    const QByteArray expected = first == QLatin1String("write") ? QByteArray("[2]") : other;
    if (first == QLatin1String("remove")) {
      QVERIFY(!reopened.contains(key));
    } else {
      QCOMPARE(reopened.text(key).value_or(StoredText()).utf8(), expected);
    }
    QStringList asideKeys;
    for (const PreferenceStore::SetAsideEntry &entry : reopened.setAsideEntries()) asideKeys.append(entry.key);
    asideKeys.sort();
    const QStringList expectedAside = first == QLatin1String("aside")
                                          ? QStringList{key, QStringLiteral("local_songs_p3")}
                                          : QStringList{QStringLiteral("local_songs_p3")};
    QCOMPARE(asideKeys, expectedAside);
  }

  // A file of an earlier version keeps its preferences WITHOUT ROWID (where a look-up reads the
  // large values it passes whole). The store reads it as it is, copies the table into the form
  // with row ids, and leaves no free pages behind; each value stays as stored, and writes after
  // it land.
  void tableOfEarlierVersionsIsCopiedIntoRowIds() {
    const QString file = m_dir.filePath(QStringLiteral("earlier.sqlite"));
    sqlScalar(file, QStringLiteral("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) "
                                   "WITHOUT ROWID"));
    const QByteArray large = QByteArray(300 * 1024, 'x');
    QVERIFY(TestSupport::writeRawRows(file, {{QStringLiteral("library"), QStringLiteral("text"), large},
                                             {QStringLiteral("names"), QStringLiteral("list"), QStringLiteral("[\"a\",\"b\"]")},
                                             {QStringLiteral("count"), QStringLiteral("integer"), 7}}));
    {
      PreferenceStore store(file);
      QCOMPARE(store.getString(QStringLiteral("library")), std::optional<QString>(QString::fromLatin1(large)));
      QCOMPARE(store.getStringList(QStringLiteral("names")), std::optional<QStringList>({QStringLiteral("a"), QStringLiteral("b")}));
      QCOMPARE(store.getInt(QStringLiteral("count")), std::optional<qint64>(7));
      store.setInt(QStringLiteral("count"), 8);
    }
    const QString layout =
        sqlScalar(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'preferences'")).toString();
    QVERIFY2(layout.contains(QLatin1String("PRIMARY KEY")) && !layout.contains(QLatin1String("WITHOUT ROWID")), qPrintable(layout));
    QCOMPARE(sqlScalar(file, QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT typeof(value) || ':' || length(value) FROM preferences WHERE key = 'library'")).toString(),
             QStringLiteral("text:%1").arg(large.size()));
    PreferenceStore reopened(file);
    QCOMPARE(reopened.getInt(QStringLiteral("count")), std::optional<qint64>(8));
    QCOMPARE(reopened.keys().size(), 3);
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
      // What the window tells the user: where the file was and where it went.
      const PreferenceStore::OpenProblem problem = store.openProblem();
      QCOMPARE(problem.kind, PreferenceStore::OpenProblem::Kind::MovedAside);
      QCOMPARE(problem.file, file);
      QCOMPARE(QFileInfo(problem.movedTo).fileName(), QDir(dir.path()).entryList({QStringLiteral("preferences.sqlite.unreadable-*")}).value(0));
      QVERIFY(!problem.reason.isEmpty());
    }
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.sqlite.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^preferences\.sqlite\.unreadable-\d{8}-\d{6}$)")).match(aside[0]).hasMatch(),
             qPrintable(aside[0]));
    QCOMPARE(TestSupport::readFile(dir.filePath(aside[0])), bytes);
    PreferenceStore reopened(file);
    QCOMPARE(reopened.getString(QStringLiteral("after")), QStringLiteral("works"));
    QCOMPARE(reopened.openProblem().kind, PreferenceStore::OpenProblem::Kind::None);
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

  // Values that have no exact stored form are refused at the call, changing nothing; a
  // surrogate pair is stored as given.
  void valuesWithoutAnExactFormAreRefused_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("refused");
    const QChar high(char16_t(0xD83C)), low(char16_t(0xDFB5));
    QTest::newRow("lone high surrogate before a letter") << Value(QStringLiteral("a") + high + QStringLiteral("b")) << true;
    QTest::newRow("lone low surrogate") << Value(QString(low) + QStringLiteral("x")) << true;
    QTest::newRow("lone surrogate in a list") << Value(QStringList{QStringLiteral("ok"), QString(high)}) << true;
    QTest::newRow("NaN") << Value(std::nan("")) << true;
    QTest::newRow("infinity") << Value(std::numeric_limits<double>::infinity()) << true;
    QTest::newRow("surrogate pair") << Value(QStringLiteral("note ") + high + low + QStringLiteral("!")) << false;
  }

  void valuesWithoutAnExactFormAreRefused() {
    QFETCH(Value, value);
    QFETCH(bool, refused);
    const QString file = m_dir.filePath(QStringLiteral("exact.sqlite"));
    QFile::remove(file);
    {
      PreferenceStore store(file);
      store.setString(QStringLiteral("k"), QStringLiteral("before"));
      if (refused) {
        QVERIFY_THROWS_EXCEPTION(InvalidValueError, store.setValue(QStringLiteral("k"), value));
        QVERIFY_THROWS_EXCEPTION(InvalidValueError, store.setValue(QStringLiteral("new") + QChar(char16_t(0xD800)), Value(true)));
        QCOMPARE(store.value(QStringLiteral("k")), Value(QStringLiteral("before")));
        return;
      }
      store.setValue(QStringLiteral("k"), value);
    }
    PreferenceStore reopened(file);
    QCOMPARE(reopened.value(QStringLiteral("k")), value);
  }

  // Rows the store cannot read exactly are kept unchanged in set_aside: those it cannot read
  // at all read as missing; text that is not valid UTF-8 reads with replacement characters
  // and is kept there as its bytes were. The readable rows are read as stored.
  void rowsThatCannotBeReadExactlyAreSetAsideUnchanged_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("SQL NULL") << "text" << QVariant() << false;
    QTest::newRow("unknown kind") << "colour" << QVariant(QStringLiteral("red")) << false;
    QTest::newRow("list that is not JSON") << "list" << QVariant(QStringLiteral("[\"a\",")) << false;
    QTest::newRow("integer that is text") << "integer" << QVariant(QStringLiteral("many")) << false;
    QTest::newRow("invalid UTF-8 text") << "text" << QVariant(QByteArray("caf\xe9 \xff\xfe ok")) << true;
    QTest::newRow("invalid UTF-8 in a list") << "list" << QVariant(QByteArray("[\"a\xc3\"]")) << true;
  }

  void rowsThatCannotBeReadExactlyAreSetAsideUnchanged() {
    QFETCH(QString, kind);
    QFETCH(QVariant, stored);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(TestSupport::writeRawRows(file, {RawRow{QStringLiteral("good"), QStringLiteral("text"), QStringLiteral("fine")},
                                             RawRow{QStringLiteral("bad"), kind, stored}}));
    const QByteArray storedBytes = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
    const qint64 before = crashLogSize();
    {
      PreferenceStore store(file);
      QVERIFY(store.isPersistent());
      QCOMPARE(store.getString(QStringLiteral("good")), QStringLiteral("fine"));
      QCOMPARE(store.contains(QStringLiteral("bad")), readable);
      QCOMPARE(store.unreadableAtOpen().contains(QStringLiteral("bad")), !readable);
      if (readable) {
        const Value value = store.value(QStringLiteral("bad")).value();
        const QString text = kind == QLatin1String("list") ? std::get<QStringList>(value).join(u',') : std::get<QString>(value);
        QVERIFY2(text.contains(QChar::ReplacementCharacter), qPrintable(text));
      }
      store.flush();
    }
    const QList<TestSupport::RawSetAside> aside = TestSupport::rawSetAside(file);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(aside[0].key, QStringLiteral("bad"));
    QCOMPARE(aside[0].kind, kind);
    QCOMPARE(aside[0].isNull, stored.isNull());
    if (!stored.isNull()) QCOMPARE(aside[0].bytes, storedBytes);
    QVERIFY2(crashLogSince(before).contains("bad"), crashLogSince(before).constData());
    // Opened again, nothing more is set aside for the same value.
    if (!readable) {
      PreferenceStore reopened(file);
      reopened.flush();
      QCOMPARE(TestSupport::rawSetAside(file).size(), 1);
    }
  }

  // A value set aside while it is still as read at open is kept exactly as the file holds it
  // (its bytes and storage class), once; one far larger than anything stored under its key is
  // set aside at open without being read and reads as missing.
  void setAsideKeepsTheRowAsStored_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asBlob");
    QTest::addColumn<bool>("readable");
    QTest::newRow("text stored as a BLOB") << "local_songs_default" << QByteArray("[{\"id\":") << true << true;
    QTest::newRow("text with a bad byte stored as a BLOB") << "profiles" << QByteArray("[{\"id\":\"\xff\xfe\"}]") << true << true;
    QTest::newRow("text with a bad byte") << "playlists_default" << QByteArray("[\xc3(]") << false << true;
    QTest::newRow("a queue part far too large") << "playback_queue.3.0" << QByteArray(17 << 20, '[') << false << false;
    QTest::newRow("a place far too large, as a BLOB") << "playback_place" << QByteArray(2 << 20, '{') << true << false;
  }

  void setAsideKeepsTheRowAsStored() {
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asBlob);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(TestSupport::writeRawRows(file, {RawRow{key, QStringLiteral("text"), bytes, asBlob}}));
    {
      PreferenceStore store(file);
      QCOMPARE(store.contains(key), readable);
      QCOMPARE(store.unreadableAtOpen().contains(key), !readable);
      if (!readable) QVERIFY2(store.problemAtOpen(key).contains(QStringLiteral("far more")), qPrintable(store.problemAtOpen(key)));
      QCOMPARE(store.setAside(key, QStringLiteral("damaged")), readable);
      QCOMPARE(store.setAside(key, QStringLiteral("damaged again")), readable);  // no second copy
      store.setString(key, QStringLiteral("[]"));
      QVERIFY(store.problemAtOpen(key).isEmpty());
      store.flush();
    }
    const QList<TestSupport::RawSetAside> aside = TestSupport::rawSetAside(file);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(aside[0].key, key);
    QCOMPARE(aside[0].kind, QStringLiteral("text"));
    QCOMPARE(aside[0].storage, asBlob ? QStringLiteral("blob") : QStringLiteral("text"));
    QVERIFY(aside[0].bytes == bytes);
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = '%1'").arg(key)).toString(),
             QStringLiteral("[]"));
  }

  // A file of another program is moved aside byte for byte, untouched (no WAL, no tables, no
  // version written into it first).
  void foreignDatabaseIsMovedAsideUntouched() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    QVERIFY(sqlScalar(file, QStringLiteral("CREATE TABLE songs (title TEXT)")).isNull());
    sqlScalar(file, QStringLiteral("INSERT INTO songs VALUES ('x')"));
    const QByteArray bytes = TestSupport::readFile(file);
    QVERIFY(!bytes.isEmpty());
    {
      PreferenceStore store(file);
      QVERIFY(store.isPersistent());
      QVERIFY(store.keys().isEmpty());
    }
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("preferences.sqlite.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(TestSupport::readFile(dir.filePath(aside[0])), bytes);
  }

  // A store in a folder that cannot be written is read, used read-only, and the crash log
  // says once that changes are not kept.
  void readOnlyFolderIsReadNotEmptied() {
    if (!TestSupport::dropPermissionOverride()) QSKIP("permission bits do not apply to this process");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString file = folder + QStringLiteral("/preferences.sqlite");
    QVERIFY(QDir().mkpath(folder));
    {
      PreferenceStore store(file);
      store.setString(QStringLiteral("playlists_default"), QStringLiteral("[1]"));
      store.setBool(QStringLiteral("flag"), true);
    }
    const QByteArray bytes = TestSupport::readFile(file);
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    const qint64 before = crashLogSize();
    {
      PreferenceStore store(file);
      QVERIFY(!store.isPersistent());
      QCOMPARE(store.getString(QStringLiteral("playlists_default")), QStringLiteral("[1]"));
      QCOMPARE(store.getBool(QStringLiteral("flag")), true);
      store.setString(QStringLiteral("k"), QStringLiteral("v"));
      store.flush();
      QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("v"));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray log = crashLogSince(before);
    QCOMPARE(log.count("changes of this run will not be kept"), 1);
    QCOMPARE(TestSupport::readFile(file), bytes);
    QVERIFY(QDir(folder).entryList({QStringLiteral("*unreadable*")}).isEmpty());
  }

  // A store file that may not be read is left where it is, untouched: the run starts empty
  // and keeps nothing, and says why for the window.
  void fileThatMayNotBeReadIsLeftAlone() {
    if (!TestSupport::dropPermissionOverride()) QSKIP("permission bits do not apply to this process");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    {
      PreferenceStore store(file);
      store.setString(QStringLiteral("playlists_default"), QStringLiteral("[1]"));
    }
    const QByteArray bytes = TestSupport::readFile(file);
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    {
      PreferenceStore store(file);
      QVERIFY(!store.isPersistent());
      QVERIFY(store.keys().isEmpty());
      store.setString(QStringLiteral("k"), QStringLiteral("v"));
      store.flush();
      const PreferenceStore::OpenProblem problem = store.openProblem();
      QCOMPARE(problem.kind, PreferenceStore::OpenProblem::Kind::NotReadable);
      QCOMPARE(problem.file, file);
      QVERIFY(problem.movedTo.isEmpty());
      QCOMPARE(problem.reason, QStringLiteral("Permission denied"));
    }
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(TestSupport::readFile(file), bytes);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("preferences.sqlite*")}), QStringList{"preferences.sqlite"});
    PreferenceStore reopened(file);
    QCOMPARE(reopened.getString(QStringLiteral("playlists_default")), QStringLiteral("[1]"));
    QVERIFY(!reopened.contains(QStringLiteral("k")));
  }

  // Another program holds the file's lock for longer than the store waits for it: the write is
  // retried until it lands, and the file agrees with the in-memory copy in the end.
  void writeDuringALongLockLands() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    PreferenceStore store(file);
    store.setString(QStringLiteral("k"), QStringLiteral("old"));
    store.flush();
    {
      LockHolder lock(file, 6500);  // the store's own wait is 5 s
      QVERIFY(lock.locked());
      store.setString(QStringLiteral("k"), QStringLiteral("new"));
      QThread::msleep(5600);
      store.setString(QStringLiteral("later"), QStringLiteral("also"));
    }
    store.flush();
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'k'")).toString(), QStringLiteral("new"));
    QCOMPARE(sqlScalar(file, QStringLiteral("SELECT value FROM preferences WHERE key = 'later'")).toString(),
             QStringLiteral("also"));
    QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("new"));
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
