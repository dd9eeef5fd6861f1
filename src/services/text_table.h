#pragma once

#include <QHash>
#include <QString>

#include <span>

// The program's built-in text table: every text the user reads, by key, in English and
// Turkish. Both languages hold the same keys; texts may carry `{name}` placeholders, and a
// key's two texts carry the same placeholders.
namespace TextTable {

struct Entry {
  const char *key;
  const char *english;  // UTF-8
  const char *turkish;  // UTF-8
};

// Every entry, in the table's order.
std::span<const Entry> entries();

// The server address the program uses when none is configured; two texts quote it.
QString defaultServerAddress();

// Key -> text maps, built once on first use.
const QHash<QString, QString> &english();
const QHash<QString, QString> &turkish();

}  // namespace TextTable
