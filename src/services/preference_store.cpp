#include "services/preference_store.h"

#include "services/preference_keys.h"

#include "foundation/errors.h"
#include "foundation/log.h"
#include "platform/paths.h"
#include "foundation/workers.h"
#include "services/stored_value_bounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// File layout (documented in README.md):
//   preferences(key TEXT PRIMARY KEY, kind TEXT, value)
//     kind "text"    value TEXT
//     kind "list"    value TEXT holding a JSON array of strings
//     kind "integer" value INTEGER
//     kind "double"  value REAL
//     kind "boolean" value INTEGER 0 or 1
//   set_aside(id INTEGER PRIMARY KEY, key TEXT, kind TEXT, value, reason TEXT, saved_at TEXT)
// The file runs in WAL mode; every batch of writes is one transaction, so a killed process
// leaves each key at its old or its new value. Files of earlier versions keep the preferences
// WITHOUT ROWID, where every look-up of a key reads each large value it passes whole (a
// library of 100,000 songs is 35 MB): such a table is copied into the form above at open.

namespace {

namespace json = boost::json;

constexpr int kSchemaVersion = 1;
const QLatin1String kPreferencesColumns("key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value");

using Held = PreferenceStoreHeld::Held;
constexpr std::size_t kHeldText = 5;
// A text at least this long (in UTF-16 units as given, in bytes as read) is held as UTF-8.
constexpr qsizetype kHeldAsUtf8 = 16 * 1024;
// A text at least this long is packed, this long after the store opened or it was written.
constexpr qsizetype kPackedFrom = 256 * 1024;
constexpr int kPackAfterMs = 2000;
// How long after the open the rows left for later are read when nothing wants one before.
constexpr std::chrono::milliseconds kReadLaterAfter(1000);

Held held(const PreferenceStore::Value &value) {
  if (const QString *text = std::get_if<QString>(&value); text && text->size() >= kHeldAsUtf8)
    return StoredText::fromString(*text);
  return std::visit([](const auto &alternative) -> Held { return alternative; }, value);
}

PreferenceStore::Value given(const Held &value) {
  return std::visit(
      [](const auto &alternative) -> PreferenceStore::Value {
        if constexpr (std::is_same_v<std::decay_t<decltype(alternative)>, StoredText>)
          return alternative.toString();
        else
          return alternative;
      },
      value);
}

QString kindName(const Held &value) {
  switch (value.index()) {
    case 0:
    case kHeldText: return QStringLiteral("text");
    case 1: return QStringLiteral("list");
    case 2: return QStringLiteral("integer");
    case 3: return QStringLiteral("double");
    default: return QStringLiteral("boolean");
  }
}

QString encodeList(const QStringList &list) {
  json::array array;
  array.reserve(size_t(list.size()));
  for (const QString &text : list) {
    const QByteArray utf8 = text.toUtf8();
    array.emplace_back(json::string_view(utf8.constData(), size_t(utf8.size())));
  }
  const std::string out = json::serialize(array);
  return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

std::optional<QStringList> decodeList(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  json::error_code ec;
  const json::value parsed = json::parse(json::string_view(utf8.constData(), size_t(utf8.size())), ec);
  if (ec || !parsed.is_array()) return std::nullopt;
  QStringList list;
  list.reserve(qsizetype(parsed.get_array().size()));
  for (const json::value &element : parsed.get_array()) {
    if (!element.is_string()) return std::nullopt;
    const json::string &s = element.get_string();
    list.append(QString::fromUtf8(s.data(), qsizetype(s.size())));
  }
  return list;
}

// The column value and kind of a preference value.
QVariant columnValue(const Held &value) {
  switch (value.index()) {
    // Bound as a text (bytes would be stored as a BLOB).
    case kHeldText: return QString::fromUtf8(std::get<StoredText>(value).utf8());
    case 0: {
      const QString &text = std::get<QString>(value);
      return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);  // never SQL NULL
    }
    case 1: return encodeList(std::get<QStringList>(value));
    case 2: return QVariant::fromValue(std::get<qint64>(value));
    case 3: return std::get<double>(value);
    default: return int(std::get<bool>(value) ? 1 : 0);
  }
}

std::optional<PreferenceStore::Value> fromColumns(const QString &kind, const QVariant &column) {
  if (column.isNull()) return std::nullopt;
  bool ok = true;
  if (kind == QLatin1String("text")) return PreferenceStore::Value(column.toString());
  if (kind == QLatin1String("list")) {
    auto list = decodeList(column.toString());
    if (!list) return std::nullopt;
    return PreferenceStore::Value(*list);
  }
  if (kind == QLatin1String("integer")) {
    const qint64 v = column.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return PreferenceStore::Value(v);
  }
  if (kind == QLatin1String("double")) {
    const double v = column.toDouble(&ok);
    if (!ok) return std::nullopt;
    return PreferenceStore::Value(v);
  }
  if (kind == QLatin1String("boolean")) {
    const qint64 v = column.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return PreferenceStore::Value(v != 0);
  }
  return std::nullopt;
}

// One queued write.
struct Op {
  enum Type { Set, Remove, SetAside } type;
  QString key;
  Held value;
  QString reason;
  QDateTime at;
  // SetAside copied from the file's own row of `key` (kind and value exactly as stored, whatever
  // their storage class), instead of `value`.
  bool fromRow = false;
};

// Why a text cannot be stored as it is (a lone surrogate has no UTF-8 form); empty when it can.
QString textProblem(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate()) {
      if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        ++i;
        continue;
      }
      return QStringLiteral("a lone surrogate at position %1").arg(i);
    }
    if (c.isLowSurrogate()) return QStringLiteral("a lone surrogate at position %1").arg(i);
  }
  return {};
}

