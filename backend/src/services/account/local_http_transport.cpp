#include "services/account/local_http_transport.h"

#include <cerrno>
#include <future>
#include <memory>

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
  HttpSend request;
  request.road = HttpSend::Road::LoopbackHttp;
  request.method = std::string(method);
  request.url = std::string(target->ipv6 ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(target->port) +
                target->path;
  request.headers = {"Host: " + target->host, "Connection: close", "Accept: application/json"};
  if (token) request.headers.push_back("Authorization: Bearer " + *token);
  if (body_text) {
    request.headers.push_back("Content-Type: application/json");
    request.headers.push_back("Content-Length: " + std::to_string(body_text->size()));
  } else {
    // No body, no body headers (libcurl would describe an empty POST).
    request.headers.push_back("Content-Type:");
    request.headers.push_back("Content-Length:");
  }
  request.headers.push_back("Expect:");
  request.body = std::move(body_text);
  request.total_timeout = std::chrono::milliseconds(0);
  request.connect_timeout = timeouts.connect;
  request.idle_timeout = timeouts.io;

  HttpExchange exchange = http_exchange(request);
  if (exchange.failure) {
    const HttpFailure& failure = *exchange.failure;
    switch (failure.stage) {
      case HttpFailure::Stage::Connect:
        return AppError::message(connect_failure(url, connect_detail(failure)));
      case HttpFailure::Stage::Stalled:
        // What a socket read reports when its receive time-out expires.
        return AppError::message(describe_os_error(EAGAIN));
      case HttpFailure::Stage::NoReply:
        // The service answered nothing that has a status: status 0, no body.
        return HttpReply{};
      case HttpFailure::Stage::Refused:
      case HttpFailure::Stage::Transfer:
        // A reply that ends inside its head is all head: its status, no body.
        if (exchange.reply && !exchange.head_complete && failure.os_error == 0) {
          return HttpReply{exchange.reply->status, {}, {}};
        }
        return AppError::message(failure.os_error != 0 ? describe_os_error(failure.os_error) : failure.detail);
    }
  }
  if (!exchange.reply) return HttpReply{};
  return std::move(*exchange.reply);
}

Result<Json> read_local_reply(const HttpReply& reply, std::string_view url) {
  return api_error_message(static_cast<std::uint16_t>(reply.status), url, utf8_lossy(reply.body));
}

Result<Json> local_http_exchange(std::string_view method, std::string_view url,
                                 const std::optional<std::string>& token, const std::optional<Json>& body,
                                 const LocalHttpTimeouts& timeouts) {
  TRY_ASSIGN(HttpReply reply, local_http_round_trip(method, url, token, body, timeouts));
  return read_local_reply(reply, url);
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

Result<Json> local_http_send(Runtime* runtime, std::string_view method, std::string_view url,
                             const std::optional<std::string>& token, const std::optional<Json>& body,
                             const LocalHttpTimeouts& timeouts) {
  TRY_ASSIGN(HttpReply reply, local_http_round_trip_on(runtime, method, url, token, body, timeouts));
  return read_local_reply(reply, url);
}

}  // namespace lf
