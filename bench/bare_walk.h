#pragma once

// The floor of the folder-sync benchmarks: one recursive listing of a tree that produces every
// regular file's path, as the sync's own walk does, and nothing else.

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <filesystem>

// Seconds one listing of `root` takes; the number of files found in *files when given.
inline double bareWalkSeconds(const QString &root, qsizetype *files = nullptr) {
  namespace fs = std::filesystem;
  QElapsedTimer timer;
  timer.start();
  QStringList paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(QFile::encodeName(root).toStdString(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::regular)
      paths.append(QFile::decodeName(QByteArray::fromStdString(it->path().native())));
  }
  if (files) *files = paths.size();
  return timer.nsecsElapsed() / 1e9;
}

// The best of five listings.
inline double bestBareWalkSeconds(const QString &root) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) best = std::min(best, bareWalkSeconds(root));
  return best;
}