// Why a value cannot be stored exactly as given; empty when it can.
QString valueProblem(const PreferenceStore::Value &value) {
  if (const QString *text = std::get_if<QString>(&value)) return textProblem(*text);
  if (const QStringList *list = std::get_if<QStringList>(&value)) {
    for (const QString &text : *list)
      if (QString problem = textProblem(text); !problem.isEmpty()) return problem;
    return {};
  }
  if (const double *number = std::get_if<double>(&value))
    if (!std::isfinite(*number)) return QStringLiteral("a double that is not a finite number");
  return {};
}

std::atomic<int> connectionCounter{0};

bool isBusy(const QSqlError &error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6");
}

}  // namespace

struct PreferenceStore::Impl {
  QString filePath;
  QTimer *packTimer = nullptr;  // packs the large texts (see packLargeTexts)
  bool packing = false;
  QHash<QString, Held> values;  // the in-memory copy; UI thread only
  bool persistent = false;
  QStringList unreadableKeys;
  OpenProblem openProblem;
  QSet<QString> keptSinceWrite;  // keys whose current value was set aside since it was written
  // Keys whose value is still the one read from the file at open: the file's row is the exact
  // stored form (its bytes, its storage class), so that is what a set-aside copies.
  QSet<QString> asLoaded;
  QHash<QString, QString> problemsAtOpen;  // key -> why its row was set aside at open
  // Keys whose rows are read just after the open (readLater); a use of one waits for them.
  QSet<QString> pending;
  PreferenceStore *owner = nullptr;

  // What readLater read, handed over under the mutex.
  struct Later {
    QHash<QString, Held> values;
    QStringList unreadableKeys;
    QHash<QString, QString> problems;
  };
  Later later;
  bool laterRead = false;
  bool laterWanted = false;  // the UI thread waits for them
  std::condition_variable laterReady;

  // UI thread: waits for the rows read later and takes those of keys not written meanwhile.
  void takeLater() {
    if (pending.isEmpty()) return;
    Later read;
    {
      std::unique_lock lock(mutex);
      laterWanted = true;
      wake.notify_one();
      laterReady.wait(lock, [&] { return laterRead; });
      read = std::move(later);
    }
    bool large = false;
    for (auto it = read.values.begin(); it != read.values.end(); ++it) {
      if (!pending.contains(it.key())) continue;
      if (const StoredText *text = std::get_if<StoredText>(&*it); text && text->byteSize() >= kPackedFrom) large = true;
      asLoaded.insert(it.key());
      values.insert(it.key(), std::move(*it));
    }
    for (const QString &key : std::as_const(read.unreadableKeys))
      if (pending.contains(key)) unreadableKeys.append(key);
    for (auto it = read.problems.cbegin(); it != read.problems.cend(); ++it) {
      if (!pending.contains(it.key())) continue;
      problemsAtOpen.insert(it.key(), it.value());
      keptSinceWrite.insert(it.key());
    }
    pending.clear();
    if (large && packTimer) packTimer->start();
  }
  // Before `key` is used.
  void settle(const QString &key) {
    if (!pending.isEmpty() && pending.contains(key)) takeLater();
  }

  // Worker side.
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;      // worker waits for work
  std::condition_variable progress;  // flushers wait for completed writes
  std::deque<Op> queue;
  quint64 enqueued = 0;   // ops ever queued
  quint64 completed = 0;  // ops ever handled by the worker
  bool stopping = false;
  QString connectionName;

  // Requests run on the worker thread synchronously (setAsideEntries).
  std::function<void(QSqlDatabase &)> request;
  bool requestPending = false;

  struct LoadResult {
    QHash<QString, Held> values;
    QStringList laterKeys;  // rows read just after the open (readLater)
    bool persistent = false;
    QStringList unreadableKeys;  // rows that could not be read, set aside at open
    QHash<QString, QString> problems;  // key -> why its row was set aside at open
    OpenProblem problem;
  };

  enum class Opened { Ok, Busy, Unreadable, ReadOnly };

  // --- worker thread ---------------------------------------------------------------

  static bool exec(QSqlDatabase &db, const QString &sql, QSqlError *error = nullptr) {
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    if (error) *error = query.lastError();
    return false;
  }

  // The columns each row is read by (readRows). A text is fetched once, as its stored bytes
  // (checked byte by byte, then decoded): fetching it as text too would hold a large value
  // three times over while it is read.
  static QString rowSelect() {
    return QStringLiteral("SELECT key, kind, CASE WHEN %1 THEN NULL ELSE value END, typeof(value), "
                          "CASE WHEN %1 THEN CAST(value AS BLOB) END FROM preferences")
        .arg(QStringLiteral("(typeof(value) = 'text' OR (typeof(value) = 'blob' AND kind IN ('text', 'list')))"));
  }

