#include "services/server_api.h"

#include "foundation/workers.h"
#include "models/json_form.h"
#include "foundation/errors.h"
#include "services/http_exchange.h"

#include <QUrl>
#include <boost/json/basic_parser_impl.hpp>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <new>
#include <string>

#include <algorithm>

namespace json = boost::json;

namespace {

QList<QPair<QByteArray, QByteArray>> acceptJson() {
  return {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
}

// A song list read on a worker thread: the songs, or what reading them threw.
struct SongListRead {
  QList<Song> songs;
  std::exception_ptr error;
};

SongListRead readOnWorker(const QByteArray &body, const QString &base, qsizetype maxSongs) {
  SongListRead read;
  try {
    read.songs = ServerApi::readSongList(body, base, maxSongs);
  } catch (...) {
    read.error = std::current_exception();
  }
  return read;
}

// A memory resource that refuses to hold more than `cap` bytes at once.
class CappedResource : public json::memory_resource {
 public:
  explicit CappedResource(std::size_t cap) : m_cap(cap) {}

 private:
  void *do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes > m_cap - m_live)
      throw DecodeError(QStringLiteral("a song of the answer takes more than %1 bytes to read").arg(m_cap));
    void *p = ::operator new(bytes, std::align_val_t(alignment));
    m_live += bytes;
    return p;
  }
  void do_deallocate(void *p, std::size_t bytes, std::size_t alignment) override {
    m_live -= bytes;
    ::operator delete(p, bytes, std::align_val_t(alignment));
  }
  bool do_is_equal(const json::memory_resource &other) const noexcept override { return this == &other; }

  std::size_t m_cap;
  std::size_t m_live = 0;
};

// Reads a song-list answer event by event. Counting, it keeps nothing but the count of the
// song objects in the top-level "songs" array and stops one past the limit; building, it makes
// each song object's tree alone, turns it into a Song and frees it. A repeated "songs" member
// counts as the last one does (as the parsed object keeps it).
class SongListReader {
 public:
  enum class Mode { Count, Build };

  SongListReader(Mode mode, qsizetype maxSongs, const QString &base, std::size_t songCap)
      : m_parser(json::parse_options{}, mode, maxSongs, base, songCap) {}

