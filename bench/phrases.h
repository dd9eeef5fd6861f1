#pragma once

// Made-up names for the generated libraries of the benchmarks: a few words, in English and
// Turkish spellings (dotted and dotless i, letters with cedilla and breve), drawn the same way
// on every run.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

class Phrases {
 public:
  explicit Phrases(quint32 seed) : m_random(seed) {}

  // `words` words, one space apart.
  QString next(int words) {
    static const char *const kWords[] = {"Işık", "ılık", "İpek", "iz",    "Çağ",  "Ömer", "Şarkı",
                                         "Güz",  "The",  "Love", "Night", "Road", "Blue", "Zeki",
                                         "Ağaç", "Deniz", "Fire", "Sun",  "Rain", "Üzüm"};
    QStringList parts;
    for (int i = 0; i < words; ++i) parts.append(QString::fromUtf8(kWords[m_random.bounded(20)]));
    return parts.join(u' ');
  }
  QRandomGenerator &random() { return m_random; }

 private:
  QRandomGenerator m_random;
};
