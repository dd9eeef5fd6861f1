#pragma once

#include <QString>

// The program's texts: every text the user reads, by key, in English and Turkish. The texts
// live in translations/virel_<language>.ts (one message per key, looked up by its id) and are
// compiled into the program as catalogues. Texts may carry `{name}` placeholders; a key's
// texts in every language carry the same placeholders. A text that counts something has a
// form per plural form of its language, chosen by `count`.
namespace TextTable {

enum class Language { English, Turkish };

// The text of `key` in `language`, in the plural form for `count` when the text has plural
// forms (the first form when `count` is negative); empty when the catalogue lacks the key.
QString text(Language language, const QString &key, int count = -1);

// The server address the program uses when none is configured; two texts quote it.
QString defaultServerAddress();

}  // namespace TextTable
