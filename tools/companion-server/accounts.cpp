/*
 * Registers, signs in, changes and deletes accounts, answering each request with an HTTP status
 * and a JSON body. A method that changes something edits a copy of the whole state and hands it to
 * commit, which saves the copy and then puts it in place of m_state. Registration and login both
 * end in newSession, which makes the token; requests that carry a token find their user through
 * userFor. Password hashing is slow and runs with m_mutex free, so login and removal lock twice.
 * The helpers commit, userFor and newSession do not lock: their callers must already hold the
 * mutex.
 */
#include "accounts.h"

#include "util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace json = boost::json;

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 64;
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kMinPasswordCharacters = 4;  // what the program's sign-up form asks for

const char *const kInvalidSession = "Oturum geçersiz. Lütfen yeniden giriş yapın.";
const char *const kWrongLogin = "E-posta veya şifre hatalı.";
const char *const kBadRequest = "İstek gövdesi geçerli bir JSON nesnesi değil.";

// Turns each pair of hex digits into one byte: "0aff" becomes the two bytes 0x0A and 0xFF. Text of
// odd length throws, as does a pair that std::stoi cannot read.
std::string fromHex(const std::string &hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("bad hex text");
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = char(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  }
  return out;
}

// Takes the raw salt, so callers decode the stored hex first, and returns the 64 result bytes as
// hex text, the form kept in PasswordHash.
std::string pbkdf2(const std::string &password, const std::string &salt, int iterations) {
  unsigned char out[kHashBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()),
                        iterations, EVP_sha512(), int(kHashBytes), out) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return util::toHex(out, kHashBytes);
}

