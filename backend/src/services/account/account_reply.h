#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// A reply of the general HTTP client as the account client reads it.
struct HttpReply {
  long status = 0;
  std::string content_type;  // the Content-Type header's value, empty when there was none
  std::string body;          // raw bytes; empty when the body could not be read
};

// The outcome of a reply: its JSON value for a status from 200 to 299 (a body that is not one JSON
// value becomes {"error": <text>}; objects come out with their members in byte order), otherwise
// the plain message "HTTP {status} {url}：{reason}".
Result<Json> api_error_message(std::uint16_t status, std::string_view url, std::string_view body_text);

// The body's text: a byte-order mark wins and is removed, else the charset parameter of the
// Content-Type header looked up by the WHATWG label rules, else UTF-8. Malformed bytes become U+FFFD.
std::string decode_reply_text(std::string_view body, std::string_view content_type);

// api_error_message over a reply of the general HTTP client.
Result<Json> read_api_response(const HttpReply& reply, std::string_view url);

}  // namespace lf
