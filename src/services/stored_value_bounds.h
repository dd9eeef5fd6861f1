#pragma once

#include <QString>

// The largest stored value, in bytes, that can be a value the program wrote under a key: far
// above the largest form it writes there. A stored value beyond that is damage (a disk error,
// another program's write) and is set aside unread instead of being parsed.
namespace StoredValueBounds {

// The bound for `key`, or -1 when the key has none (the library and the collections grow with
// the songs; a value that is not parsed costs nothing beyond its size).
qint64 largestBytes(const QString &key);

// An SQL condition on the column `key` that holds for every key with a bound (largestBytes of
// any other key is -1): only those rows' sizes are looked at, so the library and the
// collections are not read an extra time at open.
QString boundedKeysCondition();

}  // namespace StoredValueBounds
