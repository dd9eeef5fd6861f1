// virel-companion-server: a stand-in for the companion server that the player talks to.
// It lists and serves the audio files of a folder, answers the online-music search from an
// optional catalogue file, and keeps accounts. See --help.

#include "accounts.h"
#include "faults.h"
#include "library.h"
#include "util.h"

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// The defaults named in this text are typed by hand, so a change to a default in Options has to be
// repeated here. --help prints it to stdout, an unknown argument to stderr.
const char *const kUsage =
    "usage: virel-companion-server [--port N] [--host ADDRESS] [--songs DIR] [--data DIR]\n"
    "                              [--yt-catalog FILE] [--path-ids] [--test-faults]\n"
    "                              [--hash-rounds N]\n"
    "\n"
    "  --port N           port to listen on (default 3000; 0 picks a free one)\n"
    "  --host ADDRESS     address to bind (default 127.0.0.1, this machine only)\n"
    "  --songs DIR        folder whose audio files are listed and served\n"
    "  --data DIR         folder for accounts.json (default: the current folder)\n"
    "  --yt-catalog FILE  answers for the online-music search ({\"songs\": [...]});\n"
    "                     without it the search answers 503\n"
    "  --path-ids         a song's id is its path below the songs folder (\"Album/my song.mp3\")\n"
    "                     instead of a digest of it\n"
    "  --test-faults      enable the /__test/ control requests (tests only: they can\n"
    "                     make the server misbehave and show the requests it got,\n"
    "                     passwords and tokens included)\n"
    "  --hash-rounds N    cost of the password hash for new passwords (PBKDF2 rounds,\n"
    "                     default 210000; tests use fewer, the hash is not what they test)\n"
    "\n"
    "Prints \"listening on http://ADDRESS:PORT\" once it accepts connections.\n";

// Empty `songs` and `catalog` mean the option was not given: main then skips the folder check and
// creates no Catalog.
struct Options {
  std::string host = "127.0.0.1";
  int port = 3000;
  std::string songs;
  std::string data = ".";
  std::string catalog;
  bool testFaults = false;
  bool pathIds = false;
  int hashRounds = AccountStore::kIterations;
};

// Returns none once the reason is on stderr, and main turns that into exit code 2; --help ends the
// process right here with code 0. When an option is repeated, the last one wins.
std::optional<Options> parseArguments(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves `i` onto the value, so the loop's own ++i then steps past it. The next argument is
    // taken whatever it looks like: "--songs --port" makes "--port" the songs folder.
    const auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> value;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--test-faults") {
      options.testFaults = true;
      continue;
    } else if (arg == "--path-ids") {
      options.pathIds = true;
      continue;
    } else if (arg == "--port" || arg == "--host" || arg == "--songs" || arg == "--data" ||
               arg == "--yt-catalog" || arg == "--hash-rounds") {
      value = next();
      if (!value) {
        std::cerr << arg << " needs a value\n";
        return std::nullopt;
      }
    } else {
      std::cerr << "unknown argument " << arg << "\n" << kUsage;
      return std::nullopt;
    }
    // The flags have left through `continue` and the errors through `return`, so `value` is set in
    // each branch below.
    if (arg == "--port" || arg == "--hash-rounds") {
      const bool port = arg == "--port";
      try {
        std::size_t used = 0;
        const int number = std::stoi(*value, &used);
        // std::stoi stops at the first character that is no digit: "80x" gives 80 with `used` 2 of
        // 3 and is refused here. A port may be 0 to 65535, the rounds start at 1. What stoi throws
        // for text without a number, or for one too large for an int, ends in the same catch.
        if (used != value->size() || number < (port ? 0 : 1) || (port && number > 65535))
          throw std::out_of_range(arg);
        (port ? options.port : options.hashRounds) = number;
      } catch (const std::exception &) {
        std::cerr << "bad " << (port ? "port " : "hash rounds ") << *value << "\n";
        return std::nullopt;
      }
    } else if (arg == "--host") {
      options.host = *value;
    } else if (arg == "--songs") {
      options.songs = *value;
    } else if (arg == "--data") {
      options.data = *value;
    } else if (arg == "--yt-catalog") {
      options.catalog = *value;
    }
  }
  return options;
}

