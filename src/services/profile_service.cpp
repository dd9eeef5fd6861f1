#include "services/profile_service.h"

#include "services/preference_keys.h"
#include "foundation/log.h"
#include "foundation/errors.h"
#include "models/json_form.h"
#include "models/json_salvage.h"
#include "services/preference_store.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {

const QString kProfilesKey = PreferenceKeys::kProfiles;
const QString kActiveKey = PreferenceKeys::kActiveProfile;

QString nameOrDefault(const QString &name) {
  const QString trimmed = name.trimmed();
  return trimmed.isEmpty() ? QString::fromUtf8(ProfileService::kDefaultName) : trimmed;
}

// Whether `id` was damaged: it holds replacement characters (from bytes that were not valid
// UTF-8). Nothing may be stored under such an id.
bool isDamagedId(const QString &id) { return id.contains(QChar::ReplacementCharacter); }

// Adds the profile `object` holds, unless its id is damaged (`damage` then says so).
void addRecovered(const boost::json::object &object, QList<Profile> &profiles, QString &damage) {
  Profile profile = Profile::fromJson(object);
  if (isDamagedId(profile.id())) {
    damage = QStringLiteral("a profile id is not valid UTF-8");
    return;
  }
  profiles.append(std::move(profile));
}

}  // namespace

ProfileService::ProfileService(PreferenceStore *store, QObject *parent) : QObject(parent), m_store(store) {}

PreferenceStore &ProfileService::store() const { return m_store ? *m_store : *PreferenceStore::instance(); }

// The ids of profiles that per-profile keys still hold data for ("default" only when it is
// the stored active id), in key order.
QStringList ProfileService::idsWithData(const std::optional<QString> &activeId) const {
  // Longer prefixes first: "downloaded_songs_meta_" also begins with "downloaded_songs_".
  static const PreferenceKeys::PerProfile prefixes[] = {PreferenceKeys::kDownloadedMeta, PreferenceKeys::kStreamedMeta,
                                                        PreferenceKeys::kDownloadedSongs, PreferenceKeys::kFavorites,
                                                        PreferenceKeys::kLocalSongs, PreferenceKeys::kPlaylists};
  QStringList keys = store().keys();
  keys.sort();
  QStringList ids;
  for (const QString &key : std::as_const(keys)) {
    for (const PreferenceKeys::PerProfile &prefix : prefixes) {
      const QLatin1String p(prefix.prefix);
      if (!key.startsWith(p)) continue;
      const QString id = key.mid(p.size());
      if (!id.isEmpty() && id != QLatin1String(PreferenceKeys::kDefaultProfileId) && !isDamagedId(id) && !ids.contains(id))
        ids.append(id);
      break;
    }
  }
  // The stored active id comes first, but only when it is a profile's: one whose data is in
  // the store, or "default". Any other text (empty, damaged, huge) names no profile.
  if (activeId && (*activeId == QLatin1String(PreferenceKeys::kDefaultProfileId) || ids.contains(*activeId))) {
    ids.removeOne(*activeId);
    ids.prepend(*activeId);
  }
  return ids;
}

// Every step below runs without suspending between reading and writing the store, so two
// overlapping loads cannot both find the list empty: the second sees the profile the first
// created.
//
// A stored list that cannot be read in full never costs the user their data: profiles are
// kept for the stored active id and for every id the store still holds data for, the old
// value is set aside before the list is written anew, and the active profile stays.
std::optional<QString> ProfileService::storedActiveId() const { return store().getString(kActiveKey); }

