#pragma once

// Shared by the fuzz targets: inputs cut into parts, and a check that stops the run.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace Fuzz {

// A broken promise of the code under test: said on stderr, then the run stops (libFuzzer keeps
// the input as a crash).
[[noreturn]] inline void fail(const char *what, const QString &detail = QString()) {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.toUtf8().constData());
  std::abort();
}

inline void check(bool ok, const char *what, const QString &detail = QString()) {
  if (!ok) fail(what, detail);
}

// The input's bytes after the first `skip`.
inline QByteArray rest(const uint8_t *data, size_t size, size_t skip) {
  return size > skip ? QByteArray(reinterpret_cast<const char *>(data) + skip, qsizetype(size - skip)) : QByteArray();
}

// The input's byte at `i`, 0 past its end.
inline uint8_t byteAt(const uint8_t *data, size_t size, size_t i) { return i < size ? data[i] : 0; }

// What a call ended in: "ok", or the exception's type and message (to compare two calls).
inline QString outcomeOf(const std::exception &error) {
  return QString::fromLatin1(typeid(error).name()) + u':' + QString::fromUtf8(error.what());
}

}  // namespace Fuzz
