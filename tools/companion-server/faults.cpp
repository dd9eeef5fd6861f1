/*
 * Makes the server misbehave on request and keeps a log of the requests it received. set installs
 * a list of faults, and apply looks for the first one that fits a request and either writes the
 * answer itself or returns false to let the normal answer follow. The fault list, the log and the
 * release state share m_mutex, which apply gives up while it sleeps or holds a request. A held
 * request waits on m_release until reset, releaseAll or the time limit lets it go.
 */
#include "faults.h"

#include "util.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace json = boost::json;

namespace {

constexpr std::size_t kLoggedRequests = 200;
// A held answer is let go after this long at the latest, so a forgotten server ends.
constexpr auto kLongestHold = std::chrono::minutes(10);

}  // namespace

// Builds the complete list before taking the lock, so an error in one entry leaves the installed
// faults untouched. An empty array removes all faults but, unlike reset, keeps the log and does
// not release held requests.
std::optional<std::string> Faults::set(const json::value &control) {
  if (!control.is_object()) return "body must be a JSON object";
  const auto *list = control.as_object().if_contains("faults");
  if (!list || !list->is_array()) return "\"faults\" must be an array";
  std::vector<Fault> faults;
  for (const auto &entry : list->as_array()) {
    if (!entry.is_object()) return "every fault must be an object";
    const auto &o = entry.as_object();
    Fault f;
    f.path = util::stringMember(o, "path").value_or("*");
    f.method = util::stringMember(o, "method").value_or("");
    // Here and below, a member of the wrong type is ignored and the default stays; only an unknown
    // "kind" is reported as an error.
    if (const auto *v = o.if_contains("delayMs"); v && v->is_int64()) f.delayMs = v->as_int64();
    if (const auto *v = o.if_contains("hang"); v && v->is_bool()) f.hang = v->as_bool();
    if (const auto *v = o.if_contains("status"); v && v->is_int64()) f.status = int(v->as_int64());
    f.body = util::stringMember(o, "body");
    f.contentType = util::stringMember(o, "contentType").value_or(f.contentType);
    f.kind = util::stringMember(o, "kind").value_or("");
    if (const auto *v = o.if_contains("hugeBytes"); v && v->is_int64() && v->as_int64() > 0)
      f.hugeBytes = std::uint64_t(v->as_int64());
    if (!f.kind.empty() && f.kind != "html" && f.kind != "invalid-utf8" && f.kind != "wrong-shape" &&
        f.kind != "huge")
      return "unknown fault kind " + f.kind;
    faults.push_back(std::move(f));
  }
  std::lock_guard lock(m_mutex);
  m_faults = std::move(faults);
  return std::nullopt;
}

// A held request compares m_generation with the value it saw on arrival: one that arrived at 3
// wakes when this makes it 4. Requests that come later start from 4 and can be held again, which a
// plain "released" flag would not allow.
void Faults::reset() {
  std::lock_guard lock(m_mutex);
  m_faults.clear();
  m_requests.clear();
  ++m_generation;
  m_release.notify_all();
}

// m_stopping is not cleared again, not even by reset, so a request that meets a "hang" fault after
// this is released at once.
void Faults::releaseAll() {
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  m_release.notify_all();
}

void Faults::record(const httplib::Request &req) {
  json::object headers;
  for (const auto &[name, value] : req.headers) {
    // The library files the peer's addresses among the headers; they were never sent.
    // Header names are compared without case; the log keeps them in lower case.
    const std::string lower = util::asciiLower(name);
    if (lower == "local_addr" || lower == "local_port" || lower == "remote_addr" || lower == "remote_port") continue;
    headers[lower] = value;
  }
  json::object entry{{"method", req.method},
                     {"path", req.path},
                     {"target", req.target},
                     {"headers", std::move(headers)},
                     {"body", req.body}};
  std::lock_guard lock(m_mutex);
  // The log is a sliding window: once it is full, each new request pushes out the oldest.
  m_requests.push_back(std::move(entry));
  while (m_requests.size() > kLoggedRequests) m_requests.pop_front();
}

