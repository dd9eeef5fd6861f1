#pragma once

// Direct access to a preference store file, as a user with sqlite3 (or a damaged disk) would
// have it: rows written past the store, and what the file holds afterwards.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace TestSupport {

struct RawRow {
  QString key;
  QString kind;
  QVariant value;  // a QByteArray is written as the bytes of a text value (they need not be UTF-8)
  bool asBlob = false;  // ... or, with this, as a BLOB holding those bytes
};

// Creates the file with the store's table when needed and writes the rows, replacing rows of
// the same keys. False when the file cannot be written.
bool writeRawRows(const QString &file, const QList<RawRow> &rows);

// The first column of the first row `statement` answers, through a separate connection.
QVariant sqlScalar(const QString &file, const QString &statement);

// A set-aside row as the file holds it: kind, and the value's bytes as stored.
struct RawSetAside {
  QString key;
  QString kind;
  QByteArray bytes;
  bool isNull = false;
  QString storage;  // SQLite's storage class of the value: "text", "blob", "integer", ...
};
QList<RawSetAside> rawSetAside(const QString &file);

}  // namespace TestSupport
