#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.h"

namespace lf::testing {

// One request as the stand-in received it.
struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  std::string raw;  // every byte of the request, head and body

  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
  // The body parsed as JSON (discarded value when it is none).
  Json json_body() const;
};

// What the stand-in does with one request.
struct ScriptedReply {
  enum class Kind {
    Answer,             // a normal reply, then the connection closes
    Raw,                // exactly `raw`, then the connection closes
    CloseWithoutReply,  // reads the request and closes without a byte
    HoldOpen,           // sends `raw`, then keeps the connection open until the client closes it
  };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string content_type = "application/json";
  std::string body = "{}";
  std::string raw;
  std::chrono::milliseconds delay{0};  // waited before answering

  static ScriptedReply json(int status, const Json& body);
  static ScriptedReply text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  static ScriptedReply raw_bytes(std::string bytes);
  static ScriptedReply close_without_reply();
  static ScriptedReply hold_open(std::string bytes);
  ScriptedReply after(std::chrono::milliseconds wait) const;
};

// A scripted account service on 127.0.0.1 only, over plain HTTP or over HTTPS with the test CA's
// server certificate. Each request is recorded; replies come from the script of its method and
// path, taken in order, the last one repeating. Unscripted requests get 404. Every wait of the
// stand-in is bounded, and the destructor ends all connections.
class StandInAccountService {
 public:
  enum class Transport { PlainHttp, Https };

  // Listens on `port` (0: a free port the system picks).
  explicit StandInAccountService(Transport transport, std::uint16_t port = 0);
  ~StandInAccountService();
  StandInAccountService(const StandInAccountService&) = delete;
  StandInAccountService& operator=(const StandInAccountService&) = delete;

  bool listening() const { return listen_fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string base_url() const;

  // Replies for "METHOD /path", e.g. script("POST /v1/auth/refresh", {...}).
  void script(const std::string& method_and_path, std::vector<ScriptedReply> replies);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view method_and_path) const;
  // Waits (bounded) until `count` requests have been recorded.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void accept_loop();
  void serve(int fd);
  ScriptedReply next_reply(const std::string& key);
  bool sleep_unless_stopping(std::chrono::milliseconds wait);

  Transport transport_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  void* tls_context_ = nullptr;  // SSL_CTX*, kept opaque to the header's users
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::thread> connections_;
  std::vector<RecordedRequest> requests_;
  std::map<std::string, std::deque<ScriptedReply>> script_;
};

// Names the transport in parameterised test names and messages.
inline void PrintTo(StandInAccountService::Transport transport, std::ostream* out) {
  *out << (transport == StandInAccountService::Transport::Https ? "HTTPS" : "plain HTTP");
}

}  // namespace lf::testing