QCoro::Task<> ProfileService::load() {
  PreferenceStore &prefs = store();
  QList<Profile> profiles;
  QString damage;  // why the stored list could not be read in full; empty when it could
  if (const std::optional<PreferenceStore::Value> value = prefs.value(kProfilesKey)) {
    if (const QString *text = std::get_if<QString>(&*value)) {
      // Text that was not valid UTF-8 (read with replacement characters) is damaged too.
      damage = prefs.problemAtOpen(kProfilesKey);
      try {
        const boost::json::value parsed = JsonForm::parse(*text);
        if (!parsed.is_array()) throw DecodeError(QStringLiteral("not a JSON list"));
        for (const boost::json::value &element : parsed.as_array()) {
          try {
            if (!element.is_object()) throw DecodeError(QStringLiteral("an element is not a profile object"));
            addRecovered(element.as_object(), profiles, damage);
          } catch (const std::exception &error) {
            damage = QString::fromUtf8(error.what());
          }
        }
      } catch (const std::exception &error) {
        // Every profile still readable in it is kept.
        damage = QString::fromUtf8(error.what());
        profiles.clear();
        JsonSalvage::forEachObject(*text, [&](const boost::json::object &members) {
          try {
            const boost::json::value *id = members.if_contains("id");
            if (!id || !(id->is_string() || id->is_number())) return;  // no profile without an id
            if (std::any_of(profiles.begin(), profiles.end(),
                            [&](const Profile &p) { return p.id() == JsonForm::textForm(*id); }))
              return;
            addRecovered(members, profiles, damage);
          } catch (const std::exception &) {
            // not a profile
          }
        });
      }
    } else {
      damage = QStringLiteral("not a text");
    }
  } else if (prefs.unreadableAtOpen().contains(kProfilesKey)) {
    damage = QStringLiteral("its stored row could not be read (%1)").arg(prefs.problemAtOpen(kProfilesKey));
  }

  const std::optional<QString> activeId = prefs.getString(kActiveKey);
  // A stored active id that is not a text names no profile: kept aside, the first profile
  // becomes active (below).
  const bool activeUnreadable = prefs.contains(kActiveKey) && !activeId;
  if (activeUnreadable && prefs.setAside(kActiveKey, QStringLiteral("the stored active profile is not a text")))
    Log::trouble(lcStore(),
                 QStringLiteral("Preference \"active_profile\" is not a text; it was kept in the set_aside table and "
                                "the first profile is made active"),
                 QStringLiteral("ProfileService::load"));
  bool rebuilt = false;
  if (!damage.isEmpty() || profiles.isEmpty()) {
    QSet<QString> listed;
    for (const Profile &profile : std::as_const(profiles)) listed.insert(profile.id());
    for (const Profile &known : std::as_const(m_profiles)) {  // read by an earlier load
      if (listed.contains(known.id())) continue;
      profiles.append(known);
      listed.insert(known.id());
      rebuilt = true;
    }
    for (const QString &id : idsWithData(activeId)) {
      if (listed.contains(id)) continue;
      profiles.append(Profile(id, QStringLiteral("Profil"), QDateTime::currentDateTime()));
      listed.insert(id);
      rebuilt = true;
    }
  }
  if (!damage.isEmpty()) {
    const QString why = QStringLiteral("the stored profile list could not be read in full (%1)").arg(damage);
    const bool kept = prefs.setAside(kProfilesKey, why);
    Log::trouble(lcStore(),
                 QStringLiteral("Preference \"profiles\": %1; %2 the list was rebuilt from the profiles "
                                "that still hold data")
                     .arg(why, kept ? QStringLiteral("the old value was kept in the set_aside table, and") : QString()),
                 QStringLiteral("ProfileService::load"));
  }

  m_profiles = std::move(profiles);
  m_active.reset();
  if (activeId) {
    for (const Profile &profile : std::as_const(m_profiles)) {
      if (profile.id() == *activeId) {
        m_active = profile;
        break;
      }
    }
  }
  // A stored active id that names no listed profile (empty, damaged, of a profile long gone)
  // would run an empty profile of its own and hide the real ones: it is kept aside and the
  // first profile becomes active, so nothing is ever written under a key made from it.
  // ("default", the profile in force before any was chosen, is a profile's id all the same.)
  const bool activeUnknown = activeId && !m_active && *activeId != QLatin1String(PreferenceKeys::kDefaultProfileId);
  if (activeUnknown && prefs.setAside(kActiveKey, QStringLiteral("the stored active profile names no profile")))
    Log::trouble(lcStore(),
                 QStringLiteral("Preference \"active_profile\" names no listed profile; it was kept in the "
                                "set_aside table and the first profile is made active"),
                 QStringLiteral("ProfileService::load"));
  if (m_profiles.isEmpty()) {
    createProfile(QString());
  } else if (!damage.isEmpty() || rebuilt || activeUnreadable || activeUnknown) {
    if (!damage.isEmpty() || rebuilt) writeProfiles();
    if (!m_active) {
      m_active = m_profiles.first();
      store().setString(kActiveKey, m_active->id());
    }
  }
  qCDebug(lcLibrary, "%lld profile(s), active profile %s", qlonglong(m_profiles.size()),
          m_active ? qUtf8Printable(m_active->id()) : "none");
  emit changed();
  co_return;
}

