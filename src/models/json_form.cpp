/*
 * Carries data between JSON text, Boost.JSON values and the toolkit's types. Stored text enters
 * through parse, and decodeArray and decodeObject add a check of the outermost type. Records then
 * pick out members in two ways: the textForm family turns whatever it finds into text, while
 * textOrAbsent and integerOrAbsent throw on a wrong type. On the way out, serialize and its
 * variants write a value as compact text. Date-times travel as plain texts in local time.
 */
#include "models/json_form.h"

#include "foundation/errors.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <limits>

namespace JsonForm {

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString toQString(const json::string &text) { return toQString(std::string_view(text)); }

json::string toJsonString(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  return json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

json::value parse(const QByteArray &utf8) {
  boost::system::error_code error;
  json::value value = json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), error);
  if (error) throw DecodeError(QStringLiteral("invalid JSON: %1").arg(QString::fromStdString(error.message())));
  return value;
}

json::value parse(const QString &text) {
  // Encoded and parsed a piece at a time: a large value is never held twice over as UTF-8, and
  // a damaged one is refused at its first bad piece.
  constexpr qsizetype kPiece = 1 << 15;
  json::stream_parser parser;
  // One encoder serves all the pieces because it remembers a surrogate pair split at a border: the
  // first half is held back and written with the second from the next piece.
  QStringEncoder encoder(QStringEncoder::Utf8);
  QByteArray piece;
  boost::system::error_code error;
  for (qsizetype at = 0; at < text.size() && !error; at += kPiece) {
    const qsizetype length = std::min(kPiece, text.size() - at);
    piece.resize(length * 3);
    const char *end = encoder.appendToBuffer(piece.data(), QStringView(text).mid(at, length));
    parser.write(piece.constData(), size_t(end - piece.constData()), error);
  }
  // Only the end of the text shows that a value is incomplete: "[1," passes the loop and is
  // refused here, as is an empty text, which never enters it.
  if (!error) parser.finish(error);
  if (error) throw DecodeError(QStringLiteral("invalid JSON: %1").arg(QString::fromStdString(error.message())));
  return parser.release();
}

json::array decodeArray(const QString &text) {
  json::value value = parse(text);
  if (!value.is_array()) throw DecodeError(QStringLiteral("stored value is not a JSON list"));
  // get_array() refers into the local value; without the move the return would copy the whole
  // list.
  return std::move(value.get_array());
}

json::array decodeArray(const StoredText &text) {
  json::value value = parse(text.utf8());
  if (!value.is_array()) throw DecodeError(QStringLiteral("stored value is not a JSON list"));
  return std::move(value.get_array());
}

json::object decodeObject(const QString &text) {
  json::value value = parse(text);
  if (!value.is_object()) throw DecodeError(QStringLiteral("stored value is not a JSON object"));
  return std::move(value.get_object());
}

