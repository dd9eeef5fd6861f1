/*
 * Builds the JSON answers, checks and cleans text, makes digests and random ids in hex, and
 * replaces files on disk. The functions keep no state between calls. Errors travel in two ways:
 * the JSON readers return none for unsuitable input, while hashing, random bytes and file writing
 * throw std::runtime_error.
 */
#include "util.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace util {

void sendJson(httplib::Response &res, int status, const boost::json::value &body) {
  res.status = status;
  res.set_content(boost::json::serialize(body), "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, int status, std::string_view message) {
  sendJson(res, status, boost::json::object{{"error", message}});
}

// The whole text has to be one JSON value: "{} x" gives none. The object is moved out of the local
// value, which saves a deep copy.
std::optional<boost::json::object> parseObject(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec || !value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

// A JSON null counts as another type and gives none, while "" is returned as an empty string, so
// callers can tell the two apart.
std::optional<std::string> stringMember(const boost::json::object &object, std::string_view key) {
  const auto *value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

std::string validUtf8(std::string_view text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The range is narrowed below for leads where some second bytes would give an overlong form
    // (E0, F0), a surrogate (ED) or a code point above U+10FFFF (F4).
    unsigned int low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // A length of 0 marks a byte that can't start a character. The size check comes first so that
    // a sequence cut off at the end is never read past the text.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = byte(i + k);
      valid = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      // Only one byte is skipped, as the next may start a valid character: C3 41 becomes U+FFFD
      // and "A".
      ++i;
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Bytes outside A-Z stay as they are, whatever the locale, so UTF-8 text remains valid.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string toHex(const unsigned char *bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: the byte 0xAF gives "af".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return toHex(digest, length);
}

std::string randomHex(std::size_t size) {
  std::string bytes(size, '\0');
  auto *raw = reinterpret_cast<unsigned char *>(bytes.data());
  if (RAND_bytes(raw, int(size)) != 1) throw std::runtime_error("no random bytes available");
  return toHex(raw, size);
}

// The order carries the guarantee: write, flush, close, rename. Until the rename, `path` still
// names the old content.
void writeFileAtomically(const std::string &path, std::string_view content) {
  const std::filesystem::path target(path);
  // A bare file name has no parent, so "." stands in. The temporary file shares the folder because
  // a rename can't cross file systems.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp writes the name it chose over the X's in `temp`, which the later steps and messages
  // then use.
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw std::runtime_error("cannot create " + temp + ": " + std::strerror(errno));
  // Saves errno first, since close and unlink may change it. It throws every time, so the code
  // after a call to it runs only on success.
  const auto fail = [&](const char *what) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw std::runtime_error(std::string(what) + " " + temp + ": " + std::strerror(err));
  };
  if (fchmod(fd, 0600) != 0) fail("cannot protect");
  std::size_t written = 0;
  // write may accept only a part: after 4096 of 10000 bytes the next round goes on at 4096. An
  // interruption by a signal is simply tried again.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    written += std::size_t(n);
  }
  // Without this flush, a crash after the rename could leave the new name on incomplete data.
  if (fsync(fd) != 0) fail("cannot flush");
  // `fail` is not used here because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot close " + temp + ": " + std::strerror(err));
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot replace " + path + ": " + std::strerror(err));
  }
  // Make the rename itself durable.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  // Errors are ignored from here on: the file is already replaced, and throwing would tell the
  // caller that the old one is still there.
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace util
