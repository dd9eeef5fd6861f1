#pragma once

#include <boost/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

// Misbehaviour on demand, for the client's tests only. Switched on by --test-faults; when
// off, none of this is reachable. The control requests:
//   POST /__test/faults  {"faults": [FAULT, ...]}  replaces the active faults
//   POST /__test/reset                              no faults, releases held answers, clears the log
//   GET  /__test/requests                           the requests received since the last reset
// FAULT members (all optional):
//   "path"        the request path it applies to (exact); absent or "*" for every path
//   "method"      "GET" or "POST"; absent for both
//   "delayMs"     wait this long, then answer (normally, or as the members below say)
//   "hang"        true: never answer (the request is held until reset or shutdown)
//   "status"      answer this status
//   "body"        answer this text ("contentType" defaults to application/json)
//   "kind"        "html" (an HTML error page), "invalid-utf8" (JSON text with bytes that are
//                 not UTF-8), "wrong-shape" (a JSON array where an object belongs), "huge"
//                 ("hugeBytes", default 256 MiB, of a song list, sent in chunks)
class Faults {
 public:
  // Parses and installs faults; returns an error text for a bad control body.
  std::optional<std::string> set(const boost::json::value &control);
  void reset();
  // Lets every held answer go (at shutdown).
  void releaseAll();

  void record(const httplib::Request &req);
  boost::json::object requests() const;

  // Applies the first matching fault. Returns true when the fault produced the answer.
  bool apply(const httplib::Request &req, httplib::Response &res);

 private:
  struct Fault {
    std::string path;
    std::string method;
    std::int64_t delayMs = 0;
    bool hang = false;
    int status = 0;
    std::optional<std::string> body;
    std::string contentType = "application/json";
    std::string kind;
    std::uint64_t hugeBytes = 256ull << 20;
  };

  mutable std::mutex m_mutex;
  std::condition_variable m_release;
  std::uint64_t m_generation = 0;
  bool m_stopping = false;
  std::vector<Fault> m_faults;
  std::deque<boost::json::object> m_requests;
};
