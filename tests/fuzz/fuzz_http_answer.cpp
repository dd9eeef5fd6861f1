// The reading of a download's HTTP answer: status line, headers, length or chunked framing and
// trailers. The first input byte sets the request (an answer that must tell its end, a body
// limit, whether the connection closes after the bytes, whether a sink takes the body) and the
// second the size of the pieces the bytes arrive in.
//
// Checks: however the bytes are cut into pieces, the answer (or the error) is the same as when
// they arrive at once; a body never passes the limit; bodyBytes counts the body.

#include "fuzz_support.h"

#include "foundation/errors.h"
#include "services/http_framed_get.h"

#include <optional>

namespace {

struct Outcome {
  QString result;  // "ok", "waiting" or the error
  std::optional<HttpExchange::Answer> answer;
  QByteArray sunk;
};

Outcome readIn(HttpExchange::Request request, const QList<QByteArray> &pieces, bool closed, bool useSink) {
  Outcome outcome;
  if (useSink) {
    request.sink = [&outcome](const QByteArray &piece) {
      outcome.sunk += piece;
      return true;
    };
  }
  try {
    outcome.answer = HttpFramedGet::readAnswer(request, pieces, closed);
    outcome.result = outcome.answer ? QStringLiteral("ok") : QStringLiteral("waiting");
  } catch (const std::exception &error) {
    outcome.result = Fuzz::outcomeOf(error);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t flags = Fuzz::byteAt(data, size, 0);
  const int pieceSize = Fuzz::byteAt(data, size, 1) % 32 + 1;
  const QByteArray bytes = Fuzz::rest(data, size, 2);

  HttpExchange::Request request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:3000/api/songs/a/download"));
  request.requireKnownEnd = flags & 1;
  const bool closed = flags & 2;
  const bool useSink = flags & 4;
  static constexpr qint64 kLimits[] = {64ll << 20, 0, 1, 16, 1000};
  request.maxBodyBytes = kLimits[(flags >> 3) % 5];

  QList<QByteArray> pieces;
  for (qsizetype at = 0; at < bytes.size(); at += pieceSize) pieces.append(bytes.mid(at, pieceSize));

  const Outcome whole = readIn(request, {bytes}, closed, useSink);
  const Outcome cut = readIn(request, pieces, closed, useSink);
  Fuzz::check(whole.result == cut.result, "the answer depends on how its bytes arrive:",
              whole.result + QStringLiteral(" / ") + cut.result);
  if (!whole.answer) return 0;
  for (const Outcome *read : {&whole, &cut}) {
    const HttpExchange::Answer &answer = *read->answer;
    Fuzz::check(answer.status >= 200 && answer.status <= 999, "status out of range");
    Fuzz::check(answer.bodyBytes <= request.maxBodyBytes, "a body past the limit");
    if (useSink) {
      Fuzz::check(answer.body.isEmpty(), "a body kept although a sink takes it");
      Fuzz::check(answer.status != 200 || read->sunk.size() == answer.bodyBytes, "the sink missed bytes");
    } else {
      Fuzz::check(answer.body.size() == answer.bodyBytes, "bodyBytes does not count the body");
    }
  }
  Fuzz::check(whole.answer->status == cut.answer->status && whole.answer->body == cut.answer->body &&
                  whole.sunk == cut.sunk,
              "the body depends on how its bytes arrive");
  return 0;
}
