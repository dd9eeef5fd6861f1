// What the program reads of a download's HTTP answer around the transfer library: the head
// line by line (status line, headers, interim answers, trailer lines) and the body piece by
// piece. The first input byte sets the rules (an answer that must tell its end, a body limit,
// whether a sink takes the body), the second the size of the body's pieces.
//
// Checks: a head that ends has a status of 200..999 and, with the rules, a length within the
// limit; the lines taken never pass the head cap unnoticed; however the body is cut into pieces,
// what is kept (or sunk) is the same and never passes the limit.

#include "fuzz_support.h"

#include "foundation/errors.h"
#include "services/http_answer.h"

#include <optional>

namespace {

struct BodyOutcome {
  QString result = QStringLiteral("ok");
  QByteArray kept;
  QByteArray sunk;
  qint64 bytes = 0;
};

BodyOutcome readBody(const QList<QByteArray> &pieces, qint64 limit, bool useSink, int status) {
  BodyOutcome outcome;
  HttpAnswerBody::Sink sink;
  if (useSink) {
    sink = [&outcome](const QByteArray &piece) {
      outcome.sunk += piece;
      return true;
    };
  }
  qint64 received = 0;
  HttpAnswerBody body(limit, &sink, QStringLiteral("127.0.0.1"), &received);
  try {
    for (const QByteArray &piece : pieces) body.take(piece, status);
  } catch (const std::exception &error) {
    outcome.result = Fuzz::outcomeOf(error);
  }
  outcome.kept = body.kept();
  outcome.bytes = body.bytes();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t flags = Fuzz::byteAt(data, size, 0);
  const int pieceSize = Fuzz::byteAt(data, size, 1) % 32 + 1;
  const QByteArray bytes = Fuzz::rest(data, size, 2);
  static constexpr qint64 kLimits[] = {64ll << 20, 0, 1, 16, 1000};
  HttpAnswerHead::Rules rules;
  rules.requireKnownEnd = flags & 1;
  const bool useSink = flags & 2;
  rules.maxBodyBytes = kLimits[(flags >> 2) % 5];

  // The head: lines as the transfer library hands them over, each with its line end.
  HttpAnswerHead head(rules);
  qsizetype at = 0;
  qint64 taken = 0;
  std::optional<HttpAnswerHead::Next> last;
  try {
    while (at < bytes.size()) {
      qsizetype end = bytes.indexOf('\n', at);
      end = end < 0 ? bytes.size() : end + 1;
      const QByteArrayView line = QByteArrayView(bytes).sliced(at, end - at);
      at = end;
      taken += line.size();
      last = head.take(line);
      if (*last != HttpAnswerHead::Next::MoreLines) break;
    }
  } catch (const std::exception &) {
    return 0;  // refused: what the transfer makes of it is an error, whatever follows
  }
  if (last == HttpAnswerHead::Next::TooLong) return 0;
  Fuzz::check(taken <= HttpAnswerHead::kMaxHeaderBytes || head.complete(),
              "head lines past the cap were taken without notice");
  if (!head.complete()) return 0;
  Fuzz::check(head.status() >= 200 && head.status() <= 999, "an answer's status out of range");
  // A length counts where it frames the body (not beside chunks, nor on a status without a body).
  if (!head.chunked() && head.status() != 204 && head.status() != 304)
    Fuzz::check(head.length() <= rules.maxBodyBytes, "an announced length past the limit was taken");
  if (rules.requireKnownEnd && head.status() == 200)
    Fuzz::check(head.length() >= 0 || head.chunked(), "a 200 answer without a known end was taken");

  // The body: whole, and cut into pieces.
  const QByteArray body = bytes.mid(at);
  QList<QByteArray> pieces;
  for (qsizetype from = 0; from < body.size(); from += pieceSize) pieces.append(body.mid(from, pieceSize));
  const BodyOutcome whole = readBody({body}, rules.maxBodyBytes, useSink, head.status());
  const BodyOutcome cut = readBody(pieces, rules.maxBodyBytes, useSink, head.status());
  for (const BodyOutcome *read : {&whole, &cut}) {
    Fuzz::check(read->kept.size() <= rules.maxBodyBytes && read->sunk.size() <= rules.maxBodyBytes,
                "a body past the limit");
    if (useSink) Fuzz::check(read->kept.isEmpty(), "a body kept although a sink takes it");
  }
  Fuzz::check(whole.result == cut.result, "the body's end depends on how its bytes arrive:",
              whole.result + QStringLiteral(" / ") + cut.result);
  if (whole.result == u"ok")
    Fuzz::check(whole.kept == cut.kept && whole.sunk == cut.sunk, "the body depends on how its bytes arrive");
  return 0;
}
