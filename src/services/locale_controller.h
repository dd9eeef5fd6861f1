#pragma once

#include "services/preference_keys.h"
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

class PreferenceStore;

// The interface language (English or Turkish, Turkish until the user chooses) and the text
// look-up every view uses. A change notifier: `changed` fires on every load and on every
// real language switch, so bindings on `isEnglish` re-evaluate their texts.
class LocaleController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnglish READ isEnglish NOTIFY changed)
  Q_PROPERTY(QString language READ language NOTIFY changed)

 public:
  // The preference key holding the choice: "en" for English, "tr" for Turkish.
  static constexpr const char *kLocaleKey = PreferenceKeys::kLocale.name;

  // `store` nullptr = the process-wide store, fetched when first needed.
  explicit LocaleController(PreferenceStore *store = nullptr, QObject *parent = nullptr);

  bool isEnglish() const { return m_isEnglish; }
  // "en" or "tr".
  QString language() const;

  // Reads the stored choice (only exactly "en" means English), then notifies, also when
  // nothing changed.
  QCoro::Task<> load();

  // Switches the language: set, notify, then store the choice. Choosing the language that
  // is already active does nothing at all.
  QCoro::Task<> setLanguage(bool english);

  // The text of `key` in the current language; the key itself when the table lacks it.
  Q_INVOKABLE QString t(const QString &key) const;
  // The same with every `{name}` placeholder that `values` names replaced by its value (as
  // text). Placeholders without a value stay visible.
  Q_INVOKABLE QString t(const QString &key, const QVariantMap &values) const;

  // The text of `key` in English or Turkish with `values` filled in; the key itself when the
  // catalogue lacks it. A `count` value chooses the plural form.
  static QString textIn(bool english, const QString &key, const QVariantMap &values);

  // One left-to-right pass of placeholder replacement: `{name}`, name = one or more ASCII
  // letters, digits or underscores. Inserted values are not searched again.

  static QString fillPlaceholders(const QString &text, const QVariantMap &values);

 signals:
  void changed();

 private:
  PreferenceStore *store();

  PreferenceStore *m_store;
  bool m_isEnglish = false;
};
