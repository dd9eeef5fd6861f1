#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The real location of a path (its folder with every link resolved), in comparison form; the
// path itself in comparison form where its folder cannot be resolved. Each folder is resolved
// once. Touches the disk: worker threads only.
class RealLocations {
 public:
  QString of(const QString &path);
  // The real location of a folder, in comparison form; empty when it cannot be resolved.
  static QString ofFolder(const QString &folder);

 private:
  QHash<QString, QString> m_folders;
};

// The files a folder sync knows: the stored paths as they are, then, built on the first file not
// known by its exact path, their comparison forms, and, built on the first file not known by its
// form either, the real locations of the stored paths, so that a file reached through a link (a
// songs folder that is a link to the folder the songs were stored from, or the other way round)
// is one file, not two. A walk lists a known file as it was stored, so a sync that meets nothing
// new makes no comparison form at all. One job at a time uses it (worker threads).
class KnownFiles {
 public:
  // `expected`: about how many paths will be held (a hint that spares rehashing).
  void setStored(QStringList storedPaths, qsizetype expected);

  // Whether the file at `path` is known.
  bool contains(const QString &path);
  // Makes the file known when it is not yet; whether it was not known.
  bool add(const QString &path);
  void insert(const QString &path);
  void remove(const QString &path);

 private:
  // Built when first needed.
  QSet<QString> &forms();
  QSet<QString> &realLocations();

  QStringList m_stored;
  QSet<QString> m_paths;  // stored and inserted, exactly as given
  qsizetype m_expected = 0;
  std::optional<QSet<QString>> m_forms;  // the comparison forms of m_paths
  std::optional<QSet<QString>> m_real;
  RealLocations m_locations;
};
