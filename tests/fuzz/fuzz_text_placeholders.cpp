// The text placeholders: LocaleController::fillPlaceholders on any text (the seeds hold texts of
// both translation files). The input is a byte left unused (kept so that older seeds still
// read the same), the text, a NUL, then "name=value" lines (values may hold placeholders of
// their own).
//
// Checks: the result is what a plain one-pass replacement of every `{name}` with a value gives
// (values are never searched again, unknown placeholders stay); without values the text stays.

#include "fuzz_support.h"

#include "services/locale_controller.h"

#include <QRegularExpression>

namespace {

// The same rule written another way: every match of {name} left to right, replaced when named.
QString reference(const QString &text, const QVariantMap &values) {
  static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
  QString out;
  qsizetype copied = 0;
  for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const auto found = values.constFind(match.captured(1));
    if (found == values.constEnd()) continue;
    out += QStringView(text).sliced(copied, match.capturedStart() - copied);
    out += found->toString();
    copied = match.capturedEnd();
  }
  out += QStringView(text).sliced(copied);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input = Fuzz::rest(data, size, 1);
  const qsizetype nul = input.indexOf('\0');
  QString text = QString::fromUtf8(nul < 0 ? input : input.first(nul));
  QVariantMap values;
  if (nul >= 0) {
    for (const QByteArray &line : input.sliced(nul + 1).split('\n')) {
      const qsizetype eq = line.indexOf('=');
      if (eq > 0) values.insert(QString::fromUtf8(line.first(eq)), QString::fromUtf8(line.sliced(eq + 1)));
    }
  }
  const QString filled = LocaleController::fillPlaceholders(text, values);
  Fuzz::check(filled == reference(text, values), "placeholders filled wrongly:", text);
  Fuzz::check(LocaleController::fillPlaceholders(text, {}) == text, "a text without values changed:", text);
  return 0;
}
