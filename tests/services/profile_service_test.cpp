/*
 * Runs the profile service against a private on-disk preference store and checks what it holds in
 * memory, what it writes and how often it signals a change. A test seeds the store, builds the
 * service over it, awaits the load and then compares the listed and active profiles with the
 * stored "profiles" and "active_profile" values. Where the seed must be damaged, raw rows are
 * written before the store opens the file, and the values set aside are read from that file after
 * the store has closed. The settings service is brought in to show which profile's keys later
 * reads and writes use.
 */
#include "models/json_form.h"
#include "foundation/errors.h"
#include "services/preference_store.h"
#include "services/profile_service.h"
#include "services/settings_service.h"
#include "support/library_env.h"
#include "support/store_file.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;

namespace {

// The name constant is UTF-8 bytes; it is converted once here so that tests can compare it with a
// profile's QString name.
const QString kDefault = QString::fromUtf8(ProfileService::kDefaultName);

// Key stems that hold one profile's data; the full key is the stem followed by the profile id, as
// in "playlists_profile_1". The deletion test fills and then checks all six for each profile.
const QStringList kPerProfilePrefixes{QStringLiteral("local_songs_"),       QStringLiteral("downloaded_songs_"),
                                      QStringLiteral("favorite_songs_"),    QStringLiteral("downloaded_songs_meta_"),
                                      QStringLiteral("playlists_"),         QStringLiteral("streamed_songs_meta_")};

// A private store for one test.
struct StoreEnv {
  // The folder has to stay declared before the store: the store's initialiser takes its path from
  // it, and members are destroyed in reverse order, so the store goes before the folder and its
  // file are removed.
  QTemporaryDir dir;
  PreferenceStore store{dir.filePath(QStringLiteral("preferences.sqlite"))};
};

// Decodes the list straight from the store, without asking the service, so a test can tell a
// change that was written from one held in memory. With no stored list, value() throws instead of
// passing as an empty list.
QList<Profile> storedProfiles(PreferenceStore &store) {
  QList<Profile> profiles;
  const boost::json::value parsed = JsonForm::parse(store.getString(QStringLiteral("profiles")).value());
  for (const auto &element : parsed.as_array()) profiles.append(Profile::fromJson(element.as_object()));
  return profiles;
}

// Seeds the list in the form the service reads. Call it before load(), or before the reload that
// is meant to pick it up.
void storeProfiles(PreferenceStore &store, const QList<Profile> &profiles) {
  boost::json::array array;
  for (const Profile &profile : profiles) array.push_back(profile.toJson());
  store.setString(QStringLiteral("profiles"), JsonForm::serialize(array));
}

// The creation time is fixed, milliseconds included, so two calls with the same id and name build
// the same profile and whole lists can be compared after a round trip through JSON.
Profile profile(const QString &id, const QString &name) {
  return Profile(id, name, QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12, 123)));
}

}  // namespace

class ProfileServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // With nothing stored, the load has to make a profile, make it active and write both the list
  // and the active id. The checks cover memory and store, because a profile held only in memory
  // would be replaced by another one at the next start.
  void firstStartCreatesTheDefaultProfile() {
    StoreEnv env;
    ProfileService service(&env.store);
    // The spy is attached before the load, so the single signal it counts is the one that
    // announces the loaded profiles.
    QSignalSpy notified(&service, &ProfileService::changed);
    await(service.load());
    QCOMPARE(notified.count(), 1);
    QCOMPARE(service.profiles().size(), 1);
    const Profile created = service.profiles().first();
    QCOMPARE(created.name(), kDefault);
    QVERIFY(created.id().startsWith(QStringLiteral("profile_")));
    QCOMPARE(service.active()->id(), created.id());
    QCOMPARE(env.store.getString(QStringLiteral("active_profile")).value(), created.id());
    QCOMPARE(storedProfiles(env.store).size(), 1);
    QCOMPARE(storedProfiles(env.store).first().id(), created.id());
  }

  // The application root and the settings screen both start a load at start-up.
  void twoOverlappingLoadsOnAFirstStart() {
    StoreEnv env;
    ProfileService service(&env.store);
    // A QCoro task starts running when it is called, not when it is awaited. Both loads are
    // therefore under way before either is waited for, and each could find the store still empty.
    QCoro::Task<> first = service.load();
    QCoro::Task<> second = service.load();
    await(std::move(first));
    await(std::move(second));
    QCOMPARE(service.profiles().size(), 1);
    QCOMPARE(service.profiles().first().name(), kDefault);
    QCOMPARE(service.active()->id(), service.profiles().first().id());
    // Comparing the whole stored list with the one in memory shows that the second load did not
    // leave another default profile behind in the store.
    QCOMPARE(storedProfiles(env.store), service.profiles());
    QCOMPARE(env.store.getString(QStringLiteral("active_profile")).value(), service.active()->id());
  }

  // A stored active id that names no listed profile never runs a profile of its own: the
  // first profile becomes active, the old value is set aside as it was stored, and what is
  // written next goes under the real profile's keys, never under one made from that value.
  void storedActiveIdNamingNoProfile_data() {
    QTest::addColumn<QVariant>("stored");  // a QByteArray: the bytes of a text row
    QTest::newRow("a profile long gone") << QVariant(QByteArray("profile_gone"));
    QTest::newRow("empty") << QVariant(QByteArray(""));
    QTest::newRow("not valid UTF-8") << QVariant(QByteArray("profile_\xff\xfe1"));
    // 10 << 20 is 10,485,760 bytes: a value of this size has to be set aside in full, like the
    // short ones.
    QTest::newRow("10 MB") << QVariant(QByteArray(10 << 20, 'p'));
  }
  void storedActiveIdNamingNoProfile() {
    QFETCH(QVariant, stored);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    // The rows are written before any store opens the file, since the stored bytes need not be
    // valid text and could not go through a QString unchanged. The liked song under profile_1
    // later shows whose data is being read.
    QVERIFY(TestSupport::writeRawRows(
        file, {{QStringLiteral("profiles"), QStringLiteral("text"),
                QStringLiteral(R"([{"id":"profile_1","name":"A","createdAt":"2024-05-01T13:45:12.123"},)"
                               R"({"id":"profile_2","name":"B","createdAt":"2024-05-01T13:45:12.123"}])")},
               {QStringLiteral("active_profile"), QStringLiteral("text"), stored},
               {QStringLiteral("favorite_songs_profile_1"), QStringLiteral("list"), QStringLiteral("[\"a\"]")}}));
    {
      // The inner block ends the store's life before the file is read raw below. The services
      // declared after the store are destroyed before it.
      PreferenceStore store(file);
      PreferenceStore::setInstance(&store);
      ProfileService service(&store);
      QSignalSpy notified(&service, &ProfileService::changed);
      await(service.load());
      QCOMPARE(notified.count(), 1);
      QCOMPARE(service.profiles().size(), 2);
      // Both listed profiles are intact, so the first in list order, profile_1, takes over, and
      // its id replaces the stored one.
      QCOMPARE(service.active()->id(), QStringLiteral("profile_1"));
      QCOMPARE(store.getString(QStringLiteral("active_profile")).value(), QStringLiteral("profile_1"));
      SettingsService settings(&store);
      QCOMPARE(await(settings.getFavoriteIdsSet()).values(), QStringList{QStringLiteral("a")});
      // One write through the settings service shows which key it picks: it has to create
      // "local_songs_profile_1".
      await(settings.addLocalSong(LocalSong(QStringLiteral("local_x"), QStringLiteral("X"), QString(), QString(),
                                            dir.filePath(QStringLiteral("x.mp3")))));
      QStringList keys = store.keys();
      keys.sort();
      // The complete key list is compared, not just the expected keys, so a key built from the old
      // active id, or the set-aside value appearing as an ordinary key, fails the test.
      QCOMPARE(keys, (QStringList{QStringLiteral("active_profile"), QStringLiteral("favorite_songs_profile_1"),
                                  QStringLiteral("local_songs_profile_1"), QStringLiteral("profiles")}));
      store.flush();
      // The shared instance points at a local object, so it is cleared before the block ends and
      // leaves it dangling. The flush before it gets the writes into the file for the raw read.
      PreferenceStore::setInstance(nullptr);
    }
    // Looks for the old value among all set-aside rows and compares bytes, because decoding to
    // text could hide a changed byte.
    bool kept = false;
    for (const TestSupport::RawSetAside &aside : TestSupport::rawSetAside(file))
      kept = kept || (aside.key == QStringLiteral("active_profile") && aside.bytes == stored.toByteArray());
    QVERIFY2(kept, "the stored active id was not kept as it was");
  }

  void storedListElementsThatAreNotProfiles() {
    StoreEnv env;
    // One object among a number, a text and a null: the three others are passed over, and the
    // object without a name is still listed, under the fallback name "Profil".
    env.store.setString(QStringLiteral("profiles"), QStringLiteral(R"([1, "x", {"id": "profile_1"}, null])"));
    env.store.setString(QStringLiteral("active_profile"), QStringLiteral("profile_1"));
    ProfileService service(&env.store);
    await(service.load());
    QCOMPARE(service.profiles().size(), 1);
    QCOMPARE(service.profiles().first().name(), QStringLiteral("Profil"));
    QCOMPARE(service.active()->id(), QStringLiteral("profile_1"));
  }

  // A damaged list never switches the user away from their data: the stored active id stays
  // active with its playlists, a profile that holds data stays listed, the damaged value is
  // set aside unchanged before the list is written anew.
  void damagedStoredListKeepsTheUsersData_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("list of numbers") << "text" << QVariant(QStringLiteral("[1,2,3]"));
    QTest::newRow("JSON null") << "text" << QVariant(QStringLiteral("null"));
    QTest::newRow("not JSON") << "text" << QVariant(QStringLiteral("[{"));
    QTest::newRow("an object") << "text" << QVariant(QStringLiteral("{}"));
    QTest::newRow("a list of texts") << "list" << QVariant(QStringLiteral("[\"x\"]"));
    // An invalid QVariant stands for SQL NULL. It is a case apart from the text "null" above, and
    // the check at the end tells the two apart by isNull.
    QTest::newRow("SQL NULL") << "text" << QVariant();
    // The value itself is a well-formed empty list; the row's kind is what makes it unreadable, so
    // the list has to be treated as damaged and not as empty.
    QTest::newRow("unknown kind") << "profiles" << QVariant(QStringLiteral("[]"));
    // Bytes that are not UTF-8: a profile whose id they damaged is left out, the others kept.
    QTest::newRow("an id not valid UTF-8")
        << "text" << QVariant(QByteArray("[{\"id\":\"\xff\xfe\",\"name\":\"Ada\"},{\"id\":\"profile_7\",\"name\":\"Mine\"}]"));
    QTest::newRow("a bad byte between profiles")
        << "text" << QVariant(QByteArray("[{\"id\":\"profile_7\",\"name\":\"Mine\"}\xff,{\"id\":\"profile_9\"}]"));
    // The text breaks off inside the second profile's id. The first profile is complete and can be
    // read from the text, while profile_9 can come only from its data key.
    QTest::newRow("cut short after a profile") << "text" << QVariant(QStringLiteral("[{\"id\":\"profile_7\",\"name\":\"Mine\"},{\"id\":\"pro"));
  }

  void damagedStoredListKeepsTheUsersData() {
    QFETCH(QString, kind);
    QFETCH(QVariant, stored);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
    // Two profiles have to be recovered whatever the list holds: profile_7 is named by the active
    // id and owns a playlist, and profile_9 is named by nothing but its liked-songs key in most
    // rows.
    QVERIFY(TestSupport::writeRawRows(
        file, {{QStringLiteral("profiles"), kind, stored},
               {QStringLiteral("active_profile"), QStringLiteral("text"), QStringLiteral("profile_7")},
               {QStringLiteral("playlists_profile_7"), QStringLiteral("text"),
                QStringLiteral(R"([{"id":"pl_1","name":"Mine","songIds":["a","b","c"],"createdAt":"2024-05-01T13:45:12.123"}])")},
               {QStringLiteral("favorite_songs_profile_9"), QStringLiteral("list"), QStringLiteral("[\"a\"]")}}));
    {
      PreferenceStore store(file);
      PreferenceStore::setInstance(&store);
      ProfileService service(&store);
      QSignalSpy notified(&service, &ProfileService::changed);
      await(service.load());
      QCOMPARE(notified.count(), 1);
      QCOMPARE(service.active()->id(), QStringLiteral("profile_7"));
      QCOMPARE(store.getString(QStringLiteral("active_profile")).value(), QStringLiteral("profile_7"));
      QStringList ids;
      for (const Profile &listed : service.profiles()) ids.append(listed.id());
      // The order counts as well: profile_7 comes first, then profile_9. The next check shows that
      // this recovered list was also written back.
      QCOMPARE(ids, (QStringList{QStringLiteral("profile_7"), QStringLiteral("profile_9")}));
      QCOMPARE(storedProfiles(store), service.profiles());
      SettingsService settings(&store);
      const QList<Playlist> playlists = await(settings.getPlaylists());
      QCOMPARE(playlists.size(), 1);
      // Finding all three songs shows that the playlist is still read under profile_7 and was not
      // replaced by an empty one.
      QCOMPARE(playlists[0].songIds().size(), 3);
      store.flush();
      PreferenceStore::setInstance(nullptr);
    }
    const QList<TestSupport::RawSetAside> aside = TestSupport::rawSetAside(file);
    // Exactly one value is set aside. The active id was usable and must not be kept a second time
    // as if it were damaged.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(aside[0].key, QStringLiteral("profiles"));
    QCOMPARE(aside[0].kind, kind);
    QCOMPARE(aside[0].isNull, stored.isNull());
    // Text rows are compared as UTF-8 and byte rows as they are, so each row matches what was put
    // into the file.
    if (!stored.isNull())
      QCOMPARE(aside[0].bytes, stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8());
  }

  // A list that was read before and is found damaged at a later load keeps its profiles.
  void reloadOfADamagedListKeepsTheProfilesReadBefore() {
    StoreEnv env;
    storeProfiles(env.store, {profile(QStringLiteral("profile_1"), QStringLiteral("A")),
                              profile(QStringLiteral("profile_2"), QStringLiteral("B"))});
    env.store.setString(QStringLiteral("active_profile"), QStringLiteral("profile_2"));
    ProfileService service(&env.store);
    await(service.load());
    // "[{" holds neither an id nor a name and there are no per-profile data keys, so after this
    // write the names A and B can come only from what the service already has in memory.
    env.store.setString(QStringLiteral("profiles"), QStringLiteral("[{"));
    await(service.load());
    QCOMPARE(service.profiles().size(), 2);
    QCOMPARE(service.profiles()[0].name(), QStringLiteral("A"));
    QCOMPARE(service.active()->id(), QStringLiteral("profile_2"));
    QCOMPARE(storedProfiles(env.store), service.profiles());
  }

  // Profiles made within one millisecond never share an id.
  void idsAreNeverHandedOutTwice() {
    StoreEnv env;
    ProfileService service(&env.store);
    await(service.load());
    QSet<QString> ids;
    // Twenty creations in a row, with no wait between them, can fall within the same millisecond;
    // a bare clock reading would then repeat. The set drops duplicates, so its size of 20 proves
    // that the ids differ.
    for (int i = 0; i < 20; ++i) ids.insert(await(service.create(QStringLiteral("P%1").arg(i))).id());
    QCOMPARE(ids.size(), 20);
    // A clash must be resolved inside the number: an id with an added suffix such as "_2" would be
    // unique but would not match.
    for (const QString &id : ids) QVERIFY2(QRegularExpression(QStringLiteral("^profile_\\d+$")).match(id).hasMatch(), qPrintable(id));
  }

  void createTrimsAndDefaultsTheName() {
    StoreEnv env;
    ProfileService service(&env.store);
    await(service.load());
    QTest::qWait(2);  // ids are creation milliseconds
    QSignalSpy notified(&service, &ProfileService::changed);
    // A listener reloading on notification already finds the new active profile stored.
    QString storedAtNotification;
    // The lambda reads the store at the moment of the signal. If the service notified first and
    // stored afterwards, it would catch the old active id and the comparison below would fail.
    connect(&service, &ProfileService::changed, this,
            [&] { storedAtNotification = env.store.getString(QStringLiteral("active_profile")).value_or(QString()); });
    const Profile work = await(service.create(QStringLiteral("  Work \t")));
    QCOMPARE(work.name(), QStringLiteral("Work"));
    QCOMPARE(storedAtNotification, work.id());
    QTest::qWait(2);
    const Profile blank = await(service.create(QStringLiteral("   ")));
    QCOMPARE(blank.name(), kDefault);
    // Two creations give two signals: writing the list and writing the active id are announced
    // together, not one by one.
    QCOMPARE(notified.count(), 2);
    QCOMPARE(service.active()->id(), blank.id());
    QCOMPARE(storedProfiles(env.store), service.profiles());
    QCOMPARE(service.profiles().size(), 3);
  }

  void ensureProfile_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<bool>("existing");
    QTest::newRow("trimmed exact name") << "  Work  " << "Work" << true;
    // Both "Work" and "work" are listed, so a search that ignored case would return the earlier
    // "Work" and fail on the name.
    QTest::newRow("letter case counts") << "work" << "work" << true;
    QTest::newRow("unknown name is created") << "Home" << "Home" << false;
    QTest::newRow("empty name is the default") << "  " << kDefault << true;
  }

  // Asks for a profile by name and expects it to be active afterwards, in memory and in the store,
  // whether it was found or had to be created.
  void ensureProfile() {
    QFETCH(QString, requested);
    QFETCH(QString, expectedName);
    QFETCH(bool, existing);
    StoreEnv env;
    const QList<Profile> listed{profile(QStringLiteral("profile_1"), kDefault), profile(QStringLiteral("profile_2"), QStringLiteral("Work")),
                                profile(QStringLiteral("profile_3"), QStringLiteral("work"))};
    storeProfiles(env.store, listed);
    env.store.setString(QStringLiteral("active_profile"), QStringLiteral("profile_1"));
    ProfileService service(&env.store);
    await(service.load());
    const Profile result = await(service.ensureProfile(requested));
    QCOMPARE(result.name(), expectedName);
    QCOMPARE(service.active()->id(), result.id());
    QCOMPARE(env.store.getString(QStringLiteral("active_profile")).value(), result.id());
    // The three seeded profiles stay three when the name is found; "Home" makes a fourth.
    QCOMPARE(service.profiles().size(), existing ? 3 : 4);
    if (existing) QVERIFY(listed.contains(result));
  }

  void setActiveIgnoresUnlistedProfiles() {
    StoreEnv env;
    ProfileService service(&env.store);
    await(service.load());
    const QString before = service.active()->id();
    QSignalSpy notified(&service, &ProfileService::changed);
    // The id is not in the list, so nothing may change and no signal may go out; otherwise later
    // data would be stored under keys of a profile that cannot be selected.
    await(service.setActive(profile(QStringLiteral("profile_other"), QStringLiteral("X"))));
    QCOMPARE(notified.count(), 0);
    QCOMPARE(service.active()->id(), before);
    await(service.setActive(*service.active()));  // already active: written and notified again
    QCOMPARE(notified.count(), 1);
  }

  // "deleted" and "activeBefore" are positions in the seeded list, whose ids run from profile_0.
  void deleteProfile_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("activeBefore");
    QTest::addColumn<QString>("activeAfter");
    QTest::newRow("active of three") << 3 << 1 << 1 << "profile_0";
    // With the first profile gone there is none before it, so the one that is now first,
    // profile_1, becomes active.
    QTest::newRow("first and active of three") << 3 << 0 << 0 << "profile_1";
    QTest::newRow("not the active one") << 3 << 2 << 1 << "profile_1";
    // The last remaining profile cannot be deleted: the list, its data and the active id stay, and
    // no signal is sent.
    QTest::newRow("the only one") << 1 << 0 << 0 << "profile_0";
  }

  void deleteProfile() {
    QFETCH(int, count);
    QFETCH(int, deleted);
    QFETCH(int, activeBefore);
    QFETCH(QString, activeAfter);
    StoreEnv env;
    QList<Profile> listed;
    for (int i = 0; i < count; ++i) {
      listed.append(profile(QStringLiteral("profile_%1").arg(i), QStringLiteral("P%1").arg(i)));
      // The value is a mere marker, because only the presence of each key is checked after the
      // deletion.
      for (const QString &prefix : kPerProfilePrefixes) env.store.setString(prefix + listed.last().id(), QStringLiteral("x"));
    }
    storeProfiles(env.store, listed);
    env.store.setString(QStringLiteral("active_profile"), listed[activeBefore].id());
    ProfileService service(&env.store);
    await(service.load());
    QSignalSpy notified(&service, &ProfileService::changed);

    await(service.deleteProfile(listed[deleted]));
    QCOMPARE(service.active()->id(), activeAfter);
    QCOMPARE(env.store.getString(QStringLiteral("active_profile")).value(), activeAfter);
    const bool removed = count > 1;
    QCOMPARE(notified.count(), removed ? 1 : 0);
    QCOMPARE(service.profiles().size(), removed ? count - 1 : count);
    QCOMPARE(storedProfiles(env.store), service.profiles());
    for (int i = 0; i < count; ++i) {
      for (const QString &prefix : kPerProfilePrefixes) {
        // A key may be gone only if a deletion took place and the key belongs to the deleted
        // profile. With three profiles that means 6 keys gone and 12 still there.
        const bool gone = removed && i == deleted;
        QCOMPARE(env.store.contains(prefix + listed[i].id()), !gone);
      }
    }
  }
};

QTEST_GUILESS_MAIN(ProfileServiceTest)

#include "profile_service_test.moc"
