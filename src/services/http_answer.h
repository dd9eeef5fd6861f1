#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// What the program itself reads of an HTTP answer around the transfer library, kept apart from
// any connection so that it can be fed any bytes: the head, line by line as it arrives, and the
// body, piece by piece.

// The head of one answer (interim 1xx heads are read and passed over). Every line goes to
// take(), the status line first and the empty line that ends the head last; lines that come
// after the head (a chunked body's trailer) count against the same cap and are otherwise passed
// over.
class HttpAnswerHead {
 public:
  static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

  struct Rules {
    qint64 maxBodyBytes = 64ll << 20;
    // The body must say where it ends (a length or chunks): a 200 answer without either fails
    // when its head ends, and any other status without either ends with its head.
    bool requireKnownEnd = false;
  };

  enum class Next {
    MoreLines,    // the head goes on (or a trailer line was passed over)
    Body,         // the head ended; the body follows as its framing says
    EndsWithHead, // the head ended and the answer ends with it (no body worth reading)
    TooLong,      // the lines so far are longer than kMaxHeaderBytes: read no further
  };

  explicit HttpAnswerHead(Rules rules) : m_rules(rules) {}

  // Takes one line, with or without its line end. Throws ConnectionError for an answer that is
  // not HTTP, switches protocols, announces its length or its transfer coding wrongly, or (with
  // requireKnownEnd) a 200 answer that announces neither its length nor its end; DecodeError
  // for an announced length over maxBodyBytes.
  Next take(QByteArrayView line);

  bool complete() const { return m_complete; }
  int status() const { return m_status; }
  qint64 length() const { return m_length; }  // -1: not announced
  bool chunked() const { return m_chunked; }
  const QByteArray &location() const { return m_location; }

 private:
  Next endOfHead();

  Rules m_rules;
  qint64 m_bytes = 0;  // of the lines taken since the current head began
  bool m_inHead = false;  // a status line was taken and the head's empty line has not come yet
  bool m_complete = false;
  int m_status = 0;
  qint64 m_length = -1;
  bool m_chunked = false;
  QByteArray m_location;
};

// The body of one answer, piece by piece: counted against the cap as the bytes arrive (the
// count may go on from earlier answers of the same request), kept, or handed to the sink when
// the status is 200 (the body of any other status is counted and dropped).
class HttpAnswerBody {
 public:
  using Sink = std::function<bool(const QByteArray &piece)>;

  HttpAnswerBody(qint64 maxBytes, const Sink *sink, QString host, qint64 *received)
      : m_maxBytes(maxBytes), m_sink(sink), m_host(std::move(host)), m_received(received) {}

  // Throws DecodeError once the count passes the cap, FileError when the sink refuses a piece.
  void take(QByteArrayView piece, int status);

  QByteArray &kept() { return m_kept; }
  qint64 bytes() const { return m_bytes; }  // of this answer, also when they went to the sink

 private:
  qint64 m_maxBytes;
  const Sink *m_sink;  // none: the body is kept
  QString m_host;
  qint64 *m_received;
  QByteArray m_kept;
  qint64 m_bytes = 0;
};
