#pragma once

#include <boost/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace util {

// Answers with a JSON body ("application/json; charset=utf-8").
void sendJson(httplib::Response &res, int status, const boost::json::value &body);
// Answers {"error": message} with the given status.
void sendError(httplib::Response &res, int status, std::string_view message);

// A request body that is a JSON object; none when it is not valid UTF-8 JSON or not an object.
std::optional<boost::json::object> parseObject(std::string_view text);
// The member as a string; none when it is missing or of another type.
std::optional<std::string> stringMember(const boost::json::object &object, std::string_view key);

// `text` with every byte sequence that is not valid UTF-8 replaced by U+FFFD (file names on
// disk are bytes; answers must be UTF-8).
std::string validUtf8(std::string_view text);

std::string trim(std::string_view text);
std::string asciiLower(std::string_view text);

std::string toHex(const unsigned char *bytes, std::size_t size);
// Lower-case hex of the SHA-256 digest of `data`.
std::string sha256Hex(std::string_view data);
// `size` bytes from the system's cryptographic random source, as hex. Throws when it fails.
std::string randomHex(std::size_t size);

// Replaces `path` with `content` atomically: a temporary file in the same folder (mode 0600),
// flushed to disk, then renamed over the old file. Throws std::runtime_error on failure and
// leaves the old file untouched.
void writeFileAtomically(const std::string &path, std::string_view content);

}  // namespace util
