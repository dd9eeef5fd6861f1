/*
 * Holds the interface language as one flag and turns text keys into text. load() and setLanguage()
 * set the flag and emit the signal; look-ups go through textIn(), which asks the table for the
 * text and hands it to fillPlaceholders().
 */
#include "services/locale_controller.h"

#include "services/preference_store.h"
#include "services/text_table.h"

namespace {

bool isNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

}  // namespace

LocaleController::LocaleController(PreferenceStore *store, QObject *parent) : QObject(parent), m_store(store) {}

PreferenceStore *LocaleController::store() { return m_store ? m_store : PreferenceStore::instance(); }

QString LocaleController::language() const { return m_isEnglish ? QStringLiteral("en") : QStringLiteral("tr"); }

QCoro::Task<> LocaleController::load() {
  const std::optional<QString> stored = store()->getString(QString::fromLatin1(kLocaleKey));
  m_isEnglish = stored && *stored == QLatin1String("en");
  emit changed();
  co_return;
}

QCoro::Task<> LocaleController::setLanguage(bool english) {
  if (english == m_isEnglish) co_return;
  // Set before the signal, because slots that look up texts read this flag, and so does language()
  // when the choice is stored.
  m_isEnglish = english;
  emit changed();
  store()->setString(QString::fromLatin1(kLocaleKey), language());
  co_return;
}

QString LocaleController::t(const QString &key) const { return textIn(m_isEnglish, key, {}); }

QString LocaleController::t(const QString &key, const QVariantMap &values) const {
  return textIn(m_isEnglish, key, values);
}

QString LocaleController::textIn(bool english, const QString &key, const QVariantMap &values) {
  // A `count` value chooses the plural form of a text that counts something.
  bool counted = false;
  // Without a usable number the table is asked with -1. A count of 3 is passed on as 3 and also
  // stays in `values` for a "{count}" placeholder.
  const int count = values.value(QStringLiteral("count")).toInt(&counted);
  const QString text = TextTable::text(english ? TextTable::Language::English : TextTable::Language::Turkish, key,
                                       counted ? count : -1);
  return fillPlaceholders(text.isEmpty() ? key : text, values);
}

QString LocaleController::fillPlaceholders(const QString &text, const QVariantMap &values) {
  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;  // text[copied..] is not yet in `out`
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] != u'{') {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < text.size() && isNameChar(text[end])) ++end;
    // Turns down "{}", "{a b}" and an unclosed "{name". Moving on by a single character lets
    // "{a{name}" still match "{name}" at index 2.
    if (end == i + 1 || end >= text.size() || text[end] != u'}') {
      ++i;  // not a placeholder here; a later '{' may start one
      continue;
    }
    const auto found = values.constFind(text.sliced(i + 1, end - i - 1));
    // An unknown name leaves `copied` alone, so its braces go out with the next plain stretch. In
    // "Hi {n}!" with n = "Al", i is 3 and end is 5: "Hi " and "Al" are added, and copying resumes
    // at 6.
    if (found != values.constEnd()) {
      out += QStringView(text).sliced(copied, i - copied);
      out += found->toString();
      copied = end + 1;
    }
    i = end + 1;
  }
  out += QStringView(text).sliced(copied);
  return out;
}
