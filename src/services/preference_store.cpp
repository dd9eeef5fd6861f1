#include "services/preference_store.h"

#include "foundation/crash_log.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <boost/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// File layout (documented in README.md):
//   preferences(key TEXT PRIMARY KEY, kind TEXT, value)  WITHOUT ROWID
//     kind "text"    value TEXT
//     kind "list"    value TEXT holding a JSON array of strings
//     kind "integer" value INTEGER
//     kind "double"  value REAL
//     kind "boolean" value INTEGER 0 or 1
//   set_aside(id INTEGER PRIMARY KEY, key TEXT, kind TEXT, value, reason TEXT, saved_at TEXT)
// The file runs in WAL mode; every batch of writes is one transaction, so a killed process
// leaves each key at its old or its new value.

namespace {

namespace json = boost::json;

constexpr int kSchemaVersion = 1;

QString kindName(const PreferenceStore::Value &value) {
  switch (value.index()) {
    case 0: return QStringLiteral("text");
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
QVariant columnValue(const PreferenceStore::Value &value) {
  switch (value.index()) {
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
  PreferenceStore::Value value;
  QString reason;
  QDateTime at;
};

std::atomic<int> connectionCounter{0};

bool isBusy(const QSqlError &error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6");
}

}  // namespace

struct PreferenceStore::Impl {
  QString filePath;
  QHash<QString, Value> values;  // the in-memory copy; UI thread only
  bool persistent = false;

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
    QHash<QString, Value> values;
    bool persistent = false;
  };

  // --- worker thread ---------------------------------------------------------------

  static bool exec(QSqlDatabase &db, const QString &sql, QSqlError *error = nullptr) {
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    if (error) *error = query.lastError();
    return false;
  }

  // Opens the file and reads every row. Answers false (and the error) when the file cannot
  // be used as a store.
  bool openAndLoad(QSqlDatabase &db, QHash<QString, Value> &out, QList<Op> &unreadableRows,
                   QSqlError &error) {
    db.setDatabaseName(filePath);
    if (!db.open()) {
      error = db.lastError();
      return false;
    }
    if (!exec(db, QStringLiteral("PRAGMA busy_timeout=5000"), &error)) return false;
    {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        error = query.lastError();
        return false;
      }
    }
    if (!exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &error)) return false;
    {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        error = query.lastError();
        return false;
      }
      if (query.value(0).toString() != QLatin1String("ok")) {
        error = QSqlError(QStringLiteral("integrity check failed"), query.value(0).toString(),
                          QSqlError::StatementError, QStringLiteral("11"));
        return false;
      }
    }
    if (!exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS preferences ("
                                 "key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) "
                                 "WITHOUT ROWID"), &error))
      return false;
    if (!exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS set_aside ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, "
                                 "kind TEXT NOT NULL, value, reason TEXT, saved_at TEXT)"),
              &error))
      return false;
    exec(db, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT key, kind, value FROM preferences"))) {
      error = query.lastError();
      return false;
    }
    while (query.next()) {
      const QString key = query.value(0).toString();
      const QString kind = query.value(1).toString();
      const QVariant column = query.value(2);
      if (auto value = fromColumns(kind, column)) {
        out.insert(key, std::move(*value));
      } else {
        // Moved to the file's set_aside table; the key reads as missing.
        unreadableRows.append(Op{Op::SetAside, key, Value(column.toString()),
                                 QStringLiteral("unreadable row of kind \"%1\"").arg(kind),
                                 QDateTime::currentDateTime()});
        unreadableRows.append(Op{Op::Remove, key, {}, {}, {}});
      }
    }
    if (query.lastError().isValid()) {
      error = query.lastError();
      return false;
    }
    return true;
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

  void run(std::promise<LoadResult> loaded) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    LoadResult result;
    QList<Op> unreadableRows;
    QSqlError error;
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (openAndLoad(db, result.values, unreadableRows, error)) {
      result.persistent = true;
    } else if (isBusy(error)) {
      CrashLog::logCrash(QStringLiteral("Preference store %1 is in use by another process (%2); "
                                        "changes of this run are not saved")
                             .arg(filePath, error.text()),
                         QStringLiteral("PreferenceStore::open"));
      result.values.clear();
    } else {
      closeConnection(db);
      QString movedTo;
      const bool existed = QFileInfo::exists(filePath);
      if (!existed || moveAside(movedTo)) {
        if (existed)
          CrashLog::logCrash(QStringLiteral("Preference store %1 could not be read (%2); it was moved "
                                            "to %3 and the program starts with empty preferences")
                                 .arg(filePath, error.text(), movedTo),
                             QStringLiteral("PreferenceStore::open"));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        result.values.clear();
        unreadableRows.clear();
        QSqlError second;
        result.persistent = openAndLoad(db, result.values, unreadableRows, second);
        if (!result.persistent)
          CrashLog::logCrash(QStringLiteral("Preference store %1 could not be created (%2); "
                                            "changes of this run are not saved")
                                 .arg(filePath, second.text()),
                             QStringLiteral("PreferenceStore::open"));
      } else {
        CrashLog::logCrash(QStringLiteral("Preference store %1 could not be read (%2) nor moved "
                                          "aside; changes of this run are not saved")
                               .arg(filePath, error.text()),
                           QStringLiteral("PreferenceStore::open"));
      }
      result.values.clear();
      if (!result.persistent) unreadableRows.clear();
    }
    if (!unreadableRows.isEmpty()) {
      CrashLog::logCrash(QStringLiteral("Preference store %1: %2 unreadable value(s) were kept in "
                                        "its set_aside table")
                             .arg(filePath)
                             .arg(unreadableRows.size() / 2),
                         QStringLiteral("PreferenceStore::open"));
      writeBatch(db, unreadableRows);
    }
    const bool persist = result.persistent;
    loaded.set_value(std::move(result));

    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty() || requestPending; });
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
      QList<Op> batch;
      batch.reserve(qsizetype(queue.size()));
      while (!queue.empty()) {
        batch.append(std::move(queue.front()));
        queue.pop_front();
      }
      lock.unlock();
      if (persist) writeBatch(db, batch);
      lock.lock();
      completed += quint64(batch.size());
      progress.notify_all();
    }
    lock.unlock();
    closeConnection(db);
  }

  // Writes one batch as one transaction. Of several writes to one key only the last is
  // written: the file then holds the state after the batch's last call, as it would after
  // writing them one by one.
  void writeBatch(QSqlDatabase &db, const QList<Op> &batch) {
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < batch.size(); ++i)
      if (batch[i].type != Op::SetAside) last.insert(batch[i].key, i);
    if (!db.transaction()) {
      logWriteFailure(db.lastError());
      return;
    }
    QSqlQuery set(db), remove(db), aside(db);
    set.prepare(QStringLiteral("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES (?, ?, ?)"));
    remove.prepare(QStringLiteral("DELETE FROM preferences WHERE key = ?"));
    aside.prepare(QStringLiteral("INSERT INTO set_aside (key, kind, value, reason, saved_at) "
                                 "VALUES (?, ?, ?, ?, ?)"));
    bool ok = true;
    for (qsizetype i = 0; ok && i < batch.size(); ++i) {
      const Op &op = batch[i];
      if (op.type == Op::SetAside) {
        aside.addBindValue(op.key);
        aside.addBindValue(kindName(op.value));
        aside.addBindValue(columnValue(op.value));
        aside.addBindValue(op.reason);
        aside.addBindValue(op.at.toString(Qt::ISODateWithMs));
        ok = aside.exec();
        if (!ok) logWriteFailure(aside.lastError());
        continue;
      }
      if (last.value(op.key) != i) continue;
      if (op.type == Op::Set) {
        set.addBindValue(op.key);
        set.addBindValue(kindName(op.value));
        set.addBindValue(columnValue(op.value));
        ok = set.exec();
        if (!ok) logWriteFailure(set.lastError());
      } else {
        remove.addBindValue(op.key);
        ok = remove.exec();
        if (!ok) logWriteFailure(remove.lastError());
      }
    }
    if (!ok) {
      db.rollback();
      return;
    }
    if (!db.commit()) {
      logWriteFailure(db.lastError());
      db.rollback();
    }
  }

  void logWriteFailure(const QSqlError &error) {
    CrashLog::logCrash(QStringLiteral("Preference store %1: a write failed: %2").arg(filePath, error.text()),
                       QStringLiteral("PreferenceStore::write"));
  }

  // --- UI thread side ----------------------------------------------------------------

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
  d->connectionName = QStringLiteral("virel-preferences-%1").arg(connectionCounter.fetch_add(1));
  std::promise<Impl::LoadResult> loaded;
  auto future = loaded.get_future();
  d->worker = std::thread([impl = d.get(), p = std::move(loaded)]() mutable { impl->run(std::move(p)); });
  Impl::LoadResult result = future.get();
  d->values = std::move(result.values);
  d->persistent = result.persistent;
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