  // Reads the rows `query` selected (as rowSelect) into `out`; a row that cannot be read exactly
  // as stored is kept aside (in `unreadableRows`).
  static void readRows(QSqlQuery &query, QHash<QString, Held> &out, QList<Op> &unreadableRows) {
    while (query.next()) {
      const QString key = query.value(0).toString();
      const QString kind = query.value(1).toString();
      const QString storage = query.value(3).toString();
      // Texts are checked byte by byte, also when they were stored as a BLOB.
      const bool textual = storage == QLatin1String("text") ||
                           (storage == QLatin1String("blob") &&
                            (kind == QLatin1String("text") || kind == QLatin1String("list")));
      QByteArray bytes = textual ? query.value(4).toByteArray() : QByteArray();
      const bool validText = textual && StoredText::isValidUtf8(bytes);
      // A large text is kept as it was read, without a conversion.
      if (validText && kind == QLatin1String("text") && bytes.size() >= kHeldAsUtf8) {
        out.insert(key, *StoredText::fromUtf8(std::move(bytes)));
        continue;
      }
      // Bytes that are not UTF-8 read with replacement characters.
      const QVariant column = textual ? QVariant(QString::fromUtf8(std::exchange(bytes, QByteArray()))) : query.value(2);
      if (auto value = fromColumns(kind, column)) {
        if (textual && !validText) {
          // Read with replacement characters, so what can be read stays usable; the row as
          // stored is kept in the set_aside table before anything replaces it.
          unreadableRows.append(Op{Op::SetAside, key, {}, QStringLiteral("not valid UTF-8; read with replacement characters"),
                                   QDateTime::currentDateTime(), true});
        }
        out.insert(key, held(*value));
      } else {
        // Kept unchanged in the set_aside table; the key reads as missing.
        unreadableRows.append(Op{Op::SetAside, key, {}, QStringLiteral("unreadable row of kind \"%1\"").arg(kind),
                                 QDateTime::currentDateTime(), true});
        unreadableRows.append(Op{Op::Remove, key, {}, {}, {}});
      }
    }
  }

  // The rows read just after the store opened: the libraries of the profiles other than the
  // stored active one (35 MB each with 100,000 songs), which the start does not wait for. The
  // one bound value is the active profile's library key.
  static QString readLaterCondition() {
    return QStringLiteral("(key GLOB '%1*' AND key <> ?)").arg(QLatin1String(PreferenceKeys::kLocalSongs.prefix));
  }

  // The key of the stored active profile's library, when a profile is stored as active.
  static std::optional<QString> activeLibraryKey(QSqlDatabase &db) {
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT value FROM preferences WHERE key = ? AND kind = 'text' AND typeof(value) = 'text'")))
      return std::nullopt;
    query.addBindValue(PreferenceKeys::kActiveProfile.text());
    if (!query.exec() || !query.next()) return std::nullopt;
    return PreferenceKeys::kLocalSongs.forProfile(query.value(0).toString());
  }