Profile ProfileService::createProfile(const QString &name) {
  const QDateTime now = QDateTime::currentDateTime();
  // "profile_" and the clock's milliseconds; a later millisecond when that id is taken, so two
  // profiles made within one millisecond never share an id.
  qint64 stamp = now.toMSecsSinceEpoch();
  const auto taken = [&](const QString &id) {
    return std::any_of(m_profiles.begin(), m_profiles.end(), [&](const Profile &p) { return p.id() == id; });
  };
  while (taken(QStringLiteral("profile_%1").arg(stamp))) ++stamp;
  const Profile profile(QStringLiteral("profile_%1").arg(stamp), nameOrDefault(name), now);
  m_profiles.append(profile);
  m_active = profile;
  writeProfiles();
  store().setString(kActiveKey, profile.id());
  return profile;
}

QCoro::Task<Profile> ProfileService::create(QString name) {
  const Profile profile = createProfile(name);
  qCDebug(lcLibrary, "created profile %s and switched to it", qUtf8Printable(profile.id()));
  emit changed();
  co_return profile;
}

QCoro::Task<Profile> ProfileService::ensureProfile(QString name) {
  const QString wanted = nameOrDefault(name);
  for (const Profile &profile : m_profiles) {
    if (profile.name() == wanted) {
      co_await setActive(profile);
      co_return profile;
    }
  }
  co_return co_await create(wanted);
}

QCoro::Task<> ProfileService::setActive(Profile profile) {
  for (const Profile &listed : m_profiles) {
    if (listed.id() == profile.id()) {
      qCDebug(lcLibrary, "switched to profile %s", qUtf8Printable(profile.id()));
      m_active = profile;
      store().setString(kActiveKey, profile.id());
      emit changed();
      co_return;
    }
  }
}

QCoro::Task<> ProfileService::deleteProfile(Profile profile) {
  if (m_profiles.size() < 2) co_return;
  const QString id = profile.id();
  m_profiles.removeIf([&](const Profile &listed) { return listed.id() == id; });
  writeProfiles();
  clearProfileData(id);
  if (m_active && m_active->id() == id && !m_profiles.isEmpty()) {
    m_active = m_profiles.first();
    store().setString(kActiveKey, m_active->id());
    qCDebug(lcLibrary, "deleted the active profile %s, switched to profile %s", qUtf8Printable(id),
            qUtf8Printable(m_active->id()));
  } else {
    qCDebug(lcLibrary, "deleted profile %s", qUtf8Printable(id));
  }
  emit changed();
}

void ProfileService::writeProfiles() {
  boost::json::array array;
  array.reserve(size_t(m_profiles.size()));
  for (const Profile &profile : m_profiles) array.push_back(profile.toJson());
  store().setString(kProfilesKey, JsonForm::serialize(array));
}

void ProfileService::clearProfileData(const QString &id) {
  static const PreferenceKeys::PerProfile prefixes[] = {PreferenceKeys::kLocalSongs, PreferenceKeys::kDownloadedSongs,
                                                        PreferenceKeys::kFavorites, PreferenceKeys::kDownloadedMeta,
                                                        PreferenceKeys::kPlaylists, PreferenceKeys::kStreamedMeta};
  for (const PreferenceKeys::PerProfile &prefix : prefixes) store().remove(prefix.forProfile(id));
}