// Wall-clock time rather than a steady clock, because createdAt is saved in the file and must
// still be comparable after a restart.
std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Characters of a UTF-8 text (continuation bytes not counted).
std::size_t characterCount(const std::string &text) {
  // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. "şifr" is five
  // bytes, but the second byte of "ş" (0x9F) is not counted, so the result is 4.
  return std::size_t(std::count_if(text.begin(), text.end(),
                                   [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Only a rough check: some text on both sides of the first @ and no white space. "a@b" passes;
// "@b", "a@" and an empty text do not.
bool plausibleEmail(const std::string &email) {
  const auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find_first_of(" \t\r\n") == std::string::npos;
}

// The returned reference points into `object`, which must outlive it. The constructor catches the
// exception and adds the file name to its text.
const json::string &requireString(const json::object &object, const char *key) {
  const auto *value = object.if_contains(key);
  if (!value || !value->is_string()) throw std::runtime_error(std::string("missing ") + key);
  return value->as_string();
}

}  // namespace

AccountStore::AccountStore(std::string file, int iterations)
    : m_file(std::move(file)), m_iterations(std::max(1, iterations)) {
  // No file yet means an empty store; the first commit writes the file.
  if (!std::filesystem::exists(m_file)) return;
  std::ifstream in(m_file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + m_file);
  std::stringstream buffer;
  buffer << in.rdbuf();
  boost::system::error_code ec;
  json::value root = json::parse(buffer.str(), ec);
  if (ec || !root.is_object()) throw std::runtime_error(m_file + " is not an accounts file");
  // The lookups below throw when a member is absent or has the wrong type. Any such error rejects
  // the whole file, so the store does not start with only some of its accounts.
  try {
    for (const auto &entry : root.at("users").as_array()) {
      const auto &o = entry.as_object();
      const auto &pw = o.at("password").as_object();
      User user{std::string(requireString(o, "id")), std::string(requireString(o, "name")),
                std::string(requireString(o, "email")),
                PasswordHash{std::string(requireString(pw, "salt")), std::string(requireString(pw, "hash")),
                             int(pw.at("iterations").as_int64())}};
      if (user.password.iterations < 1) throw std::runtime_error("bad iteration count");
      m_state.users.push_back(std::move(user));
    }
    for (const auto &entry : root.at("sessions").as_array()) {
      const auto &o = entry.as_object();
      // Files written before sessions had a time: their sign-ins count from now.
      const auto *created = o.if_contains("createdAt");
      m_state.sessions.push_back(Session{std::string(requireString(o, "tokenHash")),
                                         std::string(requireString(o, "userId")),
                                         created && created->is_int64() ? created->as_int64() : nowSeconds()});
    }
  } catch (const std::exception &e) {
    throw std::runtime_error(m_file + " is not an accounts file (" + e.what() + ")");
  }
}

// Reads nothing but m_iterations, which is set at construction, so it can run without the mutex.
// The salt is kept as hex but hashed as raw bytes; checkPassword has to decode it the same way or
// no password would match.
AccountStore::PasswordHash AccountStore::hashPassword(const std::string &password) const {
  PasswordHash result;
  result.salt = util::randomHex(kSaltBytes);
  result.iterations = m_iterations;
  result.hash = pbkdf2(password, fromHex(result.salt), result.iterations);
  return result;
}

// Hashes with the salt and iteration count stored beside the hash, not with m_iterations, so
// passwords hashed at another cost still match.
bool AccountStore::checkPassword(const std::string &password, const PasswordHash &stored) {
  const std::string computed = pbkdf2(password, fromHex(stored.salt), stored.iterations);
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where the texts differ.
  return computed.size() == stored.hash.size() &&
         CRYPTO_memcmp(computed.data(), stored.hash.data(), computed.size()) == 0;
}

// The user as clients see it. The password hash is left out, so use this form for every answer
// that contains a user.
json::object AccountStore::publicForm(const User &user) {
  return json::object{{"id", user.id}, {"name", user.name}, {"email", user.email}};
}

// The caller must hold m_mutex. Sessions are written in vector order and read back in that order,
// which keeps them oldest first across a restart, as newSession needs.
void AccountStore::commit(State next) {
  json::array users;
  for (const auto &u : next.users) {
    users.push_back(json::object{
        {"id", u.id},
        {"name", u.name},
        {"email", u.email},
        {"password", json::object{{"algorithm", "pbkdf2-hmac-sha512"},
                                  {"iterations", u.password.iterations},
                                  {"salt", u.password.salt},
                                  {"hash", u.password.hash}}}});
  }
  json::array sessions;
  for (const auto &s : next.sessions)
    sessions.push_back(json::object{{"tokenHash", s.tokenHash}, {"userId", s.userId}, {"createdAt", s.createdAt}});
  const json::object root{{"version", 1}, {"users", std::move(users)}, {"sessions", std::move(sessions)}};
  // The write comes before the assignment: if it throws, m_state still matches what was last
  // saved.
  util::writeFileAtomically(m_file, json::serialize(root));
  m_state = std::move(next);
}

// The caller must hold m_mutex, and the index is good only until m_state is next replaced.
// Sessions are matched by the hash of the token, and an expired one is passed over as if it were
// not there.
std::optional<std::size_t> AccountStore::userFor(const std::string &token) const {
  if (token.empty()) return std::nullopt;
  const std::string tokenHash = util::sha256Hex(token);
  const std::int64_t now = nowSeconds();
  for (const auto &s : m_state.sessions) {
    if (expired(s, now)) continue;
    if (s.tokenHash.size() == tokenHash.size() &&
        CRYPTO_memcmp(s.tokenHash.data(), tokenHash.data(), tokenHash.size()) == 0) {
      for (std::size_t i = 0; i < m_state.users.size(); ++i)
        if (m_state.users[i].id == s.userId) return i;
    }
  }
  return std::nullopt;
}

// Adds a sign-in for `user` to `next` and commits everything in one write, so changes the caller
// already made to `next` are saved with it or not at all. The plain token appears only in this
// answer; the state receives its hash.
AccountStore::Answer AccountStore::newSession(State next, const User &user) {
  const std::string token = util::randomHex(kTokenBytes);
  const std::int64_t now = nowSeconds();
  // Ended sign-ins go; of this account's sign-ins the newest kMaxSessionsPerUser - 1 stay
  // beside the new one (sessions are kept oldest first).
  std::erase_if(next.sessions, [&](const Session &s) { return expired(s, now); });
  std::size_t own = std::size_t(std::count_if(next.sessions.begin(), next.sessions.end(),
                                              [&](const Session &s) { return s.userId == user.id; }));
  // With 10 live sign-ins the oldest is erased, leaving 9 before the new one makes 10 again.
  // Sessions of other users are stepped over, and erase returns the next position, so the iterator
  // is advanced only in the other branch.
  for (auto it = next.sessions.begin(); own >= kMaxSessionsPerUser && it != next.sessions.end();) {
    if (it->userId == user.id) {
      it = next.sessions.erase(it);
      --own;
    } else {
      ++it;
    }
  }
  next.sessions.push_back(Session{util::sha256Hex(token), user.id, now});
  // `user` may live in the current state, which commit replaces: build the answer first.
  Answer answer{200, json::object{{"user", publicForm(user)}, {"token", token}}};
  commit(std::move(next));
  return answer;
}

// The cheap checks come first, so a request with a bad name, address or password is refused before
// the slow hash is computed.
AccountStore::Answer AccountStore::registerUser(const json::object &request) {
  const std::string name = util::trim(util::stringMember(request, "name").value_or(""));
  const std::string email = util::trim(util::stringMember(request, "email").value_or(""));
  const std::optional<std::string> password = util::stringMember(request, "password");
  if (name.empty()) return Answer{400, {{"error", "İsim boş olamaz."}}};
  if (!plausibleEmail(email)) return Answer{400, {{"error", "Geçerli bir e-posta adresi girin."}}};
  if (!password || characterCount(*password) < kMinPasswordCharacters)
    return Answer{400, {{"error", "Şifre en az 4 karakter olmalı."}}};

  // The slow hash runs outside the lock so that other requests are not held up.
  const PasswordHash hash = hashPassword(*password);
  std::lock_guard lock(m_mutex);
  // The address is looked up after the hash, under the same lock as the commit. Two simultaneous
  // registrations of one address therefore cannot both succeed: the second finds the first and
  // gets 409. Case is ignored in the comparison, but the address is stored as typed.
  const std::string key = util::asciiLower(email);
  for (const auto &u : m_state.users)
    if (util::asciiLower(u.email) == key) return Answer{409, {{"error", "Bu e-posta adresi zaten kayıtlı."}}};
  User user{"u_" + util::randomHex(8), name, email, hash};
  State next = m_state;
  next.users.push_back(user);
  // newSession answers 200, as login needs; a new account is reported as 201.
  Answer answer = newSession(std::move(next), user);
  answer.status = 201;
  return answer;
}

// Copies the user out under the lock, checks the password without it, then locks again to create
// the session.
AccountStore::Answer AccountStore::login(const json::object &request) {
  const std::string email = util::asciiLower(util::trim(util::stringMember(request, "email").value_or("")));
  const std::string password = util::stringMember(request, "password").value_or("");
  std::optional<User> user;
  {
    std::lock_guard lock(m_mutex);
    for (const auto &u : m_state.users)
      if (util::asciiLower(u.email) == email) user = u;
  }
  // An unknown address costs as much time as a wrong password.
  static const PasswordHash dummy = hashPassword("not a password");
  // checkPassword stands on the left of && so that it runs for unknown addresses too. has_value()
  // then refuses them, even if the password given happens to match the dummy hash.
  const bool ok = checkPassword(password, user ? user->password : dummy) && user.has_value();
  if (!ok) return Answer{401, {{"error", kWrongLogin}}};

  std::lock_guard lock(m_mutex);
  // The account may have been removed while the password was being checked, so it is looked up
  // again by id.
  const auto still = std::find_if(m_state.users.begin(), m_state.users.end(),
                                  [&](const User &u) { return u.id == user->id; });
  if (still == m_state.users.end()) return Answer{401, {{"error", kWrongLogin}}};
  const User found = *still;
  return newSession(m_state, found);
}

AccountStore::Answer AccountStore::me(const std::string &token) {
  std::lock_guard lock(m_mutex);
  const auto index = userFor(token);
  if (!index) return Answer{401, {{"error", kInvalidSession}}};
  return Answer{200, {{"user", publicForm(m_state.users[*index])}}};
}

// Only the name can be changed; other members are ignored. All edits go to `next`, so an early
// return leaves the stored user as it was.
AccountStore::Answer AccountStore::update(const std::string &token, const json::object &request) {
  std::lock_guard lock(m_mutex);
  const auto index = userFor(token);
  if (!index) return Answer{401, {{"error", kInvalidSession}}};
  State next = m_state;
  User &user = next.users[*index];
  if (const auto *name = request.if_contains("name")) {
    if (!name->is_string()) return Answer{400, {{"error", kBadRequest}}};
    const std::string trimmed = util::trim(name->as_string());
    if (trimmed.empty()) return Answer{400, {{"error", "İsim boş olamaz."}}};
    user.name = trimmed;
  }
  // `user` refers into `next`, so the answer is taken from it before `next` is moved away.
  const json::object form = publicForm(user);
  commit(std::move(next));
  return Answer{200, {{"user", form}}};
}

AccountStore::Answer AccountStore::logout(const std::string &token) {
  std::lock_guard lock(m_mutex);
  // An expired or unknown token gets 401 here. Otherwise only the session of this token ends, and
  // the user's other sign-ins stay.
  if (!userFor(token)) return Answer{401, {{"error", kInvalidSession}}};
  const std::string tokenHash = util::sha256Hex(token);
  State next = m_state;
  std::erase_if(next.sessions, [&](const Session &s) { return s.tokenHash == tokenHash; });
  commit(std::move(next));
  return Answer{200, {{"ok", true}}};
}

// A valid token is not enough to delete an account: the password is asked for again, and a wrong
// one gives 403 rather than 401.
AccountStore::Answer AccountStore::remove(const std::string &token, const json::object &request) {
  std::optional<User> user;
  {
    std::lock_guard lock(m_mutex);
    const auto index = userFor(token);
    if (!index) return Answer{401, {{"error", kInvalidSession}}};
    user = m_state.users[*index];
  }
  if (!checkPassword(util::stringMember(request, "password").value_or(""), user->password))
    return Answer{403, {{"error", "Şifre hatalı."}}};

  // The state may have changed during the password check, so the copy is taken afresh and entries
  // are erased by id, not by the earlier index. If a parallel request has already removed the
  // account, nothing matches and the answer is still 200.
  std::lock_guard lock(m_mutex);
  State next = m_state;
  std::erase_if(next.users, [&](const User &u) { return u.id == user->id; });
  std::erase_if(next.sessions, [&](const Session &s) { return s.userId == user->id; });
  commit(std::move(next));
  return Answer{200, {{"ok", true}}};
}
