#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A stored text held as its UTF-8 bytes: the form the store file and the JSON reader and writer
// use, and half the size of the same text as a QString for the mostly ASCII texts the program
// stores (a large library's list of songs is several megabytes). Copies share the bytes. The
// bytes are always valid UTF-8: a StoredText is made from a QString, or from bytes that were
// checked.
//
// A text may be packed (compressed; a library's list shrinks to about a tenth): it then reads
// the same, and each read unpacks it, on the thread that reads. Pack and read a large text on a
// worker thread.
class StoredText {
 public:
  StoredText() = default;
  // `text` with each lone surrogate (which has no UTF-8 form) replaced.
  static StoredText fromString(const QString &text) { return StoredText(text.toUtf8()); }
  // None when `utf8` is not valid UTF-8.
  static std::optional<StoredText> fromUtf8(QByteArray utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    return StoredText(std::move(utf8));
  }

  // The text's bytes (unpacked when it is packed: a copy of its own each time).
  QByteArray utf8() const;
  QString toString() const { return QString::fromUtf8(utf8()); }
  // The size of the text's bytes (also when packed).
  qsizetype byteSize() const { return m_size; }
  bool isEmpty() const { return m_size == 0; }

  // The same text packed (itself when it is packed already).
  StoredText packed() const;
  bool isPacked() const { return m_packed; }
  // The memory the text takes, packed or not.
  qsizetype heldBytes() const { return m_bytes.size(); }

  // True when one was copied from the other, or packed from it: equal without comparing them.
  bool isSharedWith(const StoredText &other) const {
    return m_bytes.isSharedWith(other.m_bytes) || (m_origin && m_origin == other.m_origin);
  }
  friend bool operator==(const StoredText &a, const StoredText &b);

  // Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
  static bool isValidUtf8(const QByteArray &bytes);

 private:
  explicit StoredText(QByteArray utf8)
      : m_bytes(std::move(utf8)), m_origin(std::make_shared<const char>('\0')), m_size(m_bytes.size()) {}
  QByteArray m_bytes;  // the UTF-8 bytes, or their packed form
  // What the text and its packed form share: a text packed meanwhile is still known as the
  // same text without unpacking it.
  std::shared_ptr<const char> m_origin;
  qsizetype m_size = 0;
  bool m_packed = false;
};
