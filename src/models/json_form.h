#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "models/stored_text.h"

#include <boost/json.hpp>

#include <optional>
#include <string_view>

// Helpers for the records' JSON forms (Boost.JSON keeps members in insertion order and tells
// integers from doubles). Conversion failures throw DecodeError (services/errors.h).
namespace JsonForm {

namespace json = boost::json;

QString toQString(std::string_view text);
QString toQString(const json::string &text);
json::string toJsonString(const QString &text);

// Strict parse of UTF-8 JSON text; throws DecodeError on any syntax error or invalid UTF-8.
json::value parse(const QByteArray &utf8);
json::value parse(const QString &text);
// A stored value that must be a JSON list / object; throws DecodeError otherwise.
json::array decodeArray(const QString &text);
json::object decodeObject(const QString &text);
json::array decodeArray(const StoredText &text);
// The decoded value, or none when the text does not decode (the caller leaves it as it is).
std::optional<json::array> tryDecodeArray(const QString &text);
std::optional<json::object> tryDecodeObject(const QString &text);
// Compact JSON text (members in insertion order). Doubles keep Boost's form; records hold none.
QString serialize(const json::value &value);
QByteArray serializeUtf8(const json::value &value);
StoredText serializeText(const json::value &value);

// Member look-up: nullptr when the key is missing.
const json::value *member(const json::object &object, std::string_view key);
// True when the key is missing or holds null.
bool isAbsent(const json::object &object, std::string_view key);

// The text form of a value: text unchanged, integers in decimal, other numbers in their usual
// short decimal form, true/false, null -> "null", arrays and objects as compact JSON.
QString textForm(const json::value &value);
// Text form of a member; "null" when absent (as a missing value's text form reads).
QString textFormOf(const json::object &object, std::string_view key);
// Text form of a member, or `fallback` when absent.
QString textFormOr(const json::object &object, std::string_view key, const QString &fallback);

// "Text or absent": the member must be JSON text, missing or null; any other type throws.
std::optional<QString> textOrAbsent(const json::object &object, std::string_view key);
// "Integer or absent": the member must be a JSON integer (no fraction, no exponent), missing
// or null; any other type throws.
std::optional<qint64> integerOrAbsent(const json::object &object, std::string_view key);

// Date-times: ISO 8601 extended form, local time, no zone, milliseconds always and
// microseconds when not zero (2024-05-01T13:45:12.123). Parsing is lenient and answers none
// for text it cannot read.
QString formatDateTime(const QDateTime &dateTime);
std::optional<QDateTime> parseDateTime(const QString &text);

// Text elements of an array, in order; other elements are dropped.
QStringList textElements(const json::array &array);
json::array toJsonArray(const QStringList &texts);

}  // namespace JsonForm
