#include "services/account/local_http_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>

#include "core/file_descriptor.h"
#include "core/text.h"
#include "core/thread_pool.h"
#include "services/account/account_reply.h"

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

// Non-blocking connect bounded by `timeout` in all; the socket is blocking again afterwards.
// The error is the system's text of the failure ("connection timed out" for the time-out).
Status connect_with_timeout(int fd, const sockaddr* address, socklen_t length, std::chrono::milliseconds timeout) {
  if (::connect(fd, address, length) != 0) {
    if (errno != EINPROGRESS) return AppError::message(describe_os_error(errno));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (remaining.count() <= 0) return AppError::message("connection timed out");
      pollfd watch{fd, POLLOUT, 0};
      int ready = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(1, remaining.count())));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return AppError::message(describe_os_error(errno));
      }
      if (ready == 0) continue;  // the deadline check above ends the wait
      int pending = 0;
      socklen_t size = sizeof(pending);
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) return AppError::message(describe_os_error(errno));
      if (pending != 0) return AppError::message(describe_os_error(pending));
      break;
    }
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return AppError::message(describe_os_error(errno));
  return {};
}

Status set_io_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) != 0) {
    return AppError::message(describe_os_error(errno));
  }
  return {};
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return AppError::message(describe_os_error(errno));
    }
    if (written == 0) return AppError::message("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::string> read_to_end(int fd) {
  std::string reply;
  char buffer[16 * 1024];
  for (;;) {
    ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return AppError::message(describe_os_error(errno));
    }
    if (got == 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
}

// Splits at Unicode white space, as the status line is read.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < line.size()) {
    std::size_t at = pos;
    char32_t c = next_code_point(line, pos);
    if (is_unicode_white_space(c)) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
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

namespace {

// The body of a reply sent with "Transfer-Encoding: chunked" (a local service written with a common
// HTTP library answers that way): the chunks joined. Nothing when the framing is broken.
std::optional<std::string> decode_chunked_body(std::string_view body) {
  std::string out;
  for (;;) {
    std::size_t line_end = body.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view size_text = body.substr(0, std::min(line_end, body.find(';')));
    size_text = trim(size_text);
    if (size_text.empty() || size_text.size() > 8) return std::nullopt;
    std::size_t size = 0;
    for (char c : size_text) {
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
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

bool is_chunked(std::string_view head) {
  for (std::string_view line : split_lines(head)) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (equals_ignoring_ascii_case(trim(line.substr(0, colon)), "transfer-encoding") &&
        to_lower_ascii(trim(line.substr(colon + 1))).find("chunked") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

LocalHttpReply parse_local_http_reply(std::string_view bytes) {
  std::string_view raw_head = bytes;
  std::string raw_body;
  if (std::size_t separator = bytes.find("\r\n\r\n"); separator != std::string_view::npos) {
    raw_head = bytes.substr(0, separator);
    raw_body = std::string(bytes.substr(separator + 4));
    if (is_chunked(raw_head)) {
      if (std::optional<std::string> joined = decode_chunked_body(raw_body)) raw_body = std::move(*joined);
    }
  }
  std::string text = utf8_lossy(raw_head);
  LocalHttpReply reply;
  reply.body = utf8_lossy(raw_body);
  std::string_view head = text;
  if (head.empty()) return reply;
  std::string_view first_line = head.substr(0, head.find('\n'));
  if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
  std::vector<std::string_view> parts = words(first_line);
  if (parts.size() >= 2) reply.status = parse_port(parts[1]).value_or(0);
  return reply;
}

Result<Json> local_http_exchange(std::string_view method, std::string_view url,
                                 const std::optional<std::string>& token, const std::optional<Json>& body,
                                 const LocalHttpTimeouts& timeouts) {
  std::optional<LocalHttpTarget> target = parse_local_http_url(url);
  if (!target) return AppError::message("不是本地账号地址：" + std::string(url));
  if (!safe_in_request_head(target->path) || (token && !safe_in_request_head(*token))) {
    return AppError::message("账号请求含有换行等控制字符，已拒绝发送：" + std::string(url));
  }

  std::optional<std::string> body_text;
  if (body) body_text = dump_compact(sort_keys(*body));

  std::string request = std::string(method) + " " + target->path + " HTTP/1.1\r\n";
  request += "Host: " + target->host + "\r\n";
  request += "Connection: close\r\n";
  request += "Accept: application/json\r\n";
  if (token) request += "Authorization: Bearer " + *token + "\r\n";
  if (body_text) {
    request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + std::to_string(body_text->size()) + "\r\n";
  }
  request += "\r\n";

  FileDescriptor socket(::socket(target->ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) return AppError::message(connect_failure(url, describe_os_error(errno)));
  Status connected;
  if (target->ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(target->port);
    address.sin6_addr = in6addr_loopback;
    connected = connect_with_timeout(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address),
                                     timeouts.connect);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(target->port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = connect_with_timeout(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address),
                                     timeouts.connect);
  }
  if (!connected) return AppError::message(connect_failure(url, connected.error().detail));

  TRY(set_io_timeout(socket.get(), timeouts.io));
  TRY(write_all(socket.get(), request));
  if (body_text) TRY(write_all(socket.get(), *body_text));
  TRY_ASSIGN(std::string raw, read_to_end(socket.get()));

  LocalHttpReply reply = parse_local_http_reply(raw);
  return api_error_message(reply.status, url, reply.body);
}

Result<Json> local_http_send(Runtime* runtime, std::string_view method, std::string_view url,
                             const std::optional<std::string>& token, const std::optional<Json>& body,
                             const LocalHttpTimeouts& timeouts) {
  if (!runtime) return local_http_exchange(method, url, token, body, timeouts);
  auto done = std::make_shared<std::promise<Result<Json>>>();
  std::future<Result<Json>> answer = done->get_future();
  runtime->spawn_blocking([done, method = std::string(method), url = std::string(url), token, body, timeouts] {
    try {
      done->set_value(local_http_exchange(method, url, token, body, timeouts));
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