// The token of "Authorization: Bearer <token>"; empty when there is none.
std::string bearerToken(const httplib::Request &req) {
  const std::string header = req.get_header_value("Authorization");
  // 7 is the length of "bearer " with its space, so a header of that size or less holds no token.
  // The scheme name is compared without case.
  if (header.size() <= 7 || util::asciiLower(header.substr(0, 7)) != "bearer ") return {};
  return util::trim(header.substr(7));
}

// Serves a song file, whole or (for a single satisfiable Range) in part. The library's own
// range handling gets unsatisfiable ranges wrong, so ranges are handled here and the parsed
// ranges are cleared before the library sees them again.
void sendFile(const httplib::Request &req, const Library::Track &track, httplib::Response &res,
              bool attachment) {
  // On failure file_size returns the largest value instead of a size, so `ec` has to be tested
  // before `size` is used. The stream is shared because the content provider below runs after this
  // function has returned and must keep the file open until then.
  std::error_code ec;
  const auto size = std::uint64_t(fs::file_size(track.path, ec));
  auto file = std::make_shared<std::ifstream>(track.path, std::ios::binary);
  if (ec || !*file) {
    util::sendError(res, 404, "Şarkı dosyası okunamadı.");
    return;
  }
  // Handlers get a const request, but the clearing has to reach the very object the library looks
  // at afterwards, hence the cast.
  httplib::Ranges &ranges = const_cast<httplib::Request &>(req).ranges;
  std::uint64_t first = 0;
  std::uint64_t length = size;
  bool partial = false;
  if (ranges.size() == 1) {  // several ranges at once: answer the whole file, as HTTP allows
    // The library marks an omitted side with -1: "bytes=500-" arrives as (500, -1) and
    // "bytes=-200" as (-1, 200).
    const auto [from, to] = ranges.front();
    bool satisfiable = size > 0;
    if (from < 0) {  // the last `to` bytes
      satisfiable = satisfiable && to > 0;
      // With 1000 bytes, "bytes=-200" gives first = 800, and "bytes=-5000" is capped at the size
      // and gives first = 0, the whole file as a 206.
      first = size - std::min<std::uint64_t>(std::uint64_t(std::max<ssize_t>(to, 0)), size);
    } else {
      first = std::uint64_t(from);
      satisfiable = satisfiable && first < size && (to < 0 || std::uint64_t(to) >= first);
    }
    // An end past the file is cut to its last byte: 900-5000 of 1000 bytes gives last = 999, so
    // length = 100 and "bytes 900-999/1000". For an empty file size - 1 wraps around, but
    // `satisfiable` is false then and `last` goes unused.
    const std::uint64_t last =
        from >= 0 && to >= 0 ? std::min<std::uint64_t>(std::uint64_t(to), size - 1) : size - 1;
    if (!satisfiable) {
      ranges.clear();
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      util::sendError(res, 416, "İstenen bayt aralığı dosyada yok.");
      return;
    }
    length = last - first + 1;
    partial = true;
  }
  ranges.clear();
  res.status = partial ? 206 : 200;
  if (partial) {
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) +
                                        "/" + std::to_string(size));
  }
  res.set_header("Accept-Ranges", "bytes");
  if (attachment) {
    // The file's own name, without the characters that would end the quoted text.
    std::string name = util::validUtf8(track.path.filename().string());
    // The cast matters where char is signed: the bytes of non-ASCII letters would be negative
    // there, so below 0x20, and would be dropped from the name.
    std::erase_if(name, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  }
  // The provider is called repeatedly until `length` bytes are out. `offset` counts from the start
  // of the part sent, not of the file, hence first + offset.
  res.set_content_provider(std::size_t(length), Library::contentType(track.path),
                           [file, first](std::size_t offset, std::size_t want, httplib::DataSink &sink) {
                             char buffer[64 * 1024];
                             // A read that hit the end of the file leaves the fail bit set, and
                             // seekg would then do nothing.
                             file->clear();
                             file->seekg(std::streamoff(first + offset));
                             file->read(buffer, std::streamsize(std::min(want, sizeof buffer)));
                             const auto got = file->gcount();
                             // No bytes means the file became shorter after its size was taken.
                             // The promised length can't be met any more, so false breaks off the
                             // answer.
                             if (got <= 0) return false;
                             return sink.write(buffer, std::size_t(got));
                           });
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 when the start or the listening fails, 0 after a stop by
// signal. The locals below are captured by reference in the routes, so they have to outlive the
// serving at the end.
int main(int argc, char **argv) {
  const std::optional<Options> parsed = parseArguments(argc, argv);
  if (!parsed) return 2;
  const Options options = *parsed;

  std::error_code ec;
  fs::create_directories(options.data, ec);
  std::unique_ptr<AccountStore> accounts;
  std::unique_ptr<Catalog> catalog;
  // Both constructors run before the port is bound, so a bad file ends the program before any
  // client can connect. `catalog` stays null without --yt-catalog, and the search route tests for
  // that.
  try {
    accounts = std::make_unique<AccountStore>((fs::path(options.data) / "accounts.json").string(), options.hashRounds);
    if (!options.catalog.empty()) catalog = std::make_unique<Catalog>(options.catalog);
  } catch (const std::exception &e) {
    std::cerr << "virel-companion-server: " << e.what() << "\n";
    return 1;
  }
  if (!options.songs.empty() && !fs::is_directory(options.songs)) {
    std::cerr << "virel-companion-server: songs folder " << options.songs << " does not exist\n";
    return 1;
  }
  Library library(options.songs, options.pathIds);
  Faults faults;

  // SIGINT and SIGTERM end the server cleanly; a dedicated thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // This has to come before any thread is started, because new threads inherit the mask. A thread
  // that left the signals unblocked could receive one and end the process by the default action,
  // and sigwait below would never see it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  httplib::Server server;
  // A connection occupies one worker while it is served, so at most 32 are handled at the same
  // time. The server takes ownership of the pool and deletes it.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // 1 << 20 is 1048576 bytes (1 MiB); the library itself refuses larger request bodies.
  server.set_payload_max_length(1 << 20);

  // Every route goes through here: the request log and the fault switches come first.
  using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
  // `handler` is copied because the returned function is stored in the server and outlives this
  // call. When faults.apply returns true the real handler is not run.
  const auto wrap = [&](Handler handler) {
    return [&, handler](const httplib::Request &req, httplib::Response &res) {
      if (options.testFaults) {
        faults.record(req);
        if (faults.apply(req, res)) return;
      }
      handler(req, res);
    };
  };
  // An empty body counts as {}, so a POST without one still reaches its action. Anything else that
  // is not a JSON object gets 400 and the action does not run. The action is called before this
  // returns, so callers may capture the request by reference.
  const auto withBody = [](const httplib::Request &req, httplib::Response &res,
                           const std::function<AccountStore::Answer(const json::object &)> &action) {
    const auto body = req.body.empty() ? std::optional<json::object>(json::object{}) : util::parseObject(req.body);
    if (!body) {
      util::sendError(res, 400, "İstek gövdesi geçerli bir JSON nesnesi değil.");
      return;
    }
    const AccountStore::Answer answer = action(*body);
    util::sendJson(res, answer.status, answer.body);
  };

  server.Get("/api/health", wrap([](const httplib::Request &, httplib::Response &res) {
    util::sendJson(res, 200, json::object{{"ok", true}});
  }));
  // Each list request scans again, so files added to the folder show up without a restart.
  server.Get("/api/songs", wrap([&](const httplib::Request &, httplib::Response &res) {
    util::sendJson(res, 200, json::object{{"songs", Library::toJson(library.scan())}});
  }));
  // The id is the rest of the (decoded) path: path ids hold slashes.
  server.Get(R"(/api/stream/(.+))", wrap([&](const httplib::Request &req, httplib::Response &res) {
    const auto track = library.find(req.matches[1]);
    if (!track) return util::sendError(res, 404, "Şarkı bulunamadı.");
    sendFile(req, *track, res, false);
  }));
  server.Get(R"(/api/download/(.+))", wrap([&](const httplib::Request &req, httplib::Response &res) {
    const auto track = library.find(req.matches[1]);
    if (!track) return util::sendError(res, 404, "Şarkı bulunamadı.");
    sendFile(req, *track, res, true);
  }));
  server.Get("/api/yt/search", wrap([&](const httplib::Request &req, httplib::Response &res) {
    if (!catalog)
      return util::sendError(res, 503, "Bu sunucu çevrim içi arama yapamıyor (katalog dosyası verilmedi).");
    // A missing "q" reads as an empty string, and trimming makes a query of blanks empty too; both
    // get 400.
    const std::string query = util::trim(req.get_param_value("q"));
    if (query.empty()) return util::sendError(res, 400, "Arama metni boş olamaz.");
    util::sendJson(res, 200, json::object{{"songs", catalog->search(query)}});
  }));

  server.Post("/api/register", wrap([&](const httplib::Request &req, httplib::Response &res) {
    withBody(req, res, [&](const json::object &body) { return accounts->registerUser(body); });
  }));
  server.Post("/api/login", wrap([&](const httplib::Request &req, httplib::Response &res) {
    withBody(req, res, [&](const json::object &body) { return accounts->login(body); });
  }));
  server.Get("/api/me", wrap([&](const httplib::Request &req, httplib::Response &res) {
    const AccountStore::Answer answer = accounts->me(bearerToken(req));
    util::sendJson(res, answer.status, answer.body);
  }));
  server.Post("/api/me/update", wrap([&](const httplib::Request &req, httplib::Response &res) {
    withBody(req, res, [&](const json::object &body) { return accounts->update(bearerToken(req), body); });
  }));
  server.Post("/api/me/delete", wrap([&](const httplib::Request &req, httplib::Response &res) {
    withBody(req, res, [&](const json::object &body) { return accounts->remove(bearerToken(req), body); });
  }));
  // The members of the body are ignored, but a body that is present must still be an object: "[]"
  // gets 400 and nobody is logged out.
  server.Post("/api/logout", wrap([&](const httplib::Request &req, httplib::Response &res) {
    withBody(req, res, [&](const json::object &) { return accounts->logout(bearerToken(req)); });
  }));

  // These routes are registered without `wrap`, so control requests are not recorded and the
  // faults they set can't block them. Without the flag the paths don't exist and end in the 404
  // below.
  if (options.testFaults) {
    server.Post("/__test/faults", [&](const httplib::Request &req, httplib::Response &res) {
      boost::system::error_code parseError;
      const json::value control = json::parse(req.body, parseError);
      // faults.set returns an error text or none, so one check covers both text that is not JSON
      // and controls it refuses.
      const auto error = parseError ? std::optional<std::string>("not JSON") : faults.set(control);
      if (error) return util::sendError(res, 400, *error);
      util::sendJson(res, 200, json::object{{"ok", true}});
    });
    server.Post("/__test/reset", [&](const httplib::Request &, httplib::Response &res) {
      faults.reset();
      util::sendJson(res, 200, json::object{{"ok", true}});
    });
    server.Get("/__test/requests", [&](const httplib::Request &, httplib::Response &res) {
      util::sendJson(res, 200, faults.requests());
    });
  }

  // The library also calls this for error statuses set by a handler. Without the check on the
  // body, the specific messages from sendError would be replaced by the general ones here.
  server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty()) return;
    util::sendError(res, res.status, res.status == 404 ? "Bulunamadı." : "İstek işlenemedi.");
  });
  // Rethrowing is the way to get at the message behind an exception_ptr. It goes to the log only,
  // the client gets a general text. The empty catch lets exceptions of other types reach the 500
  // as well.
  server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
      std::cerr << req.method << " " << req.path << " failed: " << e.what() << "\n";
    } catch (...) {
    }
    util::sendError(res, 500, "Sunucu hatası.");
  });
  // One line per answered request; bodies and headers (tokens, passwords) are never written.
  server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
    std::cerr << req.method << " " << req.path << " " << res.status << "\n";
  });

  // Binding is separate from serving so that a failure is reported, and the port picked for 0 is
  // known, before the "listening" line is printed.
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
    if (port < 0) port = -1;
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << "virel-companion-server: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }

  // server.stop() makes listen_after_bind return in the main thread, so the process leaves through
  // main's own return instead of being killed by the signal.
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    faults.releaseAll();
    server.stop();
  });
  // If serving ends without a signal, this thread is still in sigwait and a join would hang;
  // destroying it undetached would call std::terminate.
  stopper.detach();

  // std::endl flushes, so a program reading this through a pipe gets the line at once.
  std::cout << "listening on http://" << options.host << ":" << port << std::endl;
  // Blocks until the server stops. The releaseAll after it also covers an end without a signal,
  // where the stopper thread has not called it.
  const bool ok = server.listen_after_bind();
  faults.releaseAll();
  return ok ? 0 : 1;
}
