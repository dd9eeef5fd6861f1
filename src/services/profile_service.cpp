#include "services/profile_service.h"

#include "models/json_form.h"
#include "foundation/errors.h"
#include "services/preference_store.h"

#include <QDateTime>

namespace {

const QString kProfilesKey = QStringLiteral("profiles");
const QString kActiveKey = QStringLiteral("active_profile");

QString nameOrDefault(const QString &name) {
  const QString trimmed = name.trimmed();
  return trimmed.isEmpty() ? QString::fromUtf8(ProfileService::kDefaultName) : trimmed;
}

}  // namespace

ProfileService::ProfileService(PreferenceStore *store, QObject *parent) : QObject(parent), m_store(store) {}

PreferenceStore &ProfileService::store() const { return m_store ? *m_store : *PreferenceStore::instance(); }

// Every step below runs without suspending between reading and writing the store, so two
// overlapping loads cannot both find the list empty: the second sees the profile the first
// created.
QCoro::Task<> ProfileService::load() {
  PreferenceStore &prefs = store();
  QString text = QStringLiteral("[]");
  if (prefs.contains(kProfilesKey)) {
    const std::optional<QString> stored = prefs.getString(kProfilesKey);
    if (!stored) throw DecodeError(QStringLiteral("stored profiles are not text"));
    text = *stored;
  }
  const boost::json::value parsed = JsonForm::parse(text);
  if (!parsed.is_array()) throw DecodeError(QStringLiteral("stored profiles are not a list"));
  QList<Profile> profiles;
  for (const boost::json::value &element : parsed.as_array()) {
    if (element.is_object()) profiles.append(Profile::fromJson(element.as_object()));
  }

  m_profiles = std::move(profiles);
  m_active.reset();
  if (const std::optional<QString> activeId = prefs.getString(kActiveKey)) {
    for (const Profile &profile : m_profiles) {
      if (profile.id() == *activeId) {
        m_active = profile;
        break;
      }
    }
  }
  if (m_profiles.isEmpty()) {
    createProfile(QString());
  }
  emit changed();
  co_return;
}

Profile ProfileService::createProfile(const QString &name) {
  const QDateTime now = QDateTime::currentDateTime();
  const Profile profile(QStringLiteral("profile_%1").arg(now.toMSecsSinceEpoch()), nameOrDefault(name), now);
  m_profiles.append(profile);
  m_active = profile;
  writeProfiles();
  store().setString(kActiveKey, profile.id());
  return profile;
}

QCoro::Task<Profile> ProfileService::create(QString name) {
  const Profile profile = createProfile(name);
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
  static const char *const prefixes[] = {"local_songs_", "downloaded_songs_", "favorite_songs_",
                                         "downloaded_songs_meta_", "playlists_", "streamed_songs_meta_"};
  for (const char *prefix : prefixes) store().remove(QString::fromLatin1(prefix) + id);
}
