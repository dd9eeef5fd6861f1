#include "services/library_salvage.h"

#include "foundation/errors.h"
#include "models/json_form.h"

#include <QSet>

#include <algorithm>

namespace LibrarySalvage {

namespace {

// A song entry is a handful of short texts; a longer object is not one.
constexpr qsizetype kLongestEntry = 64 * 1024;

QString pathForm(const QString &path) { return path.trimmed().replace(u'\\', u'/').toLower(); }

// Adds the flat objects of `text` that read as song entries.
void scanText(const QString &text, QSet<QString> &paths, QList<LocalSong> &out) {
  const qsizetype size = text.size();
  qsizetype i = text.indexOf(u'{');
  while (i >= 0 && i < size) {
    // From the brace at i to the first closing brace outside a text; another opening brace
    // outside a text starts the search again from there (the entry is the innermost object).
    qsizetype j = i + 1;
    bool inText = false;
    qsizetype restart = -1;
    qsizetype end = -1;
    const qsizetype limit = std::min(size, i + kLongestEntry);
    for (; j < limit; ++j) {
      const QChar c = text.at(j);
      if (inText) {
        if (c == u'\\') ++j;
        else if (c == u'"') inText = false;
      } else if (c == u'"') {
        inText = true;
      } else if (c == u'{') {
        restart = j;
        break;
      } else if (c == u'}') {
        end = j;
        break;
      }
    }
    if (restart >= 0) {
      i = restart;
      continue;
    }
    if (end < 0) {
      // No entry begins here; the part looked through is passed over, so the search stays
      // linear in the text.
      i = j < size ? text.indexOf(u'{', j) : -1;
      continue;
    }
    {
      try {
        const boost::json::value value = JsonForm::parse(text.mid(i, end - i + 1));
        if (value.is_object()) {
          const LocalSong song = LocalSong::fromJson(value.get_object());
          const QString form = pathForm(song.path());
          if (!form.isEmpty() && !paths.contains(form)) {
            paths.insert(form);
            out.append(song);
          }
        }
      } catch (const VirelError &) {
        // Not an entry: passed over.
      }
    }
    i = text.indexOf(u'{', end + 1);
  }
}

}  // namespace

QList<LocalSong> entriesIn(const PreferenceStore::Value &value) {
  QSet<QString> paths;
  QList<LocalSong> out;
  if (const QString *text = std::get_if<QString>(&value)) {
    scanText(*text, paths, out);
  } else if (const QStringList *texts = std::get_if<QStringList>(&value)) {
    for (const QString &element : *texts) scanText(element, paths, out);
  }
  return out;
}

QList<LocalSong> downloadedSongsMissingFrom(const QList<LocalSong> &entries, const QMap<QString, QString> &meta,
                                            const std::function<bool(const QString &)> &exists) {
  QSet<QString> paths;
  for (const LocalSong &entry : entries) paths.insert(pathForm(entry.path()));
  QList<LocalSong> out;
  for (auto it = meta.cbegin(); it != meta.cend(); ++it) {
    try {
      const boost::json::value value = JsonForm::parse(it.value());
      if (!value.is_object()) continue;
      const boost::json::object &object = value.get_object();
      const QString path = JsonForm::textOrAbsent(object, "localPath").value_or(QString());
      const QString form = pathForm(path);
      if (form.isEmpty() || paths.contains(form) || !exists(path)) continue;
      paths.insert(form);
      out.append(LocalSong(QStringLiteral("server_") + it.key(), JsonForm::textOrAbsent(object, "title").value_or(QString()),
                           JsonForm::textOrAbsent(object, "artist").value_or(QString()),
                           JsonForm::textOrAbsent(object, "album").value_or(QString()), path));
    } catch (const VirelError &) {
      // A record that cannot be read names no song.
    }
  }
  return out;
}

}  // namespace LibrarySalvage
