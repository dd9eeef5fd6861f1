#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The search keys of a list of songs, in the list's order: each song's folded title, artist and
// album (see SearchScreenController::searchKey), held as one UTF-8 text with the place where
// each key begins. A key per text would take three times the memory with a large library.
class SearchKeys {
 public:
  // Between the fields of a key; a query holding it is compared field by field.
  static constexpr char kFieldSeparator = '\x1f';

  void reserve(qsizetype keys) { m_starts.reserve(keys + 1); }
  void append(const QString &key) {
    if (m_starts.isEmpty()) m_starts.append(0);
    m_text.append(key.toUtf8());
    m_starts.append(qint32(m_text.size()));
  }
  // Done appending: the text takes no more room than it needs.
  void squeeze() {
    m_text.squeeze();
    m_starts.squeeze();
  }
  qsizetype size() const { return m_starts.isEmpty() ? 0 : m_starts.size() - 1; }
  QByteArrayView at(qsizetype position) const {
    return QByteArrayView(m_text).sliced(m_starts.at(position), m_starts.at(position + 1) - m_starts.at(position));
  }
  // Whether the key at `position` holds the folded query `utf8` (a query, as the key, in UTF-8:
  // a part of the one text is a part of the other).
  bool matches(qsizetype position, QByteArrayView utf8) const { return keyMatches(at(position), utf8); }

  static bool keyMatches(QByteArrayView key, QByteArrayView query) {
    if (!query.contains(kFieldSeparator)) return key.contains(query);
    // Such a query could match across two fields of the joined key: compare each on its own.
    for (qsizetype begin = 0; begin <= key.size();) {
      qsizetype end = key.indexOf(kFieldSeparator, begin);
      if (end < 0) end = key.size();
      if (key.sliced(begin, end - begin).contains(query)) return true;
      begin = end + 1;
    }
    return false;
  }

 private:
  QByteArray m_text;
  QList<qint32> m_starts;  // where each key begins, and where the last one ends
};