  // Opens the file, checks that it is a readable preference store and reads every row, all
  // without writing to it; only then switches it to WAL and adds what a new store lacks.
  // `readOnly` opens it without any write (for a folder or file that cannot be written).
  Opened openAndLoad(QSqlDatabase &db, bool readOnly, QHash<QString, Held> &out, QList<Op> &unreadableRows,
                     QSqlError &error, QStringList *laterKeys = nullptr) {
    if (readOnly) {
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
      db.setDatabaseName(QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
    } else {
      db.setDatabaseName(filePath);
    }
    const auto failed = [&](const QSqlError &e) {
      error = e;
      return isBusy(e) ? Opened::Busy : Opened::Unreadable;
    };
    if (!db.open()) return failed(db.lastError());
    if (!exec(db, QStringLiteral("PRAGMA busy_timeout=5000"), &error)) return failed(error);
    {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) return failed(query.lastError());
      if (query.value(0).toString() != QLatin1String("ok")) {
        error = QSqlError(QStringLiteral("integrity check failed"), query.value(0).toString(),
                          QSqlError::StatementError, QStringLiteral("11"));
        return Opened::Unreadable;
      }
    }
    // A file of another program (tables, but not ours) is not read as preferences.
    bool hasPreferences = false;
    bool hasOtherTables = false;
    {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) return failed(query.lastError());
      while (query.next()) {
        const QString name = query.value(0).toString();
        if (name == QLatin1String("preferences")) hasPreferences = true;
        else if (name != QLatin1String("set_aside") && !name.startsWith(QLatin1String("sqlite_"))) hasOtherTables = true;
      }
    }
    if (!hasPreferences && hasOtherTables) {
      error = QSqlError(QStringLiteral("not a preference store"), QStringLiteral("the file holds other tables"),
                        QSqlError::StatementError);
      return Opened::Unreadable;
    }
    if (hasPreferences) {
      // A value far larger than anything the program stores under its key is damage: it is
      // set aside as the file holds it, without being read into memory, and reads as missing.
      QStringList oversized;
      {
        QSqlQuery sizes(db);
        sizes.setForwardOnly(true);
        if (!sizes.exec(QStringLiteral("SELECT key, length(CAST(value AS BLOB)) FROM preferences "
                                       "WHERE value IS NOT NULL AND %1")
                            .arg(StoredValueBounds::boundedKeysCondition())))
          return failed(sizes.lastError());
        while (sizes.next()) {
          const QString key = sizes.value(0).toString();
          const qint64 size = sizes.value(1).toLongLong();
          const qint64 largest = StoredValueBounds::largestBytes(key);
          if (largest < 0 || size <= largest) continue;
          oversized.append(key);
          unreadableRows.append(Op{Op::SetAside, key, {},
                                   QStringLiteral("%1 bytes, far more than the program stores under this key (at most "
                                                  "%2); set aside unread")
                                       .arg(size)
                                       .arg(largest),
                                   QDateTime::currentDateTime(), true});
          unreadableRows.append(Op{Op::Remove, key, {}, {}, {}});
        }
        if (sizes.lastError().isValid()) return failed(sizes.lastError());
      }
      // The other profiles' libraries are read just after the store opened (see readLater).
      QStringList conditions;
      QStringList binds;
      if (!oversized.isEmpty()) {
        conditions.append(QStringLiteral("key NOT IN (%1)").arg(QStringList(oversized.size(), QStringLiteral("?")).join(u',')));
        binds.append(oversized);
      }
      if (laterKeys) {
        if (const std::optional<QString> active = activeLibraryKey(db)) {
          QSqlQuery keys(db);
          keys.setForwardOnly(true);
          if (!keys.prepare(QStringLiteral("SELECT key FROM preferences WHERE %1").arg(conditions.isEmpty() ? QStringLiteral("1") : conditions.join(QStringLiteral(" AND "))) +
                            QStringLiteral(" AND %1").arg(readLaterCondition())))
            return failed(keys.lastError());
          for (const QString &bind : std::as_const(binds)) keys.addBindValue(bind);
          keys.addBindValue(*active);
          if (!keys.exec()) return failed(keys.lastError());
          while (keys.next()) laterKeys->append(keys.value(0).toString());
          if (keys.lastError().isValid()) return failed(keys.lastError());
          if (!laterKeys->isEmpty()) {
            conditions.append(QStringLiteral("NOT %1").arg(readLaterCondition()));
            binds.append(*active);
          }
        }
      }
      QSqlQuery query(db);
      query.setForwardOnly(true);
      QString select = rowSelect();
      if (!conditions.isEmpty()) select += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
      if (!query.prepare(select)) return failed(query.lastError());
      for (const QString &bind : std::as_const(binds)) query.addBindValue(bind);
      if (!query.exec()) return failed(query.lastError());
      readRows(query, out, unreadableRows);
      if (query.lastError().isValid()) return failed(query.lastError());
    }
    if (readOnly) return Opened::ReadOnly;
    // Readable: from here on the file is ours to change.
    {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next() ||
          query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = query.lastError();
        return isBusy(error) ? Opened::Busy : Opened::ReadOnly;
      }
    }
    QSqlError setup;
    if (!exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &setup) ||
        !exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS preferences (%1)").arg(kPreferencesColumns), &setup) ||
        !exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS set_aside ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, "
                                 "kind TEXT NOT NULL, value, reason TEXT, saved_at TEXT)"),
              &setup)) {
      error = setup;
      return isBusy(setup) ? Opened::Busy : Opened::ReadOnly;
    }
    exec(db, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    return Opened::Ok;
  }

  // Copies a preferences table kept WITHOUT ROWID into one with row ids, in one transaction
  // (a failure leaves the old table, which works as before, only slower), and gives the space
  // of the old one back to the system. Each key, kind and value is copied as stored. Done once
  // the values are read (they are in memory by then): writes meanwhile wait in the queue.
  void moveToRowidTable(QSqlDatabase &db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'preferences'")) ||
        !query.next() || !query.value(0).toString().contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive))
      return;
    query.finish();
    QSqlError failure;
    const bool moved =
        exec(db, QStringLiteral("BEGIN IMMEDIATE"), &failure) &&
        exec(db, QStringLiteral("CREATE TABLE preferences_with_rowid (%1)").arg(kPreferencesColumns), &failure) &&
        exec(db, QStringLiteral("INSERT INTO preferences_with_rowid (key, kind, value) "
                                "SELECT key, kind, value FROM preferences"), &failure) &&
        exec(db, QStringLiteral("DROP TABLE preferences"), &failure) &&
        exec(db, QStringLiteral("ALTER TABLE preferences_with_rowid RENAME TO preferences"), &failure) &&
        exec(db, QStringLiteral("COMMIT"), &failure);
    if (!moved) {
      exec(db, QStringLiteral("ROLLBACK"));
      logOpen(QStringLiteral("Preference store %1 keeps its older table layout (%2); it works as before")
                  .arg(filePath, failure.text()));
      return;
    }
    // The old table's pages are free now; without this the file would stay twice its size.
    exec(db, QStringLiteral("VACUUM"));
  }

  // Moves the file and its WAL companions aside under a dated name. False when it could not.
  bool moveAside(QString &movedTo) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = filePath + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
      target = filePath + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    if (QFileInfo::exists(filePath) && !QFile::rename(filePath, target)) return false;
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
      if (QFileInfo::exists(filePath + suffix)) QFile::rename(filePath + suffix, target + suffix);
    }
    movedTo = target;
    return true;
  }

  void closeConnection(QSqlDatabase &db) {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
  }

  void reopen(QSqlDatabase &db) {
    closeConnection(db);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  }

  static void logOpen(const QString &what) { Log::trouble(lcStore(), what, QStringLiteral("PreferenceStore::open")); }
  static void logWrite(const QString &what) { Log::trouble(lcStore(), what, QStringLiteral("PreferenceStore::write")); }

  // Opens the store. A readable file is never changed before it has been read in full; an
  // unreadable one is moved aside untouched; one that can be read but not written is used
  // read-only for this run.
  LoadResult open(QSqlDatabase &db, QList<Op> &unreadableRows) {
    LoadResult result;
    QSqlError error;
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    const Opened opened = openAndLoad(db, false, result.values, unreadableRows, error, &result.laterKeys);
    if (opened == Opened::Ok) {
      result.persistent = true;
      return result;
    }
    result.laterKeys.clear();  // what follows reads every row it uses at once
    if (opened == Opened::Busy) {
      logOpen(QStringLiteral("Preference store %1 is in use by another process (%2); changes of this run are not saved")
                  .arg(filePath, error.text()));
      result.values.clear();
      unreadableRows.clear();
      return result;
    }
    const bool existed = QFileInfo::exists(filePath);
    if (opened == Opened::Unreadable && existed) {
      // A file that may not be read is left where it is: moving it aside would not make it
      // readable, and the user can give the permission back.
      QFile probe(filePath);
      if (!probe.open(QIODevice::ReadOnly)) {
        const QString reason = probe.errorString();
        logOpen(QStringLiteral("Preference store %1 could not be opened for reading (%2); it was left as it is, and "
                               "changes of this run are not saved")
                    .arg(filePath, reason));
        result.values.clear();
        unreadableRows.clear();
        result.problem = {OpenProblem::Kind::NotReadable, filePath, QString(), reason};
        return result;
      }
    }
    if (opened == Opened::Unreadable && existed) {
      // Perhaps only its folder cannot be written (the WAL index cannot be made there): try
      // reading it without writing anything.
      result.values.clear();
      unreadableRows.clear();
      reopen(db);
      QSqlError readOnlyError;
      if (openAndLoad(db, true, result.values, unreadableRows, readOnlyError) == Opened::ReadOnly) {
        logOpen(QStringLiteral("Preference store %1 can be read but not written (%2); the program uses what it holds, "
                               "but changes of this run will not be kept")
                    .arg(filePath, error.text()));
        unreadableRows.clear();
        return result;
      }
    }
    if (opened == Opened::ReadOnly) {
      logOpen(QStringLiteral("Preference store %1 can be read but not written (%2); the program uses what it holds, "
                             "but changes of this run will not be kept")
                  .arg(filePath, error.text()));
      unreadableRows.clear();
      return result;
    }
    // Unreadable: moved aside untouched, and a new store is made in its place.
    result.values.clear();
    unreadableRows.clear();
    closeConnection(db);
    QString movedTo;
    if (existed && !moveAside(movedTo)) {
      db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
      logOpen(QStringLiteral("Preference store %1 could not be read (%2) nor moved aside; changes of this run are not saved")
                  .arg(filePath, error.text()));
      result.problem = {OpenProblem::Kind::NotReadable, filePath, QString(), error.text()};
      return result;
    }
    if (existed) {
      logOpen(QStringLiteral("Preference store %1 could not be read (%2); it was moved to %3 and the program starts "
                             "with empty preferences")
                  .arg(filePath, error.text(), movedTo));
      result.problem = {OpenProblem::Kind::MovedAside, filePath, movedTo, error.text()};
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    QSqlError second;
    result.persistent = openAndLoad(db, false, result.values, unreadableRows, second) == Opened::Ok;
    if (!result.persistent) {
      logOpen(QStringLiteral("Preference store %1 could not be created (%2); changes of this run are not saved")
                  .arg(filePath, second.text()));
      result.values.clear();
      unreadableRows.clear();
    }
    return result;
  }

  // Reads the rows of `keys` left for after the open, and hands them to the UI thread (which
  // waits for them when it needs one first). A row that cannot be read exactly as stored is
  // kept aside as at open; one the file will not give reads as missing.
  void readLater(QSqlDatabase &db, const QStringList &keys) {
    Later read;
    QList<Op> unreadableRows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool selected = query.prepare(rowSelect() + QStringLiteral(" WHERE key IN (%1)").arg(
                                                          QStringList(keys.size(), QStringLiteral("?")).join(u',')));
    for (const QString &key : keys) query.addBindValue(key);
    if (selected && query.exec()) readRows(query, read.values, unreadableRows);
    if (query.lastError().isValid())
      logOpen(QStringLiteral("Preference store %1: the other profiles' libraries could not be read (%2); they read as "
                             "missing in this run")
                  .arg(filePath, query.lastError().text()));
    query.finish();
    for (const Op &op : std::as_const(unreadableRows)) {
      if (op.type == Op::Remove) read.unreadableKeys.append(op.key);
      if (op.type == Op::SetAside) read.problems.insert(op.key, op.reason);
    }
    if (!unreadableRows.isEmpty()) writeUntilLanded(db, unreadableRows);
    {
      std::lock_guard lock(mutex);
      later = std::move(read);
      laterRead = true;
    }
    laterReady.notify_all();
    QMetaObject::invokeMethod(owner, [owner = owner] { owner->d->takeLater(); }, Qt::QueuedConnection);
  }

  void run(std::promise<LoadResult> loaded) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    QList<Op> unreadableRows;
    LoadResult result = open(db, unreadableRows);
    if (!unreadableRows.isEmpty()) {
      QStringList keys;
      for (const Op &op : std::as_const(unreadableRows))
        if (op.type == Op::SetAside) keys.append(op.key);
      for (const Op &op : std::as_const(unreadableRows)) {
        if (op.type == Op::Remove) result.unreadableKeys.append(op.key);
        if (op.type == Op::SetAside) result.problems.insert(op.key, op.reason);
      }
      logOpen(QStringLiteral("Preference store %1: value(s) that could not be read as stored were kept unchanged in "
                             "its set_aside table: %2")
                  .arg(filePath, keys.join(QStringLiteral(", "))));
      writeUntilLanded(db, unreadableRows);
    }
    const bool persist = result.persistent;
    const QStringList laterKeys = result.laterKeys;
    loaded.set_value(std::move(result));
    if (persist) moveToRowidTable(db);

    // The rows left for later are read once the start is over, or at once when one is wanted.
    bool laterDone = laterKeys.isEmpty();
    const auto laterAt = std::chrono::steady_clock::now() + kReadLaterAfter;
    std::unique_lock lock(mutex);
    for (;;) {
      const auto ready = [&] { return stopping || !queue.empty() || requestPending || (!laterDone && laterWanted); };
      if (laterDone) wake.wait(lock, ready);
      else wake.wait_until(lock, laterAt, ready);
      if (!laterDone && (laterWanted || stopping || std::chrono::steady_clock::now() >= laterAt)) {
        laterDone = true;
        if (stopping && !laterWanted) {  // closed before anything wanted them: nothing to read
          laterRead = true;
          laterReady.notify_all();
          continue;
        }
        lock.unlock();
        readLater(db, laterKeys);
        lock.lock();
        continue;
      }
      if (requestPending) {
        auto job = std::move(request);
        lock.unlock();
        job(db);
        lock.lock();
        requestPending = false;
        progress.notify_all();
        continue;
      }
      if (queue.empty() && stopping) break;
      QList<Op> batch = takeQueue();
      lock.unlock();
      if (persist) writeUntilLanded(db, batch);
      lock.lock();
      completed += quint64(batch.size());
      progress.notify_all();
    }
    lock.unlock();
    closeConnection(db);
  }

  // Everything queued, in call order (the caller holds the lock).
  QList<Op> takeQueue() {
    QList<Op> batch;
    batch.reserve(qsizetype(queue.size()));
    while (!queue.empty()) {
      batch.append(std::move(queue.front()));
      queue.pop_front();
    }
    return batch;
  }

  // Writes the batch, retrying with growing pauses until it lands: a write is never dropped
  // (another program holding the file's lock, a full disk that is cleared). Writes queued
  // meanwhile join the batch, so the file ends up as the in-memory copy. Only when the store
  // is being closed and the file has refused every write for a minute are they given up.
  void writeUntilLanded(QSqlDatabase &db, QList<Op> &batch) {
    using namespace std::chrono;
    QString failure;
    if (writeBatch(db, batch, failure)) return;
    logWrite(QStringLiteral("Preference store %1: a write failed (%2); it is tried again until it lands")
                 .arg(filePath, failure));
    milliseconds pause(50);
    std::optional<steady_clock::time_point> closingSince;
    for (int attempt = 2;; ++attempt) {
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, milliseconds(2000));
      {
        std::lock_guard lock(mutex);
        batch.append(takeQueue());
        if (stopping && !closingSince) closingSince = steady_clock::now();
      }
      if (writeBatch(db, batch, failure)) {
        logWrite(QStringLiteral("Preference store %1: the write landed at attempt %2").arg(filePath).arg(attempt));
        return;
      }
      if (closingSince && steady_clock::now() - *closingSince > minutes(1)) {
        logWrite(QStringLiteral("Preference store %1: %2 write(s) could not be saved before closing (%3)")
                     .arg(filePath)
                     .arg(batch.size())
                     .arg(failure));
        return;
      }
    }
  }

  // Writes one batch as one transaction; false (and why) when it did not land. Of several
  // writes to one key only the last is written: the file then holds the state after the
  // batch's last call, as it would after writing them one by one.
  bool writeBatch(QSqlDatabase &db, const QList<Op> &batch, QString &failure) {
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < batch.size(); ++i)
      if (batch[i].type != Op::SetAside) last.insert(batch[i].key, i);
    if (!db.transaction()) {
      failure = db.lastError().text();
      return false;
    }
    QSqlQuery set(db), remove(db), aside(db), asideRow(db);
    set.prepare(QStringLiteral("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES (?, ?, ?)"));
    remove.prepare(QStringLiteral("DELETE FROM preferences WHERE key = ?"));
    aside.prepare(QStringLiteral("INSERT INTO set_aside (key, kind, value, reason, saved_at) "
                                 "VALUES (?, ?, ?, ?, ?)"));
    asideRow.prepare(QStringLiteral("INSERT INTO set_aside (key, kind, value, reason, saved_at) "
                                    "SELECT key, kind, value, ?, ? FROM preferences WHERE key = ?"));
    bool ok = true;
    QSqlError error;
    for (qsizetype i = 0; ok && i < batch.size(); ++i) {
      const Op &op = batch[i];
      if (op.type == Op::SetAside && op.fromRow) {
        asideRow.addBindValue(op.reason);
        asideRow.addBindValue(op.at.toString(Qt::ISODateWithMs));
        asideRow.addBindValue(op.key);
        ok = asideRow.exec();
        if (!ok) error = asideRow.lastError();
        continue;
      }
      if (op.type == Op::SetAside) {
        aside.addBindValue(op.key);
        aside.addBindValue(kindName(op.value));
        aside.addBindValue(columnValue(op.value));
        aside.addBindValue(op.reason);
        aside.addBindValue(op.at.toString(Qt::ISODateWithMs));
        ok = aside.exec();
        if (!ok) error = aside.lastError();
        continue;
      }
      if (last.value(op.key) != i) continue;
      if (op.type == Op::Set) {
        set.addBindValue(op.key);
        set.addBindValue(kindName(op.value));
        set.addBindValue(columnValue(op.value));
        ok = set.exec();
        if (!ok) error = set.lastError();
      } else {
        remove.addBindValue(op.key);
        ok = remove.exec();
        if (!ok) error = remove.lastError();
      }
    }
    if (ok && db.commit()) return true;
    if (ok) error = db.lastError();
    failure = error.text();
    db.rollback();
    return false;
  }

  // --- UI thread side ----------------------------------------------------------------

  // Keeps the current value of `key` in the set_aside table: a value still as read at open is
  // copied from the file's own row, so its bytes and storage class stay exactly as stored.
  Op setAsideOp(const QString &key, const Held &value, const QString &reason) const {
    Op op{Op::SetAside, key, value, reason, QDateTime::currentDateTime()};
    op.fromRow = asLoaded.contains(key);
    return op;
  }

  void enqueue(Op op) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(op));
      ++enqueued;
    }
    wake.notify_one();
  }

  void waitForWrites() {
    std::unique_lock lock(mutex);
    const quint64 target = enqueued;
    progress.wait(lock, [&] { return completed >= target; });
  }

  void runOnWorker(std::function<void(QSqlDatabase &)> job) {
    std::unique_lock lock(mutex);
    progress.wait(lock, [&] { return !requestPending; });
    request = std::move(job);
    requestPending = true;
    wake.notify_one();
    progress.wait(lock, [&] { return !requestPending; });
  }

  void stop() {
    if (!worker.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    worker.join();
  }
};

