/*
 * Reads and writes a preference store's SQLite file directly, past the store, so that a test can
 * plant rows and check what the file holds. Every call goes through withConnection, which opens a
 * connection, runs the given work and drops the connection before returning. Nothing is kept
 * between calls, and results leave the work through variables captured by reference.
 */
#include "support/store_file.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>

namespace TestSupport {

namespace {

// Runs `work` on a connection of its own to `file`; false when it cannot be opened.
bool withConnection(const QString &file, const std::function<void(QSqlDatabase &)> &work) {
  // A connection name is process-wide, and adding one under a name in use replaces it; the random
  // number keeps this one apart from others.
  const QString name = QStringLiteral("external-%1").arg(QRandomGenerator::global()->generate());
  bool opened = false;
  {
    // The inner scope ends the handle's life first: removeDatabase() needs every QSqlDatabase and
    // query of the connection gone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    opened = db.open();
    if (opened) work(db);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return opened;
}

}  // namespace

bool writeRawRows(const QString &file, const QList<RawRow> &rows) {
  bool ok = true;
  const bool opened = withConnection(file, [&](QSqlDatabase &db) {
    QSqlQuery query(db);
    ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, "
                                   "kind TEXT NOT NULL, value)"));
    for (const RawRow &row : rows) {
      // The first failure ends the loop; rows already written stay, as no transaction surrounds
      // them.
      if (!ok) break;
      // Bytes go in as a text value whose bytes are exactly these.
      query.prepare(row.value.typeId() == QMetaType::QByteArray && !row.asBlob
                        ? QStringLiteral("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES (?, ?, CAST(? AS TEXT))")
                        : QStringLiteral("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES (?, ?, ?)"));
      query.addBindValue(row.key);
      query.addBindValue(row.kind);
      query.addBindValue(row.value);
      ok = query.exec();
    }
  });
  return opened && ok;
}

QVariant sqlScalar(const QString &file, const QString &statement) {
  QVariant result;
  withConnection(file, [&](QSqlDatabase &db) {
    QSqlQuery query(db);
    if (query.exec(statement) && query.next()) result = query.value(0);
  });
  return result;
}

QList<RawSetAside> rawSetAside(const QString &file) {
  QList<RawSetAside> rows;
  withConnection(file, [&](QSqlDatabase &db) {
    QSqlQuery query(db);
    // The bytes alone cannot tell NULL from an empty value, so `value IS NULL` and `typeof` are
    // asked of the column before the cast.
    if (!query.exec(QStringLiteral("SELECT key, kind, CAST(value AS BLOB), value IS NULL, typeof(value) FROM set_aside ORDER BY id")))
      return;
    while (query.next())
      rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toByteArray(), query.value(3).toBool(),
                      query.value(4).toString()});
  });
  return rows;
}

}  // namespace TestSupport
