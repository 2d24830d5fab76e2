#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/account/account_reply.h"

namespace lf {

class Runtime;

// Where a plain-HTTP loopback URL points: the request target, which loopback address, the port
// (80 when the URL names none) and the Host header's value ("127.0.0.1:8787", "[::1]:8787").
struct LocalHttpTarget {
  std::string path;
  bool ipv6 = false;  // the IPv6 loopback address, else the IPv4 one
  std::uint16_t port = 80;
  std::string host;
};

// A target only for "http://" (lower case) URLs whose host is exactly 127.0.0.1, localhost (any
// letter case) or ::1 (bracketed), with an optional decimal port; no name lookup happens.
std::optional<LocalHttpTarget> parse_local_http_url(std::string_view url);

struct LocalHttpTimeouts {
  std::chrono::milliseconds connect{5'000};
  std::chrono::milliseconds io{15'000};  // the longest wait in which no byte is read or written
};

// One blocking exchange over the HTTP client's loopback road: one connection, one request
// ("Connection: close"), the reply read until the service closes. The reply's status (the first
// line's second word, 0 when that is no number) and body (what follows the first empty line, a
// chunked one joined; with status 0 the token and body texts sent are masked in it), or the
// failure of the connection itself.
Result<HttpReply> local_http_round_trip(std::string_view method, std::string_view url,
                                        const std::optional<std::string>& token, const std::optional<Json>& body,
                                        const LocalHttpTimeouts& timeouts);

// local_http_round_trip on the runtime's pool of blocking threads, awaited by the calling task
// (inline when there is no runtime). A job that ends abnormally is answered with its description.
Result<HttpReply> local_http_round_trip_on(Runtime* runtime, std::string_view method, std::string_view url,
                                           const std::optional<std::string>& token, const std::optional<Json>& body,
                                           const LocalHttpTimeouts& timeouts);

// A loopback reply's value or its status error (the texts of api_error_message; the body read as UTF-8).
Result<Json> read_local_reply(const HttpReply& reply, std::string_view url);

// True when the text can go into a request head as it is: no CR, LF or NUL that could end the
// line early and smuggle in headers of its own.
bool safe_in_request_head(std::string_view text);

}  // namespace lf