PreferenceStore::PreferenceStore(const QString &filePath, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
  d->filePath = filePath;
  d->owner = this;
  d->connectionName = QStringLiteral("virel-preferences-%1").arg(connectionCounter.fetch_add(1));
  QElapsedTimer opening;
  opening.start();
  std::promise<Impl::LoadResult> loaded;
  auto future = loaded.get_future();
  d->worker = std::thread([impl = d.get(), p = std::move(loaded)]() mutable { impl->run(std::move(p)); });
  Impl::LoadResult result = future.get();
  d->values = std::move(result.values);
  d->pending = QSet<QString>(result.laterKeys.cbegin(), result.laterKeys.cend());
  d->persistent = result.persistent;
  d->unreadableKeys = std::move(result.unreadableKeys);
  d->problemsAtOpen = std::move(result.problems);
  d->asLoaded.reserve(d->values.size());
  for (auto it = d->values.cbegin(); it != d->values.cend(); ++it) d->asLoaded.insert(it.key());
  // A row already kept at open is not kept a second time before it is written.
  for (auto it = d->problemsAtOpen.cbegin(); it != d->problemsAtOpen.cend(); ++it) d->keptSinceWrite.insert(it.key());
  d->openProblem = std::move(result.problem);
  qCDebug(lcStore, "opened %s in %lld ms: %lld keys%s", qUtf8Printable(filePath), opening.elapsed(),
          qlonglong(d->values.size()), d->persistent ? "" : ", changes of this run are not saved");
  d->packTimer = new QTimer(this);
  d->packTimer->setSingleShot(true);
  d->packTimer->setInterval(kPackAfterMs);
  connect(d->packTimer, &QTimer::timeout, this, &PreferenceStore::packLargeTexts);
  d->packTimer->start();
}

