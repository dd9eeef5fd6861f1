/*
 * Reads separate an absent key from one of another type: absence gives the fallback or an empty
 * list, a wrong type throws or is noted in the loaded list. That list passes through the caller to
 * saveList, whose note decides whether the old value is set aside first.
 */
#include "services/store_access.h"

#include "foundation/log.h"
#include "foundation/errors.h"
#include "foundation/workers.h"
#include "services/preference_keys.h"
#include "services/preference_store.h"

#include <qcoro/qcorofuture.h>

PreferenceStore *StoreAccess::store() const { return m_store ? m_store : PreferenceStore::instance(); }

QString StoreAccess::profileId() const {
  return store()
      ->getString(PreferenceKeys::kActiveProfile)
      .value_or(QString::fromLatin1(PreferenceKeys::kDefaultProfileId));
}

void StoreAccess::preserveUndecodable(const QString &key, const QString &why) {
  PreferenceStore *s = store();
  // The message says a copy was kept, so it is logged only when setAside returns true.
  if (!s->setAside(key, why)) return;
  Log::trouble(lcStore(),
               QStringLiteral("Preference \"%1\" could not be read in full (%2); its old value was "
                              "kept in the set_aside table of %3 before being replaced")
                   .arg(key, why, s->filePath()),
               QStringLiteral("SettingsService"));
}

QString StoreAccess::requireText(const QString &key, const QString &fallback) const {
  const auto value = store()->value(key);
  if (!value) return fallback;
  if (const QString *text = std::get_if<QString>(&*value)) return *text;
  throw DecodeError(QStringLiteral("preference \"%1\" does not hold text").arg(key));
}

StoredText StoreAccess::requireStoredText(const QString &key, const QString &fallback) const {
  if (std::optional<StoredText> text = store()->text(key)) return *text;
  // An empty text() can mean a missing key or a non-text value; only the missing key takes the
  // fallback.
  if (!store()->contains(key)) return StoredText::fromString(fallback);
  throw DecodeError(QStringLiteral("preference \"%1\" does not hold text").arg(key));
}

StoreAccess::LoadedList StoreAccess::loadList(const QString &key) const {
  LoadedList out;
  const auto value = store()->value(key);
  if (!value) return out;
  if (const QStringList *list = std::get_if<QStringList>(&*value))
    out.list = *list;
  else
    out.undecodable = QStringLiteral("not a list of texts");
  return out;
}

void StoreAccess::saveList(const QString &key, const QStringList &list, const LoadedList &from) {
  // Must precede the write, which replaces the value to be kept.
  if (!from.undecodable.isEmpty()) preserveUndecodable(key, from.undecodable);
  store()->setStringList(key, list);
}

QCoro::Task<> StoreAccess::persist() {
  PreferenceStore *s = store();
  // Captures the store pointer, not `this`; the store must outlive the flush.
  QFuture<void> flushing = Workers::run([s] { s->flush(); });
  co_await flushing;
}
