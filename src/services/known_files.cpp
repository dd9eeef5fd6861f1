/*
 * Tells whether a file is already known by three tests of rising cost: the exact path, its
 * comparison form, then its real location, which needs the disk. The sets behind the last two are
 * built once, on first need, so setStored has to come before the first lookup that gets past the
 * exact paths.
 */
#include "services/known_files.h"

#include "models/song_paths.h"

#include <QFileInfo>

#include <algorithm>

QString RealLocations::of(const QString &path) {
  qsizetype cut = path.lastIndexOf(u'/');
#if defined(Q_OS_WIN)
  cut = std::max(cut, path.lastIndexOf(u'\\'));
#endif
  // No separator, or only a leading one as in "/a.mp3" (cut is 0), leaves no folder name to
  // resolve.
  if (cut <= 0) return SongPaths::comparisonForm(path);
  const QString folder = path.left(cut);
  auto it = m_folders.constFind(folder);
  if (it == m_folders.cend()) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    // A folder that cannot be resolved is cached as itself, so the failure is not retried either.
    it = m_folders.insert(folder, real.isEmpty() ? folder : real);
  }
  // The tail keeps its separator: with "/links" resolving to "/music", "/links/a.mp3" becomes
  // "/music/a.mp3". A file that is itself a link is not followed.
  return SongPaths::comparisonForm(*it + path.mid(cut));
}

QString RealLocations::ofFolder(const QString &folder) {
  const QString real = QFileInfo(folder).canonicalFilePath();
  return real.isEmpty() ? QString() : SongPaths::comparisonForm(real);
}

void KnownFiles::setStored(QStringList storedPaths, qsizetype expected) {
  m_stored = std::move(storedPaths);
  m_expected = std::max(expected, m_stored.size());
  m_paths.reserve(m_expected);
  for (const QString &path : std::as_const(m_stored)) m_paths.insert(path);
}

QSet<QString> &KnownFiles::forms() {
  if (!m_forms) {
    m_forms.emplace();
    m_forms->reserve(m_expected);
    for (const QString &known : std::as_const(m_paths)) m_forms->insert(SongPaths::comparisonForm(known));
  }
  return *m_forms;
}

QSet<QString> &KnownFiles::realLocations() {
  if (!m_real) {
    m_real.emplace();
    m_real->reserve(m_stored.size());
    for (const QString &stored : std::as_const(m_stored)) m_real->insert(m_locations.of(stored));
  }
  return *m_real;
}

bool KnownFiles::contains(const QString &path) {
  return m_paths.contains(path) || forms().contains(SongPaths::comparisonForm(path)) ||
         realLocations().contains(m_locations.of(path));
}

bool KnownFiles::add(const QString &path) {
  if (m_paths.contains(path)) return false;
  QString form = SongPaths::comparisonForm(path);
  if (forms().contains(form)) return false;
  QString real = m_locations.of(path);
  if (realLocations().contains(real)) return false;
  // Both optionals are filled here, because the checks above went through forms() and
  // realLocations().
  m_real->insert(std::move(real));
  m_forms->insert(std::move(form));
  m_paths.insert(path);
  return true;
}

void KnownFiles::insert(const QString &path) {
  if (m_real) m_real->insert(m_locations.of(path));
  // A set not built yet needs nothing: forms() will take this path from m_paths.
  if (m_forms) m_forms->insert(SongPaths::comparisonForm(path));
  m_paths.insert(path);
}

void KnownFiles::remove(const QString &path) {
  if (m_real) m_real->remove(m_locations.of(path));
  if (m_forms) m_forms->remove(SongPaths::comparisonForm(path));
  m_paths.remove(path);
}
