#include "services/server_api.h"

#include "foundation/workers.h"
#include "models/json_form.h"
#include "foundation/errors.h"
#include "services/http_exchange.h"

#include <QUrl>
#include <qcoro/qcorofuture.h>

#include <exception>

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
  const json::value root = JsonForm::parse(body);
  if (!root.is_object()) throw DecodeError(QStringLiteral("the song list is not a JSON object"));
  const json::value *songs = JsonForm::member(root.get_object(), "songs");
  if (songs == nullptr || songs->is_null()) return {};
  if (!songs->is_array()) throw DecodeError(QStringLiteral("\"songs\" is not an array"));
  // Counted before any song is made: each would cost far more than its bytes in the answer.
  const json::array &array = songs->get_array();
  const auto count = std::count_if(array.begin(), array.end(), [](const json::value &v) { return v.is_object(); });
  if (count > maxSongs) {
    throw DecodeError(QStringLiteral("the answer lists %1 songs; at most %2 are accepted from one answer")
                          .arg(count)
                          .arg(maxSongs));
  }
  return Song::fromList(array, baseAddress);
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
