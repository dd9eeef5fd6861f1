/*
 * Packs, unpacks and compares stored texts, and checks the bytes fromUtf8() is given. Equality
 * tries the cheap tests first and unpacks only when one text is packed and the other is not.
 */
#include "models/stored_text.h"

#include <cstring>

QByteArray StoredText::utf8() const { return m_packed ? qUncompress(m_bytes) : m_bytes; }

StoredText StoredText::packed() const {
  if (m_packed) return *this;
  StoredText text;
  // The fastest packing: a list of songs repeats its member names and folders, and shrinks
  // about tenfold even so.
  text.m_bytes = qCompress(m_bytes, 1);
  // The size stays that of the unpacked text, so byteSize() and the size test in operator== work
  // across both forms.
  text.m_size = m_size;
  text.m_packed = true;
  text.m_origin = m_origin;
  return text;
}

bool operator==(const StoredText &a, const StoredText &b) {
  if (a.isSharedWith(b)) return true;
  if (a.m_size != b.m_size) return false;
  // Packing uses one fixed level, so two packed texts can be compared by their packed bytes.
  if (a.m_packed == b.m_packed) return a.m_bytes == b.m_bytes;
  return a.utf8() == b.utf8();
}

bool StoredText::isValidUtf8(const QByteArray &bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    // Mostly ASCII: eight bytes at a time while none has its high bit set.
    for (quint64 word; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0);) i += 8;
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    if ((c & 0xE0) == 0xC0) { length = 2; code = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { length = 3; code = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { length = 4; code = c & 0x07; }
    else return false;
    // A sequence cut off at the end is rejected before its missing bytes are read.
    if (i + length > n) return false;
    for (int k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so it is refused as
    // overlong.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}