  void read(const QByteArray &body) {
    json::error_code ec;
    const std::size_t size = std::size_t(body.size());
    const std::size_t used = m_parser.write_some(false, body.constData(), size, ec);
    Events &events = m_parser.handler();
    if (events.overLimit) return;
    if (ec) throw DecodeError(QStringLiteral("invalid JSON: %1").arg(QString::fromStdString(ec.message())));
    if (!std::all_of(body.constData() + used, body.constData() + size,
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
      throw DecodeError(QStringLiteral("invalid JSON: extra data after the document"));
    if (!events.rootIsObject) throw DecodeError(QStringLiteral("the song list is not a JSON object"));
    if (events.songsKind == SongsKind::Other) throw DecodeError(QStringLiteral("\"songs\" is not an array"));
  }

  bool overLimit() const { return m_parser.handler().overLimit; }
  QList<Song> takeSongs() {
    Events &events = m_parser.handler();
    if (events.songsKind != SongsKind::Array) return {};
    return std::move(events.songs);
  }

 private:
  enum class SongsKind { Absent, Null, Array, Other };

  struct Events {
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    Events(Mode mode, qsizetype maxSongs, const QString &base, std::size_t songCap)
        : mode(mode), maxSongs(maxSongs), base(base), memory(songCap), stack(json::storage_ptr(&memory)) {}

    // A value begins at the current depth: records what the top-level "songs" member holds.
    void valueAt(SongsKind kind) {
      if (depth == 1 && keyIsSongs) {
        songsKind = kind;
        keyIsSongs = false;
      }
    }
    bool building() const { return songDepth > 0; }

    bool on_document_begin(json::error_code &) { return true; }
    bool on_document_end(json::error_code &) { return true; }
    bool on_object_begin(json::error_code &ec) {
      if (depth == 0) rootIsObject = true;
      valueAt(SongsKind::Other);
      if (songsDepth > 0 && depth == songsDepth && !building()) {
        if (++count > maxSongs) {
          overLimit = true;
          ec = json::error::exception;
          return false;
        }
        if (mode == Mode::Build) {
          stack.reset(json::storage_ptr(&memory));
          songDepth = depth + 1;
        }
      }
      ++depth;
      return true;
    }
    bool on_object_end(std::size_t n, json::error_code &) {
      --depth;
      if (!building()) return true;
      stack.push_object(n);
      if (depth + 1 == songDepth) {
        songDepth = 0;
        const json::value song = stack.release();
        songs.append(Song::fromJson(song.get_object(), base));
      }
      return true;
    }
    bool on_array_begin(json::error_code &) {
      if (depth == 1 && keyIsSongs) {
        songsDepth = 2;  // its elements begin at this depth
        count = 0;
        songs.clear();
      }
      valueAt(SongsKind::Array);
      ++depth;
      return true;
    }
    bool on_array_end(std::size_t n, json::error_code &) {
      --depth;
      if (building()) stack.push_array(n);
      if (depth == 1) songsDepth = 0;
      return true;
    }
    bool on_string_part(json::string_view s, std::size_t, json::error_code &) {
      if (building()) stack.push_chars(s);
      return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code &) {
      if (building()) stack.push_string(s);
      valueAt(SongsKind::Other);
      return true;
    }
    bool on_key_part(json::string_view s, std::size_t, json::error_code &) {
      if (building()) stack.push_chars(s);
      else if (depth == 1 && key.size() < 8) key.append(s.data(), std::min<std::size_t>(s.size(), 8));
      return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code &) {
      if (building()) {
        stack.push_key(s);
      } else if (depth == 1) {
        if (key.size() < 8) key.append(s.data(), std::min<std::size_t>(s.size(), 8));
        keyIsSongs = key == "songs";
        key.clear();
      }
      return true;
    }
    bool on_number_part(json::string_view, json::error_code &) { return true; }
    bool on_int64(std::int64_t i, json::string_view, json::error_code &) {
      if (building()) stack.push_int64(i);
      valueAt(SongsKind::Other);
      return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code &) {
      if (building()) stack.push_uint64(u);
      valueAt(SongsKind::Other);
      return true;
    }
    bool on_double(double d, json::string_view, json::error_code &) {
      if (building()) stack.push_double(d);
      valueAt(SongsKind::Other);
      return true;
    }
    bool on_bool(bool b, json::error_code &) {
      if (building()) stack.push_bool(b);
      valueAt(SongsKind::Other);
      return true;
    }
    bool on_null(json::error_code &) {
      if (building()) stack.push_null();
      valueAt(SongsKind::Null);
      return true;
    }
    bool on_comment_part(json::string_view, json::error_code &) { return true; }
    bool on_comment(json::string_view, json::error_code &) { return true; }

    Mode mode;
    qsizetype maxSongs;
    QString base;
    CappedResource memory;
    json::value_stack stack;
    int depth = 0;           // containers open
    int songsDepth = 0;      // depth of the top-level "songs" array's elements; 0 outside it
    int songDepth = 0;       // depth inside the song object being built; 0 when none is
    std::string key;         // the top-level key being read (its first bytes)
    bool keyIsSongs = false; // the last top-level key was "songs" and its value has not begun
    bool rootIsObject = false;
    bool overLimit = false;
    SongsKind songsKind = SongsKind::Absent;
    qsizetype count = 0;
    QList<Song> songs;
  };

  json::basic_parser<Events> m_parser;
};

}  // namespace

ServerApi::ServerApi() = default;
ServerApi::ServerApi(Limits limits) : m_limits(limits) {}

QString ServerApi::clean(const QString &serverAddress) {
  QString base = serverAddress.trimmed();
  if (base.endsWith(u'/')) base.chop(1);
  return base;
}

QUrl ServerApi::endpoint(const QString &serverAddress, const QByteArray &pathAndQuery) {
  // The path and query are already encoded; Qt keeps their percent-escapes as they are.
  return QUrl::fromEncoded(clean(serverAddress).toUtf8() + pathAndQuery);
}

QByteArray ServerApi::encodeQuery(const QString &query) {
  // Qt leaves exactly the unreserved bytes (letters, digits, "-._~") as they are and writes
  // every other byte as %XX in upper case. The space is kept out of that and becomes "+".
  QByteArray encoded = QUrl::toPercentEncoding(query, QByteArrayLiteral(" "));
  encoded.replace(' ', '+');
  return encoded;
}

QList<Song> ServerApi::readSongList(const QByteArray &body, const QString &baseAddress, qsizetype maxSongs) {
  // The songs are counted first, in a pass that keeps nothing and stops one song past the
  // limit; only then are they made, each from its own small tree, which is freed before the
  // next. So no answer is ever held as a whole tree (millions of tiny values would cost many
  // times the answer's own size), and one song's tree may take at most twice the answer.
  SongListReader counter(SongListReader::Mode::Count, maxSongs, baseAddress, 0);
  counter.read(body);
  if (counter.overLimit()) {
    throw DecodeError(QStringLiteral("the answer lists more than %1 songs; at most %1 are accepted from one answer")
                          .arg(maxSongs));
  }
  SongListReader builder(SongListReader::Mode::Build, maxSongs, baseAddress, 2 * std::size_t(body.size()) + (64 << 10));
  builder.read(body);
  return builder.takeSongs();
}

QCoro::Task<bool> ServerApi::testConnection(const QString &serverAddress) const {
  const QString base = clean(serverAddress);
  try {
    HttpExchange::Request request;
    request.url = endpoint(base, QByteArrayLiteral("/api/health"));
    request.headers = acceptJson();
    request.limit = m_limits.health;
    request.maxBodyBytes = m_limits.maxHealthBytes;
    const HttpExchange::Answer answer = co_await HttpExchange::send(std::move(request));
    if (answer.status != 200) co_return false;
    const json::value root = JsonForm::parse(answer.body);
    if (!root.is_object()) co_return false;
    const json::value *ok = JsonForm::member(root.get_object(), "ok");
    co_return ok != nullptr && ok->is_bool() && ok->get_bool();
  } catch (const std::exception &) {
    co_return false;
  }
}

QCoro::Task<QList<Song>> ServerApi::fetchSongs(const QString &serverAddress) const {
  return getSongList(clean(serverAddress), QByteArrayLiteral("/api/songs"), m_limits.songs, m_limits);
}

QCoro::Task<QList<Song>> ServerApi::ytSearch(const QString &serverAddress, const QString &query) const {
  return getSongList(clean(serverAddress), QByteArrayLiteral("/api/yt/search?q=") + encodeQuery(query),
                     m_limits.search, m_limits);
}

QCoro::Task<QList<Song>> ServerApi::getSongList(QString base, QByteArray pathAndQuery,
                                                std::chrono::milliseconds limit, Limits limits) {
  HttpExchange::Request request;
  request.url = endpoint(base, pathAndQuery);
  request.headers = acceptJson();
  request.limit = limit;
  request.maxBodyBytes = limits.maxBodyBytes;
  const HttpExchange::Answer answer = co_await HttpExchange::send(std::move(request));
  if (answer.status != 200) throw HttpError(answer.status);
  // A list of many thousand songs takes long to parse: read off the UI thread.
  QFuture<SongListRead> reading = Workers::run(readOnWorker, answer.body, base, limits.maxSongs);
  SongListRead read = co_await reading;
  if (read.error) std::rethrow_exception(read.error);
  co_return std::move(read.songs);
}