void PreferenceStore::packLargeTexts() {
  if (d->packing) {  // one packing at a time; what it misses waits for the next
    d->packTimer->start();
    return;
  }
  QList<std::pair<QString, StoredText>> plain;
  for (auto it = d->values.cbegin(); it != d->values.cend(); ++it)
    if (const StoredText *text = std::get_if<StoredText>(&*it); text && !text->isPacked() && text->byteSize() >= kPackedFrom)
      plain.append({it.key(), *text});
  if (plain.isEmpty()) return;
  d->packing = true;
  // Packing several megabytes takes a while: on a worker. A text written meanwhile stays as it
  // was written (and is packed the next time).
  Workers::run([plain] {
    QList<std::pair<StoredText, StoredText>> packed;
    packed.reserve(plain.size());
    for (const auto &[key, text] : plain) packed.append({text, text.packed()});
    return packed;
  }).then(this, [this, keys = plain](const QList<std::pair<StoredText, StoredText>> &packed) {
    d->packing = false;
    for (qsizetype i = 0; i < packed.size() && i < keys.size(); ++i) {
      auto it = d->values.find(keys[i].first);
      if (it == d->values.end()) continue;
      if (const StoredText *now = std::get_if<StoredText>(&*it); now && now->isSharedWith(packed[i].first))
        *it = packed[i].second;
    }
  });
}

