#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The accounts of the companion server, kept in one JSON file.
//
// Passwords are stored only as PBKDF2-HMAC-SHA512 hashes with a random 16-byte salt per
// account. A session token is 256 random bits (64 hex digits); the file keeps only the
// SHA-256 of each token, so reading the file does not sign anyone in. Every change rewrites
// the file atomically; a change that cannot be written is not made.
class AccountStore {
 public:
  struct Answer {
    int status = 200;
    boost::json::object body;
  };

  // Loads `file` when it exists. Throws std::runtime_error when it cannot be read or is not
  // an accounts file, so that a damaged file is never overwritten.
  // `iterations`: the password hash's cost (PBKDF2 rounds) for new passwords; stored passwords
  // keep the cost they were hashed with.
  explicit AccountStore(std::string file, int iterations = kIterations);

  Answer registerUser(const boost::json::object &request);
  Answer login(const boost::json::object &request);
  Answer me(const std::string &token);
  Answer update(const std::string &token, const boost::json::object &request);
  Answer logout(const std::string &token);
  Answer remove(const std::string &token, const boost::json::object &request);

  static constexpr int kIterations = 210000;
  // Sign-ins kept per account: a new one beyond this ends the oldest.
  static constexpr std::size_t kMaxSessionsPerUser = 10;
  // A token is accepted this long after its sign-in (30 days).
  static constexpr std::int64_t kTokenLifetimeSeconds = 30LL * 24 * 60 * 60;

 private:
  struct PasswordHash {
    std::string salt;  // hex
    std::string hash;  // hex
    int iterations = kIterations;
  };
  struct User {
    std::string id;
    std::string name;
    std::string email;
    PasswordHash password;
  };
  struct Session {
    std::string tokenHash;  // SHA-256 hex of the token
    std::string userId;
    std::int64_t createdAt = 0;  // seconds since the epoch
  };
  struct State {
    std::vector<User> users;
    std::vector<Session> sessions;
  };

  PasswordHash hashPassword(const std::string &password) const;
  static bool checkPassword(const std::string &password, const PasswordHash &stored);
  static boost::json::object publicForm(const User &user);
  static bool expired(const Session &session, std::int64_t now) {
    return now - session.createdAt > kTokenLifetimeSeconds;
  }

  // Writes `next` to the file, then makes it the current state. Throws on failure.
  void commit(State next);
  // The signed-in user's index for `token`; none for a missing or unknown token.
  std::optional<std::size_t> userFor(const std::string &token) const;
  Answer newSession(State next, const User &user);

  std::string m_file;
  int m_iterations = kIterations;
  mutable std::mutex m_mutex;
  State m_state;
};
