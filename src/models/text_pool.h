#pragma once

#include <QSet>
#include <QString>

// Equal texts made one shared text. A library's songs name a few artists, albums and genres
// many times over: decoded through one pool, each of them is held once, however many songs
// name it. One pool per decode, used from one thread.
class TextPool {
 public:
  // `text`, or the equal text the pool holds already (sharing its characters).
  QString shared(QString text) {
    if (text.isEmpty()) return text;
    if (const auto it = m_texts.constFind(text); it != m_texts.cend()) return *it;
    m_texts.insert(text);
    return text;
  }

 private:
  QSet<QString> m_texts;
};
