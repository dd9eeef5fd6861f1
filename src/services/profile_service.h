#pragma once

#include "models/profile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class PreferenceStore;

// The local profiles: their list, which one is active, both kept in the preference store
// ("profiles", "active_profile"). A change notifier: changed() is emitted once per operation
// that changed something, after its writes are done, so a listener that reloads data already
// sees the new active profile.
class ProfileService : public QObject {
  Q_OBJECT

 public:
  static constexpr const char *kDefaultName = "Varsayılan";

  // `store` (not owned) defaults to PreferenceStore::instance().
  explicit ProfileService(PreferenceStore *store = nullptr, QObject *parent = nullptr);

  // Reads the stored list and active profile; on a first start creates "Varsayılan". A stored
  // list that cannot be read in full is set aside and rebuilt from the stored active id and the
  // ids the store holds data for; the active profile stays.
  QCoro::Task<> load();

  QList<Profile> profiles() const { return m_profiles; }
  std::optional<Profile> active() const { return m_active; }
  // The id stored as the active profile's, before load() has read the profiles (none when no
  // text is stored). load() makes it active when it names a profile.
  std::optional<QString> storedActiveId() const;

  // A new profile (named "Varsayılan" when the trimmed name is empty), made active.
  QCoro::Task<Profile> create(QString name);
  // Activates the first profile with exactly this (trimmed) name, or creates it.
  QCoro::Task<Profile> ensureProfile(QString name);
  // Makes a listed profile active; a profile not in the list is ignored.
  QCoro::Task<> setActive(Profile profile);
  // Deletes a profile and its stored data; the last profile is never deleted.
  QCoro::Task<> deleteProfile(Profile profile);

 signals:
  void changed();

 private:
  PreferenceStore &store() const;
  Profile createProfile(const QString &name);
  QStringList idsWithData(const std::optional<QString> &activeId) const;
  void writeProfiles();
  void clearProfileData(const QString &id);

  PreferenceStore *m_store;
  QList<Profile> m_profiles;
  std::optional<Profile> m_active;
};