bool PreferenceStore::contains(const QString &key) const { return d->values.contains(key); }

QStringList PreferenceStore::keys() const { return d->values.keys(); }

std::optional<PreferenceStore::Value> PreferenceStore::value(const QString &key) const {
  auto it = d->values.constFind(key);
  if (it == d->values.constEnd()) return std::nullopt;
  return *it;
}

namespace {
template <typename T>
std::optional<T> typed(const QHash<QString, PreferenceStore::Value> &values, const QString &key) {
  auto it = values.constFind(key);
  if (it == values.constEnd()) return std::nullopt;
  if (const T *v = std::get_if<T>(&*it)) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<QString> PreferenceStore::getString(const QString &key) const { return typed<QString>(d->values, key); }
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const {
  return typed<QStringList>(d->values, key);
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const { return typed<qint64>(d->values, key); }
std::optional<double> PreferenceStore::getDouble(const QString &key) const { return typed<double>(d->values, key); }
std::optional<bool> PreferenceStore::getBool(const QString &key) const { return typed<bool>(d->values, key); }

void PreferenceStore::setValue(const QString &key, const Value &value) {
  d->values.insert(key, value);
  d->enqueue(Op{Op::Set, key, value, {}, {}});
}

void PreferenceStore::remove(const QString &key) {
  if (!d->values.remove(key)) return;
  d->enqueue(Op{Op::Remove, key, {}, {}, {}});
}

void PreferenceStore::flush() { d->waitForWrites(); }

bool PreferenceStore::setAside(const QString &key, const QString &reason) {
  auto it = d->values.constFind(key);
  if (it == d->values.constEnd()) return false;
  d->enqueue(Op{Op::SetAside, key, *it, reason, QDateTime::currentDateTime()});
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
