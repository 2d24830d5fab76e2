#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "services/account/account_reply.h"

namespace lf {

// One request of the general HTTP client (libcurl). A new client is built for every send, so no
// connection, cookie or credential outlives it. Only HTTPS is spoken; redirects are not followed.
struct HttpSend {
  std::string method;                       // "GET" or "POST"
  std::string url;
  std::optional<std::string> bearer_token;  // "Authorization: Bearer <token>" when present
  std::optional<std::string> json_body;     // sent with "Content-Type: application/json" when present
  std::chrono::milliseconds total_timeout{20'000};
  std::chrono::milliseconds connect_timeout{10'000};
  std::filesystem::path trusted_ca_file;    // empty: the system's web PKI roots
};

// The reply, or the client's own description of why none came (name resolution, connection, TLS,
// time-out, a URL it refuses). A reply whose body breaks off is a reply with an empty body.
Result<HttpReply> http_send(const HttpSend& request);

// The URL's scheme in lower case as the client parses it (no guessing), or the client's
// description of why it refuses the URL.
Result<std::string> http_url_scheme(std::string_view url);

}  // namespace lf