PreferenceStore::~PreferenceStore() {
  d->stop();
}

namespace {
PreferenceStore *g_current = nullptr;   // the process-wide store in use
PreferenceStore *g_owned = nullptr;     // the one instance() opened itself
bool g_exitHookInstalled = false;

void destroyOwned() {
  PreferenceStore *owned = g_owned;
  g_owned = nullptr;
  if (g_current == owned) g_current = nullptr;
  delete owned;  // flushes everything pending
}
}  // namespace

PreferenceStore *PreferenceStore::instance() {
  if (g_current) return g_current;
  g_owned = new PreferenceStore(Paths::preferenceStoreFile());
  g_current = g_owned;
  // Flush and close at exit: with the application object when there is one, else at the
  // end of the process (registered after the SQL driver's own globals, so it runs first).
  if (QCoreApplication::instance()) qAddPostRoutine(destroyOwned);
  if (!g_exitHookInstalled) {
    g_exitHookInstalled = true;
    std::atexit(destroyOwned);
  }
  return g_current;
}

void PreferenceStore::setInstance(PreferenceStore *store) {
  g_current = store;
}

QString PreferenceStore::filePath() const { return d->filePath; }

bool PreferenceStore::isPersistent() const { return d->persistent; }

QStringList PreferenceStore::unreadableAtOpen() const {
  d->takeLater();
  return d->unreadableKeys;
}

