/*
 * Runs a small scripted HTTP/1.1 server on loopback inside the test process. The constructor binds
 * the socket and starts one acceptor thread, which gives each accepted connection its own thread;
 * that thread reads one request, takes a reply from the script, records the request and then
 * answers, stalls or closes. The script, the recorded requests and the list of threads share one
 * mutex, and one condition variable announces both new requests and the stop. The destructor joins
 * the threads before it frees the sockets and the TLS context they use.
 */
#include "support/stand_in_account_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "support/test_certificate_authority.h"

namespace lf::testing {

namespace {

constexpr auto kIoTimeout = std::chrono::seconds(10);
constexpr auto kHoldLimit = std::chrono::seconds(30);

// Folds ASCII letters only, whatever the locale, which is what HTTP header names need:
// Content-Length matches content-length.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One accepted connection, plain or TLS, with bounded reads and writes.
class Connection {
 public:
  Connection(int fd, SSL_CTX* tls) : fd_(fd) {
    // The limit applies to each receive or send, not to the whole request, so a client that keeps
    // sending slowly can take longer than kIoTimeout.
    timeval timeout{static_cast<time_t>(kIoTimeout.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (tls) {
      ssl_ = SSL_new(tls);
      SSL_set_fd(ssl_, fd_);
      if (SSL_accept(ssl_) != 1) {
        // Clearing ssl_ keeps the destructor from shutting down a session that never came up; the
        // descriptor is still closed there.
        SSL_free(ssl_);
        ssl_ = nullptr;
        ok_ = false;
      }
    }
  }
  ~Connection() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  // The object owns the descriptor and the session; a copy would release both twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return ok_; }
  int fd() const { return fd_; }

  // Bytes read, 0 at the end of the stream, -1 on an error or time-out.
  long read(char* buffer, std::size_t size) {
    if (ssl_) {
      int got = SSL_read(ssl_, buffer, static_cast<int>(size));
      if (got > 0) return got;
      // Only a proper TLS close counts as the end of the stream; a connection cut without one is
      // an error.
      return SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    for (;;) {
      ssize_t got = ::recv(fd_, buffer, size, 0);
      if (got < 0 && errno == EINTR) continue;
      return static_cast<long>(got);
    }
  }

  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      long written;
      if (ssl_) {
        written = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      } else {
        // MSG_NOSIGNAL turns a send to a client that has gone into an error return; the default
        // SIGPIPE would end the whole test process.
        written = static_cast<long>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        if (written < 0 && errno == EINTR) continue;
      }
      if (written <= 0) return false;
      // A send may take only part of the bytes, so the loop goes on with the rest: 5 of 12 sent
      // leaves 7.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool ok_ = true;
};

// Reads until the blank line that ends the head, then until the announced body is complete. Gives
// nothing when the client closes, fails or times out first, or when the request line lacks its two
// spaces. The body length comes from Content-Length alone; without that header the body is empty.
std::optional<RecordedRequest> read_request(Connection& connection) {
  std::string data;
  char buffer[8192];
  std::size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    long got = connection.read(buffer, sizeof(buffer));
    if (got <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  RecordedRequest request;
  std::string_view head = std::string_view(data).substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  std::size_t first_space = request_line.find(' ');
  std::size_t second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
  request.method = std::string(request_line.substr(0, first_space));
  // For "GET /me HTTP/1.1" the spaces are at 3 and 7, so the target is the 3 characters from
  // position 4: "/me".
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  std::size_t content_length = 0;
  while (line_end != std::string_view::npos) {
    // line_end is at the CR LF before this header, so the header starts two characters further on.
    // The search finds nothing after the last header, which ends the loop.
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (equals_ignoring_case(name, "content-length")) content_length = std::stoul(std::string(value));
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  // The reads above ignore the boundary, so data may already hold part of the body. With the blank
  // line found at 50 and a length of 20, 74 bytes are wanted.
  std::size_t wanted = head_end + 4 + content_length;
  while (data.size() < wanted) {
    long got = connection.read(buffer, sizeof(buffer));
    if (got <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  request.body = data.substr(head_end + 4, content_length);
  request.raw = data.substr(0, wanted);
  return request;
}

std::string render(const ScriptedReply& reply) {
  // Raw and HoldOpen replies go out byte for byte, so a test can send a malformed or unfinished
  // response.
  if (reply.kind != ScriptedReply::Kind::Answer) return reply.raw;
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
  if (!reply.content_type.empty()) out += "Content-Type: " + reply.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  // A connection serves one request, and this header tells the client not to reuse it.
  out += "Connection: close\r\n\r\n";
  out += reply.body;
  return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

Json RecordedRequest::json_body() const {
  return Json::parse(body, nullptr, false);
}

ScriptedReply ScriptedReply::json(int status, const Json& body) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

ScriptedReply ScriptedReply::text(int status, std::string body, std::string content_type) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

ScriptedReply ScriptedReply::raw_bytes(std::string bytes) {
  ScriptedReply reply;
  reply.kind = Kind::Raw;
  reply.raw = std::move(bytes);
  return reply;
}

ScriptedReply ScriptedReply::close_without_reply() {
  ScriptedReply reply;
  reply.kind = Kind::CloseWithoutReply;
  return reply;
}

ScriptedReply ScriptedReply::hold_open(std::string bytes) {
  ScriptedReply reply;
  reply.kind = Kind::HoldOpen;
  reply.raw = std::move(bytes);
  return reply;
}

// Returns a changed copy, so a delay can be chained onto a factory, as in json(200,
// body).after(wait).
ScriptedReply ScriptedReply::after(std::chrono::milliseconds wait) const {
  ScriptedReply copy = *this;
  copy.delay = wait;
  return copy;
}

// A failure on the way returns early with listen_fd_ still -1, so listening() is false and no
// acceptor runs. The destructor therefore checks each resource before it releases it.
StandInAccountService::StandInAccountService(Transport transport, std::uint16_t port) : transport_(transport) {
  if (transport_ == Transport::Https) {
    const TestCertificateAuthority& authority = test_certificate_authority();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!authority.ready() || !context ||
        SSL_CTX_use_certificate_file(context, authority.server_certificate_file().c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, authority.server_key_file().c_str(), SSL_FILETYPE_PEM) != 1) {
      ADD_FAILURE() << "the stand-in cannot load the test server certificate";
      if (context) SSL_CTX_free(context);
      return;
    }
    tls_context_ = context;
  }
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) return;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never another interface
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "the stand-in cannot listen on 127.0.0.1: " << std::strerror(errno);
    ::close(fd);
    return;
  }
  listen_fd_ = fd;
  // getsockname has overwritten address with the bound one, which is how port 0 turns into the
  // real port.
  port_ = ntohs(address.sin_port);
  // Started last, because the threads read listen_fd_, wake_pipe_ and tls_context_ without a lock.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: the acceptor is joined first so that no connection thread can be added any
// more, then the connection threads are joined, and only then are the descriptors and the TLS
// context released.
StandInAccountService::~StandInAccountService() {
  stopping_ = true;
  changed_.notify_all();
  // poll cannot see stopping_; a byte in the pipe ends its wait at once rather than at its next
  // time-out.
  if (wake_pipe_[1] >= 0) (void)!::write(wake_pipe_[1], "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // The threads are moved out and joined without the mutex, since serve locks it to pick its
    // reply and to record the request; joining under the lock could deadlock.
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string StandInAccountService::base_url() const {
  return std::string(transport_ == Transport::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void StandInAccountService::script(const std::string& method_and_path, std::vector<ScriptedReply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces whatever was left of an earlier script for the same key.
  script_[method_and_path] = std::deque<ScriptedReply>(replies.begin(), replies.end());
}

std::vector<RecordedRequest> StandInAccountService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> StandInAccountService::requests_to(std::string_view method_and_path) const {
  std::vector<RecordedRequest> matching;
  for (const RecordedRequest& request : requests()) {
    // The match is on the full target as sent, query string included.
    if (request.method + " " + request.target == method_and_path) matching.push_back(request);
  }
  return matching;
}

bool StandInAccountService::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count covers requests to all paths since construction, not only new ones.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// With replies 503 then 200, the first request takes and removes the 503, the second gets the 200,
// and so do later ones, because the last entry is not removed. An empty script counts as none.
ScriptedReply StandInAccountService::next_reply(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = script_.find(key);
  if (found == script_.end() || found->second.empty()) {
    return ScriptedReply::json(404, Json{{"error", "no scripted reply for " + key}});
  }
  ScriptedReply reply = found->second.front();
  if (found->second.size() > 1) found->second.pop_front();
  return reply;
}

// True when the wait ran its full length, false when the stop cut it short. New requests notify
// the same condition, and the predicate sends the thread back to sleep after those.
bool StandInAccountService::sleep_unless_stopping(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, wait, [this] { return stopping_.load(); });
}

void StandInAccountService::accept_loop() {
  while (!stopping_) {
    pollfd watch[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(watch, 2, 1000) <= 0) continue;
    if (watch[1].revents != 0 || stopping_) break;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // serve hands fd to a Connection, which closes it. The list is changed under the mutex because
    // the destructor empties it under the same one.
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void StandInAccountService::serve(int fd) {
  Connection connection(fd, static_cast<SSL_CTX*>(tls_context_));
  if (!connection.ok()) return;
  std::optional<RecordedRequest> request = read_request(connection);
  if (!request) return;
  ScriptedReply reply = next_reply(request->method + " " + request->target);
  {
    // Recorded before the delay and the answer: a test can wait for the request while its reply is
    // held back, and a client that has its answer finds the request already listed.
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
  }
  changed_.notify_all();

  if (reply.delay.count() > 0 && !sleep_unless_stopping(reply.delay)) return;
  if (reply.kind == ScriptedReply::Kind::CloseWithoutReply) return;
  if (!connection.write(render(reply))) return;
  if (reply.kind != ScriptedReply::Kind::HoldOpen) return;
  // Keep the connection until the client gives up on it, the stand-in stops, or the limit passes.
  const auto until = std::chrono::steady_clock::now() + kHoldLimit;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    pollfd watch{connection.fd(), POLLIN, 0};
    // The short poll lets the loop look at stopping_ and the limit about ten times a second while
    // the client stays silent.
    if (::poll(&watch, 1, 100) > 0) {
      char byte;
      if (::recv(connection.fd(), &byte, 1, MSG_PEEK) <= 0) return;
    }
  }
}

}  // namespace lf::testing