json::object Faults::requests() const {
  std::lock_guard lock(m_mutex);
  json::array list;
  for (const auto &r : m_requests) list.push_back(r);
  return json::object{{"requests", std::move(list)}};
}

// When a fault sets several members, the delay comes first, then the first of "hang", "kind",
// "body" and "status" decides the answer. With "kind" or "body", "status" only replaces the
// default code.
bool Faults::apply(const httplib::Request &req, httplib::Response &res) {
  std::optional<Fault> fault;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_faults.begin(), m_faults.end(), [&](const Fault &f) {
      return (f.path == "*" || f.path == req.path) && (f.method.empty() || f.method == req.method);
    });
    if (it == m_faults.end()) return false;
    // The fault is copied because set or reset may replace the list during the delay. The
    // generation is read under the same lock, before the delay, so a reset during the sleep also
    // ends the hold that would follow.
    fault = *it;
    generation = m_generation;
  }
  if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
  if (fault->hang) {
    std::unique_lock lock(m_mutex);
    // wait_for frees the mutex while waiting, so other requests and reset itself can proceed. The
    // condition is checked again on every wake-up, which covers spurious ones.
    m_release.wait_for(lock, kLongestHold, [&] { return m_stopping || m_generation != generation; });
    // The client has long given up; answer something so the worker thread is freed.
    util::sendError(res, 503, "held answer released");
    return true;
  }
  if (fault->kind == "html") {
    res.status = fault->status ? fault->status : 500;
    res.set_content("<!DOCTYPE html><html><head><title>Error</title></head>"
                    "<body><h1>Internal Server Error</h1></body></html>",
                    "text/html; charset=utf-8");
    return true;
  }
  if (fault->kind == "invalid-utf8") {
    res.status = fault->status ? fault->status : 200;
    // The JSON structure is intact; only the text is bad. 0xFF and 0xFE do not occur in UTF-8, and
    // 0xC3 needs a continuation byte where 0x28, an ordinary "(", follows.
    res.set_content(std::string("{\"ok\":true,\"songs\":[{\"id\":1,\"title\":\"bad \xff\xfe\"}],"
                                "\"error\":\"\xc3\x28\"}"),
                    "application/json");
    return true;
  }
  if (fault->kind == "wrong-shape") {
    res.status = fault->status ? fault->status : 200;
    res.set_content("[\"not\",\"an\",\"object\"]", "application/json");
    return true;
  }
  if (fault->kind == "huge") {
    res.status = fault->status ? fault->status : 200;
    const std::uint64_t total = fault->hugeBytes;
    // The provider runs repeatedly after apply has returned, so its byte count lives on the heap,
    // shared by all copies of the lambda.
    auto sent = std::make_shared<std::uint64_t>(0);
    // (With a charset the library does not compress it: the bytes go out as they are.)
    res.set_chunked_content_provider("application/json; charset=utf-8", [total, sent](std::size_t, httplib::DataSink &sink) {
      static const std::string head = "{\"songs\":[";
      static const std::string item = "{\"id\":1,\"title\":\"huge answer\"},";
      std::string chunk;
      if (*sent == 0) chunk = head;
      while (chunk.size() < 64 * 1024 && *sent + chunk.size() < total) chunk += item;
      *sent += chunk.size();
      // Each item ends with a comma, so a last element without one must close the list to keep the
      // JSON valid. With "hugeBytes" 1 the first chunk is just the 10-byte head, already past the
      // total, and the answer is {"songs":[{"id":1}]}. The closing text is not counted, so answers
      // run slightly over the total.
      if (*sent >= total) {
        chunk += "{\"id\":1}]}";
        if (!sink.write(chunk.data(), chunk.size())) return false;
        sink.done();
        return true;
      }
      return sink.write(chunk.data(), chunk.size());
    });
    return true;
  }
  if (fault->body) {
    res.status = fault->status ? fault->status : 200;
    res.set_content(*fault->body, fault->contentType);
    return true;
  }
  if (fault->status) {
    util::sendError(res, fault->status, "fault: HTTP " + std::to_string(fault->status));
    return true;
  }
  return false;  // only a delay: answer normally
}