QString PreferenceStore::problemAtOpen(const QString &key) const {
  d->settle(key);
  return d->problemsAtOpen.value(key);
}

PreferenceStore::OpenProblem PreferenceStore::openProblem() const { return d->openProblem; }

bool PreferenceStore::contains(const QString &key) const {
  d->settle(key);
  return d->values.contains(key);
}

QStringList PreferenceStore::keys() const {
  d->takeLater();
  return d->values.keys();
}

std::optional<PreferenceStore::Value> PreferenceStore::value(const QString &key) const {
  d->settle(key);
  auto it = d->values.constFind(key);
  if (it == d->values.constEnd()) return std::nullopt;
  return given(*it);
}

std::optional<StoredText> PreferenceStore::text(const QString &key) const {
  d->settle(key);
  auto it = d->values.constFind(key);
  if (it == d->values.constEnd()) return std::nullopt;
  if (const StoredText *text = std::get_if<StoredText>(&*it)) return *text;
  if (const QString *text = std::get_if<QString>(&*it)) return StoredText::fromString(*text);
  return std::nullopt;
}

namespace {
template <typename T>
std::optional<T> typed(const QHash<QString, Held> &values, const QString &key) {
  auto it = values.constFind(key);
  if (it == values.constEnd()) return std::nullopt;
  if (const T *v = std::get_if<T>(&*it)) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<QString> PreferenceStore::getString(const QString &key) const {
  d->settle(key);
  auto it = d->values.constFind(key);
  if (it != d->values.constEnd())
    if (const StoredText *text = std::get_if<StoredText>(&*it)) return text->toString();
  return typed<QString>(d->values, key);
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const {
  d->settle(key);
  return typed<QStringList>(d->values, key);
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const {
  d->settle(key);
  return typed<qint64>(d->values, key);
}
std::optional<double> PreferenceStore::getDouble(const QString &key) const {
  d->settle(key);
  return typed<double>(d->values, key);
}
std::optional<bool> PreferenceStore::getBool(const QString &key) const {
  d->settle(key);
  return typed<bool>(d->values, key);
}

void PreferenceStore::setValue(const QString &key, const Value &value) {
  const QString problem = textProblem(key).isEmpty() ? valueProblem(value) : textProblem(key);
  if (!problem.isEmpty())
    throw InvalidValueError(QStringLiteral("preference \"%1\" cannot be stored as given: %2").arg(key, problem));
  store(key, held(value));
}

void PreferenceStore::setText(const QString &key, const StoredText &text) {
  if (const QString problem = textProblem(key); !problem.isEmpty())
    throw InvalidValueError(QStringLiteral("preference \"%1\" cannot be stored as given: %2").arg(key, problem));
  store(key, text);
}

void PreferenceStore::store(const QString &key, const PreferenceStoreHeld::Held &value) {
  d->settle(key);
  // A value of another kind (written by other means, or damaged) is kept before it is replaced.
  const bool keptAlready = d->keptSinceWrite.remove(key);
  if (auto it = d->values.constFind(key); it != d->values.constEnd() && kindName(*it) != kindName(value) && !keptAlready) {
    const QString reason = QStringLiteral("a %1 replaced by a %2").arg(kindName(*it), kindName(value));
    d->enqueue(d->setAsideOp(key, *it, reason));
    if (d->persistent)
      Log::trouble(lcStore(),
                   QStringLiteral("Preference \"%1\": %2; the old value was kept in the set_aside table of %3")
                       .arg(key, reason, d->filePath),
                   QStringLiteral("PreferenceStore::setValue"));
  }
  d->asLoaded.remove(key);
  d->problemsAtOpen.remove(key);
  d->values.insert(key, value);
  d->enqueue(Op{Op::Set, key, value, {}, {}});
  if (const StoredText *text = std::get_if<StoredText>(&value); text && text->byteSize() >= kPackedFrom)
    d->packTimer->start();
  emit changed(key);
}

void PreferenceStore::remove(const QString &key) {
  d->settle(key);
  d->keptSinceWrite.remove(key);
  d->asLoaded.remove(key);
  d->problemsAtOpen.remove(key);
  if (!d->values.remove(key)) return;
  d->enqueue(Op{Op::Remove, key, {}, {}, {}});
  emit changed(key);
}

void PreferenceStore::flush() { d->waitForWrites(); }

bool PreferenceStore::setAside(const QString &key, const QString &reason) {
  d->settle(key);
  auto it = d->values.constFind(key);
  if (it == d->values.constEnd()) return false;
  if (d->keptSinceWrite.contains(key)) return true;  // kept already, and not written since
  d->enqueue(d->setAsideOp(key, *it, reason));
  d->keptSinceWrite.insert(key);
  return true;
}

QList<PreferenceStore::SetAsideEntry> PreferenceStore::setAsideEntries() {
  flush();
  QList<SetAsideEntry> entries;
  if (!d->persistent) return entries;
  d->runOnWorker([&entries](QSqlDatabase &db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT key, kind, value, reason, saved_at FROM set_aside ORDER BY id")))
      return;
    while (query.next()) {
      const QString kind = query.value(1).toString();
      auto value = fromColumns(kind, query.value(2));
      entries.append(SetAsideEntry{query.value(0).toString(),
                                   value.value_or(Value(query.value(2).toString())),
                                   query.value(3).toString(),
                                   QDateTime::fromString(query.value(4).toString(), Qt::ISODateWithMs)});
    }
  });
  return entries;
}
