#pragma once

#include "services/http_exchange.h"

// A GET whose answer is read and framed by the program itself, for bodies that cannot tell by
// themselves whether they arrived whole (a song file, unlike a JSON document).
//
// The network manager ends a chunked answer without an error when the connection closes in the
// middle of a chunk, so a cut download would be taken as complete. Here the body ends only where
// its framing says: after the announced length, or after the last chunk of a chunked answer; a
// connection that closes before that is a ConnectionError. An answer without either framing
// ends when the connection closes; with `requireKnownEnd` a 200 answer of that kind fails as
// soon as its headers have arrived, and any other status ends with its headers.
//
// Same contract as HttpExchange::send for the fields of `request` (method must be "GET"), with
// these differences: the request asks for an uncompressed body and a closed connection after
// the answer; redirects (when `followRedirects` is set) are followed up to kMaxRedirects and
// never from https to http (such a redirect is returned as the answer it is); headers larger
// than kMaxHeaderBytes or an answer that is not HTTP end in a ConnectionError.
namespace HttpFramedGet {

inline constexpr int kMaxRedirects = 20;
inline constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

QCoro::Task<HttpExchange::Answer> send(HttpExchange::Request request);

}  // namespace HttpFramedGet
