#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/account/account_reply.h"

namespace lf {

// One request of the HTTP client (libcurl): HTTPS, with the server's certificate verified, through
// the proxy the environment names. A new client is built for every send, so no connection, cookie
// or credential outlives it. Redirects are never followed.
struct HttpSend {
  std::string method;                // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value" lines in this order; "Name:" drops one the client adds
  std::optional<std::string> body;   // a POST's body (a POST without one sends none)
  std::chrono::milliseconds total_timeout{20'000};  // the whole exchange; 0: unbounded
  std::chrono::milliseconds connect_timeout{10'000};
  std::filesystem::path trusted_ca_file;  // empty: the system's web PKI roots
};

// Why an exchange did not end cleanly.
struct HttpFailure {
  enum class Stage {
    Refused,   // the client refused the request before sending (a URL or header it does not take)
    Connect,   // no connection (refused, unreachable, no name, connect time-out)
    NoReply,   // connected, but what came back was no HTTP reply head
    Stalled,   // the idle time-out passed with no byte moving (the loopback road)
    Transfer,  // any other failure after connecting (a reset, a TLS failure, the total time-out)
  };
  Stage stage = Stage::Transfer;
  std::string detail;  // the client's own description
  int os_error = 0;    // the system's error number behind it, 0 when there is none
  bool timed_out = false;  // the connect or the total time-out ended it
};

// What came of one exchange: the reply whose status line arrived (its body as far as it came) and,
// when the exchange did not end cleanly, why.
struct HttpExchange {
  std::optional<HttpReply> reply;
  bool head_complete = false;  // the reply's head ended with its empty line
  std::optional<HttpFailure> failure;
};

HttpExchange http_exchange(const HttpSend& request);

// The reading of an exchange: the reply, or the client's description of why none
// came. A reply whose head arrived but whose body broke off is a reply with an empty body.
Result<HttpReply> http_send(const HttpSend& request);

// The URL's scheme in lower case as the client parses it (no guessing), or the client's
// description of why it refuses the URL.
Result<std::string> http_url_scheme(std::string_view url);

// The loopback road: plain TCP to a URL whose host is 127.0.0.1 or [::1] written as an address (so
// no name is looked up), never through a proxy. The request bytes go out as they are and the reply
// comes back as bytes, read until the service closes the connection; the caller reads the HTTP.
// (libcurl refuses a reply whose first line begins "HTTP/" without a status it can read before it
// hands over a single byte, so the body of such a reply would be lost.)
struct LoopbackSend {
  std::string url;  // only its scheme, address and port are used
  std::string request;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds idle_timeout{0};  // the longest wait in which no byte moves; 0: unbounded
};

struct LoopbackExchange {
  std::string reply;  // every byte that arrived, also when the exchange broke off
  std::optional<HttpFailure> failure;
};

LoopbackExchange loopback_exchange(const LoopbackSend& send);

}  // namespace lf
