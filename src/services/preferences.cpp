/*
 * Reads and writes single settings through the in-memory preference store, with each getter
 * deciding what a missing or unusable value reads as. No body here awaits anything, so a call has
 * done its store access by the time it returns its task, and the store saves the write in the
 * background. The music view and the song order are checked against fixed lists on both write and
 * read, and their keys are built from the current profile's id on each call.
 */
#include "services/preferences.h"

#include "foundation/errors.h"
#include "services/preference_keys.h"
#include "services/preference_store.h"

#include <QStringList>

QCoro::Task<QString> Preferences::getServerAddress() {
  co_return store()->getString(PreferenceKeys::kServerAddress).value_or(kDefaultServerAddress);
}

QCoro::Task<> Preferences::setServerAddress(QString address) {
  // Trimming comes first so that a slash followed by spaces is still found at the end: "host/ " is
  // stored as "host".
  QString value = address.trimmed();
  if (value.endsWith(u'/')) value.chop(1);
  store()->setString(PreferenceKeys::kServerAddress, value);
  co_return;
}

QCoro::Task<std::optional<QString>> Preferences::getMusicDirectory() {
  const auto value = store()->getString(PreferenceKeys::kMusicDirectory);
  // A blank folder counts as unset, but any other is returned as stored, with its outer spaces,
  // since they can be part of a path.
  if (!value || value->trimmed().isEmpty()) co_return std::nullopt;
  co_return *value;
}

QCoro::Task<> Preferences::setMusicDirectory(QString folder) {
  store()->setString(PreferenceKeys::kMusicDirectory, folder);
  co_return;
}

QCoro::Task<> Preferences::clearMusicDirectory() {
  store()->remove(PreferenceKeys::kMusicDirectory);
  co_return;
}

QCoro::Task<bool> Preferences::getSongDetailsFromTags() {
  co_return store()->getBool(PreferenceKeys::kSongDetailsFromTags).value_or(false);
}

QCoro::Task<> Preferences::setSongDetailsFromTags(bool on) {
  store()->setBool(PreferenceKeys::kSongDetailsFromTags, on);
  co_return;
}

namespace {

// The first entry doubles as the default in knownOr, so putting another one first changes what
// profiles without a stored order get.
const QStringList &songSortOrders() {
  static const QStringList orders{QStringLiteral("added"), QStringLiteral("title"), QStringLiteral("artist"),
                                  QStringLiteral("album")};
  return orders;
}

const QStringList &musicViews() {
  static const QStringList views{QStringLiteral("songs"), QStringLiteral("albums"), QStringLiteral("artists"),
                                 QStringLiteral("genres"), QStringLiteral("folders")};
  return views;
}

// One of `known`, stored under `key`: the first of them when unset or unknown.
QString knownOr(PreferenceStore *store, const QString &key, const QStringList &known) {
  const std::optional<QString> value = store->getString(key);
  // A stored word that has since left the list reads as the default; the stored value itself is
  // not rewritten.
  return value && known.contains(*value) ? *value : known.first();
}

// Stores `value` under `key`; one that is not among `known` (a `what`) is refused.
void storeKnown(PreferenceStore *store, const QString &key, const QStringList &known, const QString &value,
                const QString &what) {
  // The check precedes the write, so a refused value leaves the old one in place. The callers are
  // coroutines: the exception is kept in their task and reaches whoever awaits it.
  if (!known.contains(value)) throw VirelError(QStringLiteral("unknown %1: ").arg(what) + value);
  store->setString(key, value);
}

}  // namespace

QCoro::Task<QString> Preferences::getMusicView() {
  co_return knownOr(store(), PreferenceKeys::kMusicView.forProfile(profileId()), musicViews());
}

QCoro::Task<> Preferences::setMusicView(QString view) {
  storeKnown(store(), PreferenceKeys::kMusicView.forProfile(profileId()), musicViews(), view, QStringLiteral("music view"));
  co_return;
}

QCoro::Task<QString> Preferences::getSongSortOrder() {
  co_return knownOr(store(), PreferenceKeys::kSongSort.forProfile(profileId()), songSortOrders());
}

QCoro::Task<> Preferences::setSongSortOrder(QString order) {
  storeKnown(store(), PreferenceKeys::kSongSort.forProfile(profileId()), songSortOrders(), order,
             QStringLiteral("song order"));
  co_return;
}

QCoro::Task<qint64> Preferences::getMaxDownloadMegabytes() {
  const std::optional<qint64> value = store()->getInt(PreferenceKeys::kMaxDownloadMegabytes);
  // Zero and negative limits are stored as given but read as the default: after -5 is set, this
  // returns kDefaultMaxDownloadMegabytes.
  co_return value && *value > 0 ? *value : kDefaultMaxDownloadMegabytes;
}

QCoro::Task<> Preferences::setMaxDownloadMegabytes(qint64 megabytes) {
  store()->setInt(PreferenceKeys::kMaxDownloadMegabytes, megabytes);
  co_return;
}

QCoro::Task<bool> Preferences::isLibraryMigratedV2() {
  co_return store()->getBool(PreferenceKeys::kLibraryMigrated).value_or(false);
}

QCoro::Task<> Preferences::setLibraryMigratedV2() {
  store()->setBool(PreferenceKeys::kLibraryMigrated, true);
  co_return;
}
