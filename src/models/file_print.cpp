/*
 * Reads and writes the stored fingerprint of a song file; a form that does not fit gives none
 * rather than an exception, so the song entry holding it still loads.
 */
#include "models/file_print.h"

#include "models/json_form.h"

std::optional<FilePrint> FilePrint::fromJson(const boost::json::value &value) {
  if (!value.is_object()) return std::nullopt;
  const boost::json::object &object = value.get_object();
  const boost::json::value *size = JsonForm::member(object, "size");
  const boost::json::value *audio = JsonForm::member(object, "audio");
  // A size such as 12.0 is a double to the parser and is refused like a text.
  if (!size || !size->is_int64() || size->get_int64() < 0 || !audio || !audio->is_string()) return std::nullopt;
  const boost::json::string &digest = audio->get_string();
  if (digest.empty()) return std::nullopt;
  return FilePrint{size->get_int64(), QByteArray(digest.data(), qsizetype(digest.size()))};
}

boost::json::object FilePrint::toJson() const {
  boost::json::object object;
  object["size"] = size;
  object["audio"] = boost::json::string_view(audio.constData(), size_t(audio.size()));
  return object;
}
