#include "services/text_table.h"

#include "foundation/log.h"

#include <QTranslator>

namespace TextTable {
namespace {

// The catalogues compiled from translations/*.ts, loaded once on first use. QTranslator
// lookups do not change the translator, so both may be read from any thread.
const QTranslator &catalogue(Language language) {
  static const auto load = [](const char *file) {
    auto *translator = new QTranslator;  // lives as long as the program
    if (!translator->load(QString::fromLatin1(file)))
      qCWarning(lcUi, "the text catalogue %s could not be read; keys are shown instead of texts", file);
    return translator;
  };
  static const QTranslator *english = load(":/i18n/virel_en.qm");
  static const QTranslator *turkish = load(":/i18n/virel_tr.qm");
  return *(language == Language::English ? english : turkish);
}

}  // namespace

QString text(Language language, const QString &key, int count) {
  const QByteArray id = key.toUtf8();
  const QTranslator &texts = catalogue(language);
  if (count >= 0) {
    // A text without plural forms has no form for a count: it is the text whatever the count.
    if (QString counted = texts.translate("", id.constData(), nullptr, count); !counted.isEmpty()) return counted;
  }
  return texts.translate("", id.constData());
}

QString defaultServerAddress() { return QStringLiteral("http://127.0.0.1:3000"); }

}  // namespace TextTable
