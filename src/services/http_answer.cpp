#include "services/http_answer.h"

#include "foundation/errors.h"
#include "services/http_exchange.h"

#include <algorithm>

HttpAnswerHead::Next HttpAnswerHead::take(QByteArrayView line) {
  m_bytes += line.size();
  if (m_bytes > kMaxHeaderBytes) return Next::TooLong;
  if (m_complete) return Next::MoreLines;  // a trailer line
  const QByteArrayView text = line.trimmed();

  if (!m_inHead) {
    // The status line: "HTTP/1.x NNN" and, after a space, the reason.
    bool ok = false;
    const int status = text.size() >= 12 ? text.sliced(9, 3).toInt(&ok) : 0;
    if (!text.startsWith("HTTP/1.") || text.size() < 12 || !ok || status < 100 || status > 999 ||
        (text.size() > 12 && text.at(12) != ' '))
      throw ConnectionError(QStringLiteral("the server's answer is not HTTP"));
    m_inHead = true;
    m_status = status;
    m_length = -1;
    m_chunked = false;
    m_location.clear();
    return Next::MoreLines;
  }
  if (text.isEmpty()) return endOfHead();

  const qsizetype colon = text.indexOf(':');
  if (colon <= 0) return Next::MoreLines;
  const QByteArray name = text.first(colon).trimmed().toByteArray().toLower();
  const QByteArrayView value = text.sliced(colon + 1).trimmed();
  if (name == "content-length") {
    const bool digits =
        !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool fits = false;
    const qint64 announced = value.toLongLong(&fits);
    if (!digits || !fits || (m_length >= 0 && announced != m_length))
      throw ConnectionError(QStringLiteral("the answer announces its length wrongly"));
    m_length = announced;
  } else if (name == "transfer-encoding") {
    const QList<QByteArray> codings = value.toByteArray().toLower().split(',');
    m_chunked = codings.last().trimmed() == "chunked";
    if (!m_chunked) throw ConnectionError(QStringLiteral("the answer's transfer coding is not understood"));
  } else if (name == "location") {
    m_location = value.toByteArray();
  }
  return Next::MoreLines;
}

HttpAnswerHead::Next HttpAnswerHead::endOfHead() {
  m_inHead = false;
  if (m_status < 200) {
    if (m_status == 101) throw ConnectionError(QStringLiteral("the server switched protocols"));
    m_bytes = 0;  // an interim answer: the real one follows with a head of its own
    return Next::MoreLines;
  }
  m_complete = true;
  if (m_status == 204 || m_status == 304 || m_chunked) return Next::Body;
  if (m_length >= 0) {
    if (m_length > m_rules.maxBodyBytes)
      throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(m_rules.maxBodyBytes));
    return Next::Body;
  }
  if (!m_rules.requireKnownEnd) return Next::Body;  // it ends when the connection closes
  // Refused as soon as it is known: reading such a body to its end would only throw it away.
  if (m_status == 200)
    throw ConnectionError(QStringLiteral("the answer announced neither its length nor its end, so a cut "
                                         "connection could not be told from a complete answer"));
  // Any other status is an answer without a body worth reading (a redirect needs its Location
  // only, an error its status).
  return Next::EndsWithHead;
}

void HttpAnswerBody::take(QByteArrayView piece, int status) {
  *m_received += piece.size();
  m_bytes += piece.size();
  if (*m_received > m_maxBytes) throw DecodeError(QStringLiteral("the answer is larger than %1 bytes").arg(m_maxBytes));
  if (!m_sink || !*m_sink) {
    HttpExchange::appendGrowing(m_kept, piece);
  } else if (status == 200) {
    // The sink takes the piece as it is and keeps no reference to it.
    if (!(*m_sink)(QByteArray::fromRawData(piece.data(), piece.size())))
      throw FileError(QStringLiteral("the answer from %1 could not be stored").arg(m_host));
  }
}