std::optional<json::array> tryDecodeArray(const QString &text) {
  try {
    return decodeArray(text);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::optional<json::object> tryDecodeObject(const QString &text) {
  try {
    return decodeObject(text);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QByteArray serializeUtf8(const json::value &value) {
  const std::string text = json::serialize(value);
  return QByteArray(text.data(), qsizetype(text.size()));
}

QString serialize(const json::value &value) { return QString::fromUtf8(serializeUtf8(value)); }

StoredText serializeText(const json::value &value) {
  // The writer copies the texts' bytes as they are: checked, so that only UTF-8 is stored.
  std::optional<StoredText> text = StoredText::fromUtf8(serializeUtf8(value));
  if (!text) throw DecodeError(QStringLiteral("a text to store is not valid UTF-8"));
  return *text;
}

// The pointer leads into `object` and lasts only until that is changed or destroyed. A key holding
// null gives a pointer to the null value, not nullptr; isAbsent treats both alike.
const json::value *member(const json::object &object, std::string_view key) {
  return object.if_contains(key);
}

bool isAbsent(const json::object &object, std::string_view key) {
  const json::value *v = member(object, key);
  return v == nullptr || v->is_null();
}

namespace {

QString doubleText(double d) {
  // to_chars would write these as "nan" and "inf", and the last step would then add ".0" to them.
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  if (ec != std::errc()) return QString::number(d);
  QString text = QString::fromLatin1(buffer, end - buffer);
  // Keeps a whole double apart from an integer: 3.0 leaves to_chars as "3" and becomes "3.0",
  // while 1e22 is already "1e+22" and stays so.
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

[[noreturn]] void wrongType(std::string_view key, const char *expected) {
  throw DecodeError(QStringLiteral("\"%1\" must be %2").arg(toQString(key), QLatin1String(expected)));
}

}  // namespace

QString textForm(const json::value &value) {
  switch (value.kind()) {
    case json::kind::string: return toQString(value.get_string());
    case json::kind::int64: return QString::number(value.get_int64());
    case json::kind::uint64: return QString::number(value.get_uint64());
    case json::kind::double_: return doubleText(value.get_double());
    case json::kind::bool_: return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::kind::null: return QStringLiteral("null");
    // Qualified since the argument's namespace would otherwise bring in boost::json::serialize as
    // a second candidate. Texts inside the list or object keep their quotes, unlike a text on its
    // own.
    default: return JsonForm::serialize(value);
  }
}

QString textFormOf(const json::object &object, std::string_view key) {
  const json::value *v = member(object, key);
  return v ? textForm(*v) : QStringLiteral("null");
}

QString textFormOr(const json::object &object, std::string_view key, const QString &fallback) {
  if (isAbsent(object, key)) return fallback;
  return textForm(*member(object, key));
}

std::optional<QString> textOrAbsent(const json::object &object, std::string_view key) {
  const json::value *v = member(object, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongType(key, "text");
  return toQString(v->get_string());
}

std::optional<qint64> integerOrAbsent(const json::object &object, std::string_view key) {
  const json::value *v = member(object, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  // The parser yields uint64 only for numbers above 9223372036854775807, which end in the throw;
  // the second test takes smaller unsigned values set by code. 5.0 is a double and throws too.
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64() && v->get_uint64() <= uint64_t(std::numeric_limits<qint64>::max()))
    return qint64(v->get_uint64());
  wrongType(key, "an integer");
}

// An invalid date-time gives an empty text, which parseDateTime answers with none.
QString formatDateTime(const QDateTime &dateTime) {
  // Local time, no zone designator. Sub-millisecond digits are never held, so the optional
  // microsecond digits are never written.
  return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseDateTime(const QString &input) {
  // The separators are optional and letters may be lower case, so "20240501t134512z" reads like
  // "2024-05-01T13:45:12Z". Groups 1 to 8 are year, month, day, hour, minute, second, fraction and
  // zone; a zone needs at least an hour before it.
  static const QRegularExpression form(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|[+-]\d\d(?::?\d\d)?)?)?$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = form.match(input.trimmed());
  if (!m.hasMatch()) return std::nullopt;

  const int year = m.captured(1).toInt();
  const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  // The fraction is cut or filled to three digits, not rounded: "5" becomes 500 and "123987"
  // becomes 123.
  const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
  if (hour > 24 || minute > 59 || second > 59) return std::nullopt;

  QDateTime result;
  const QString zone = m.captured(8);
  // Hour 24 is the end of the day, which QTime cannot hold: 2024-05-01T24:00 is built as 00:00 of
  // that day and moved on to 2024-05-02 by addDays below.
  const QTime time(hour == 24 ? 0 : hour, minute, second, ms);
  if (!time.isValid()) return std::nullopt;
  if (zone.isEmpty()) {
    result = QDateTime(date, time);  // local time
  } else {
    int offsetSeconds = 0;
    if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) != 0) {
      // "+05:30" becomes "+0530": hours 05, minutes 30, offset 19800 seconds. "-03" has no minute
      // digits and gives -10800.
      const QString digits = QString(zone).remove(u':');
      const int hours = digits.mid(1, 2).toInt();
      const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
      offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    result = QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
  }
  if (hour == 24) result = result.addDays(1);
  if (!result.isValid()) return std::nullopt;
  return result;
}

// Dropped elements leave no gap, so positions in the result need not match those in the array.
QStringList textElements(const json::array &array) {
  QStringList texts;
  texts.reserve(qsizetype(array.size()));
  for (const json::value &element : array)
    if (element.is_string()) texts.append(toQString(element.get_string()));
  return texts;
}

json::array toJsonArray(const QStringList &texts) {
  json::array array;
  array.reserve(size_t(texts.size()));
  for (const QString &text : texts) array.emplace_back(toJsonString(text));
  return array;
}

}  // namespace JsonForm
