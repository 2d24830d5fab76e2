#include "services/account/local_http_transport.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <vector>

#include "core/text.h"
#include "core/thread_pool.h"
#include "services/account/account_reply.h"
#include "services/account/http_client.h"

namespace lf {

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::string connect_failure(std::string_view url, const std::string& detail) {
  return "连不上本地账号服务 " + std::string(url) + "。请确认本地账号服务仍在运行。详情：" + detail;
}

// The system's text of why the connection failed ("connection timed out" for the time-out).
std::string connect_detail(const HttpFailure& failure) {
  if (failure.timed_out || failure.os_error == ETIMEDOUT) return "connection timed out";
  return failure.os_error != 0 ? describe_os_error(failure.os_error) : failure.detail;
}

std::string request_bytes(std::string_view method, const LocalHttpTarget& target,
                          const std::optional<std::string>& token, const std::optional<std::string>& body_text) {
  std::string request = std::string(method) + " " + target.path + " HTTP/1.1\r\n";
  request += "Host: " + target.host + "\r\n";
  request += "Connection: close\r\n";
  request += "Accept: application/json\r\n";
  if (token) request += "Authorization: Bearer " + *token + "\r\n";
  // No body, no body headers, a POST included.
  if (body_text) {
    request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + std::to_string(body_text->size()) + "\r\n";
  }
  request += "\r\n";
  if (body_text) request += *body_text;
  return request;
}

// The words of a line, split at Unicode white space.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < line.size()) {
    const std::size_t at = pos;
    if (is_unicode_white_space(next_code_point(line, pos))) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

bool is_chunked(std::string_view head) {
  for (std::string_view line : split_lines(head)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (equals_ignoring_ascii_case(trim(line.substr(0, colon)), "transfer-encoding") &&
        to_lower_ascii(trim(line.substr(colon + 1))).find("chunked") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The chunks of a body sent with "Transfer-Encoding: chunked" joined (a local service written with
// a common HTTP library answers so); nothing when the framing is broken.
std::optional<std::string> join_chunks(std::string_view body) {
  std::string out;
  for (;;) {
    const std::size_t line_end = body.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view size_text = trim(body.substr(0, std::min(line_end, body.find(';'))));
    if (size_text.empty() || size_text.size() > 8) return std::nullopt;
    std::size_t size = 0;
    for (char c : size_text) {
      int digit = (c >= '0' && c <= '9')   ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : -1;
      if (digit < 0) return std::nullopt;
      size = size * 16 + static_cast<std::size_t>(digit);
    }
    body.remove_prefix(line_end + 2);
    if (size == 0) return out;  // trailers, if any, carry nothing the client reads
    if (body.size() < size + 2 || body.substr(size, 2) != "\r\n") return std::nullopt;
    out.append(body.substr(0, size));
    body.remove_prefix(size + 2);
  }
}

// The reply as the service sent it: the status is the second word of the first line, whatever the
// protocol version before it says (0 when there is no such number), and the body is everything
// after the first empty line. A reply without an empty line is all head.
HttpReply parse_reply(std::string_view bytes) {
  HttpReply reply;
  std::string_view head = bytes;
  if (const std::size_t separator = bytes.find("\r\n\r\n"); separator != std::string_view::npos) {
    head = bytes.substr(0, separator);
    reply.body = std::string(bytes.substr(separator + 4));
    if (is_chunked(head)) {
      if (std::optional<std::string> joined = join_chunks(reply.body)) reply.body = std::move(*joined);
    }
  }
  const std::string first_line = utf8_lossy(head.substr(0, head.find('\n')));
  std::vector<std::string_view> parts = words(first_line);
  if (parts.size() >= 2) reply.status = parse_port(parts[1]).value_or(0);
  return reply;
}

void collect_strings(const Json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    out.push_back(value.get<std::string>());
  } else if (value.is_structured()) {
    for (const Json& item : value) collect_strings(item, out);
  }
}

// A reply without a status may be the request coming back (something other than the service on
// the port, an echo): the token and every text of the body that was sent are masked before the
// reply can become an error text.
void mask_what_was_sent(std::string& reply_body, const std::optional<std::string>& token,
                        const std::optional<Json>& body) {
  std::vector<std::string> sent;
  if (token) sent.push_back(*token);
  if (body) collect_strings(*body, sent);
  // Longest first, so a value that holds another is masked whole.
  std::sort(sent.begin(), sent.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& value : sent) {
    if (!value.empty()) reply_body = replace_all(reply_body, value, "***");
  }
}

}  // namespace

bool safe_in_request_head(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<LocalHttpTarget> parse_local_http_url(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());

  LocalHttpTarget target;
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  target.path = slash == std::string_view::npos ? "/" : "/" + std::string(rest.substr(slash + 1));

  std::string_view host = authority;
  if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::optional<std::uint16_t> port = parse_port(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    target.port = *port;
    host = authority.substr(0, colon);
  }
  while (!host.empty() && host.front() == '[') host.remove_prefix(1);
  while (!host.empty() && host.back() == ']') host.remove_suffix(1);

  if (host == "127.0.0.1" || equals_ignoring_ascii_case(host, "localhost")) {
    target.ipv6 = false;
    target.host = std::string(host);
  } else if (host == "::1") {
    target.ipv6 = true;
    target.host = "[::1]";
  } else {
    return std::nullopt;
  }
  target.host += ":" + std::to_string(target.port);
  return target;
}

Result<HttpReply> local_http_round_trip(std::string_view method, std::string_view url,
                                        const std::optional<std::string>& token, const std::optional<Json>& body,
                                        const LocalHttpTimeouts& timeouts) {
  std::optional<LocalHttpTarget> target = parse_local_http_url(url);
  if (!target) return AppError::message("不是本地账号地址：" + std::string(url));
  if (!safe_in_request_head(target->path) || (token && !safe_in_request_head(*token))) {
    return AppError::message("账号请求含有换行等控制字符，已拒绝发送：" + std::string(url));
  }

  std::optional<std::string> body_text;
  if (body) body_text = dump_compact(sort_keys(*body));

  // The head names the host as the URL wrote it; the connection goes to the address it stands for.
  LoopbackSend send;
  send.url = std::string(target->ipv6 ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(target->port) + "/";
  send.request = request_bytes(method, *target, token, body_text);
  send.connect_timeout = timeouts.connect;
  send.idle_timeout = timeouts.io;

  LoopbackExchange exchange = loopback_exchange(send);
  if (exchange.failure) {
    const HttpFailure& failure = *exchange.failure;
    switch (failure.stage) {
      case HttpFailure::Stage::Connect:
      {
        std::string cause = connect_detail(failure);
        return AppError::message(connect_failure(url, cause))
            .with_facts({.reason = "localAccountUnreachable", .address = std::string(url), .cause = cause});
      }
      case HttpFailure::Stage::Stalled:
        // What a socket read reports when its receive time-out expires.
        return AppError::message(describe_os_error(EAGAIN));
      case HttpFailure::Stage::Refused:
      case HttpFailure::Stage::NoReply:
      case HttpFailure::Stage::Transfer:
        return AppError::message(failure.os_error != 0 ? describe_os_error(failure.os_error) : failure.detail);
    }
  }
  HttpReply reply = parse_reply(exchange.reply);
  if (reply.status == 0) mask_what_was_sent(reply.body, token, body);
  return reply;
}

Result<Json> read_local_reply(const HttpReply& reply, std::string_view url) {
  return api_error_message(static_cast<std::uint16_t>(reply.status), url, utf8_lossy(reply.body));
}

Result<HttpReply> local_http_round_trip_on(Runtime* runtime, std::string_view method, std::string_view url,
                                           const std::optional<std::string>& token, const std::optional<Json>& body,
                                           const LocalHttpTimeouts& timeouts) {
  if (!runtime) return local_http_round_trip(method, url, token, body, timeouts);
  auto done = std::make_shared<std::promise<Result<HttpReply>>>();
  std::future<Result<HttpReply>> answer = done->get_future();
  runtime->spawn_blocking([done, method = std::string(method), url = std::string(url), token, body, timeouts] {
    try {
      done->set_value(local_http_round_trip(method, url, token, body, timeouts));
    } catch (const std::exception& error) {
      done->set_value(AppError::message(error.what()));
    } catch (...) {
      done->set_value(AppError::message("the local request ended abnormally"));
    }
  });
  try {
    return answer.get();
  } catch (const std::exception& error) {
    return AppError::message(error.what());
  }
}

}  // namespace lf
