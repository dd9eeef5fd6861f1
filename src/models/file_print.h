#pragma once

#include <QByteArray>

#include <boost/json.hpp>

#include <optional>

// What a song file's bytes looked like when the folder sync last read them: the file's size and a
// digest of a bounded window of its audio bytes (the bytes between the leading tag and the
// trailing tags). Derived from the file and rebuilt from it whenever missing; kept with the
// library entry under "print" so that the file is recognised after it was renamed or moved.
struct FilePrint {
  qint64 size = -1;
  QByteArray audio;  // the digest, in hexadecimal

  // Lenient: none unless `value` is an object with a non-negative "size" and a text "audio".
  static std::optional<FilePrint> fromJson(const boost::json::value &value);
  // "size", "audio", in this order.
  boost::json::object toJson() const;

  friend bool operator==(const FilePrint &, const FilePrint &) = default;
};
