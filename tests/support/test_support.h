#pragma once

#include <QByteArray>
#include <QString>

// Small helpers shared by the tests.
namespace TestSupport {

// Writes `bytes` to `path`, creating parent folders. Fails the test on error (QVERIFY-style: returns false).
bool writeFile(const QString &path, const QByteArray &bytes = {});

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// The crash log's size now, and what was appended to it since it had `size` bytes.
qint64 crashLogSize();
QByteArray crashLogSince(qint64 size);

}  // namespace TestSupport
