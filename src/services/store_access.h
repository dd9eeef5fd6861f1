#pragma once

#include <array>

#include <QString>
#include <QStringList>

#include "models/stored_text.h"

#include <qcoro/qcorotask.h>

class PreferenceStore;

// What the library records, the collections and the plain preferences share in reading and
// writing the preference store: the store, the active profile, stored texts and lists, and the
// keeping of a value that could not be decoded before a write replaces it. Keeps no state but
// the store it works on.
class StoreAccess {
 public:
  // `store` is for tests; by default the process-wide PreferenceStore::instance() is used.
  explicit StoreAccess(PreferenceStore *store = nullptr) : m_store(store) {}

  // The store read and written.
  PreferenceStore *store() const;
  // Completes when every write made so far is on disk (waits on a worker thread).
  QCoro::Task<> persist();

 protected:
  // A stored list of texts; `undecodable` says why the value could not be read whole.
  struct LoadedList {
    QStringList list;
    QString undecodable;
  };

  // The id of the active profile.
  QString profileId() const;
  // The text stored under `key`, `fallback` when there is none; DecodeError for another kind.
  QString requireText(const QString &key, const QString &fallback) const;
  // The same as UTF-8, as the store holds it (a large text is neither copied nor converted).
  StoredText requireStoredText(const QString &key, const QString &fallback) const;
  LoadedList loadList(const QString &key) const;
  void saveList(const QString &key, const QStringList &list, const LoadedList &from);
  // Keeps the current value of `key` where no preference scan sees it, before a write
  // replaces a value that could not be decoded; logs it once.
  void preserveUndecodable(const QString &key, const QString &why);

 private:
  PreferenceStore *m_store = nullptr;
};

// The forms of a song id: a downloaded server song's library entry is "server_" and the
// server's id, a song of the songs folder's is "local_" and more.
namespace SongIdForms {
inline const QString kServerPrefix = QStringLiteral("server_");
inline const QString kLocalPrefix = QStringLiteral("local_");
// The library ids a liked id may name: itself, its downloaded form and its bare server id.
inline std::array<QString, 3> likedForms(const QString &id) {
  return {id, kServerPrefix + id, id.startsWith(kServerPrefix) ? id.mid(kServerPrefix.size()) : id};
}
}  // namespace SongIdForms
