/*
 * Carries out single HTTP exchanges with libcurl on two roads. http_exchange leaves a whole HTTPS
 * request to libcurl, whose callbacks fill a ReplyCollector, and http_send reduces the outcome to
 * a reply or an error. loopback_exchange lets libcurl only connect and then moves the raw bytes of
 * request and reply itself, waiting on the socket in between. Failures of both roads are sorted by
 * how far the exchange got. Each exchange opens its own handle, so no connection is reused.
 */
#include "services/account/http_client.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/text.h"
#include "services/net/curl_handles.h"

namespace lf {

namespace {

using Clock = std::chrono::steady_clock;

// Handed to the callbacks as their user pointer, so it has to live until curl_easy_perform
// returns.
struct ReplyCollector {
  HttpReply reply;
  // Set at the blank line that ends a head and cleared again when another status line follows.
  bool head_complete = false;
  bool connected = false;  // the request is about to go out on an established connection
};

// libcurl takes a return value other than the number of bytes offered as a write error and aborts
// the transfer.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<ReplyCollector*>(user)->reply.body.append(data, size * count);
  return size * count;
}

std::string_view trim_header_value(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // Header lines arrive with their line ending, so CR and LF are cut here along with blanks.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n')) {
    value.remove_suffix(1);
  }
  return value;
}

bool header_name_is(std::string_view line, std::string_view lower_name) {
  // The length test keeps the index in range, and the colon must follow the name directly, so
  // "content-type-x: a" does not match "content-type".
  if (line.size() <= lower_name.size() || line[lower_name.size()] != ':') return false;
  return equals_ignoring_ascii_case(line.substr(0, lower_name.size()), lower_name);
}

// Keeps the Content-Type of the final response; an interim (1xx) head starts over.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collector = static_cast<ReplyCollector*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    collector->reply.content_type.clear();
    collector->head_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    collector->head_complete = true;
  } else if (header_name_is(line, "content-type")) {
    // 13 is the length of "content-type:" with its colon. A repeated header replaces the earlier
    // value.
    collector->reply.content_type = std::string(trim_header_value(line.substr(13)));
  }
  return size * count;
}

// Tells a refusal before sending from a reply that was no HTTP (both CURLE_UNSUPPORTED_PROTOCOL).
int note_connected(void* user, char*, char*, int, int) {
  static_cast<ReplyCollector*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl does not fill the buffer for every failure; the general text for the code then takes its
// place.
std::string describe_failure(CURLcode code, const char* error_buffer) {
  if (error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

// Some codes do not tell by themselves how far the exchange got; for those, `connected` decides.
HttpFailure::Stage stage_of(CURLcode code, bool connected) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Also an answer that is no HTTP/1.x reply head (libcurl takes it for HTTP/0.9 and refuses it).
      return connected ? HttpFailure::Stage::NoReply : HttpFailure::Stage::Refused;
    case CURLE_URL_MALFORMAT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return HttpFailure::Stage::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::Stage::Connect;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return HttpFailure::Stage::NoReply;
    case CURLE_OPERATION_TIMEDOUT:
      // A time-out before the connection stood counts as a failure to connect, a later one as a
      // broken transfer.
      return connected ? HttpFailure::Stage::Transfer : HttpFailure::Stage::Connect;
    default:
      return HttpFailure::Stage::Transfer;
  }
}

bool safe_header_line(std::string_view line) {
  // The length 3 is needed: a view made from the literal alone would end at the null and look only
  // for CR and LF.
  return line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The loopback road only goes to an address of the loopback interface written as an address.
bool names_loopback_address(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  CurlText scheme;
  CurlText host;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, out_param(scheme), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, out_param(host), 0) != CURLUE_OK) {
    return false;
  }
  const std::string_view name = host.get();
  // Only the two literal addresses pass, so "localhost" is refused. libcurl returns an IPv6 host
  // with its brackets.
  return std::string_view(scheme.get()) == "http" && (name == "127.0.0.1" || name == "[::1]");
}

HttpFailure refusal(std::string detail) { return HttpFailure{HttpFailure::Stage::Refused, std::move(detail)}; }

HttpExchange refused(std::string detail) {
  HttpExchange exchange;
  exchange.failure = refusal(std::move(detail));
  return exchange;
}

HttpFailure failure_of(CURL* handle, CURLcode code, const char* error_buffer, bool connected) {
  long os_error = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
  return HttpFailure{stage_of(code, connected), describe_failure(code, error_buffer), static_cast<int>(os_error),
                     code == CURLE_OPERATION_TIMEDOUT};
}

// Waits until the socket is ready for `events` or the idle time-out has passed since `last_activity`.
// Empty when ready; else why not.
std::optional<HttpFailure> wait_for_socket(curl_socket_t socket, short events, Clock::time_point last_activity,
                                           std::chrono::milliseconds idle_timeout) {
  for (;;) {
    // A negative wait lets poll block without limit; it stays so when the idle time-out is zero or
    // less.
    int wait = -1;
    if (idle_timeout.count() > 0) {
      // At full precision: a wait cut to whole milliseconds would end the exchange before the idle
      // time has fully passed.
      const Clock::duration left = last_activity + idle_timeout - Clock::now();
      if (left <= Clock::duration::zero()) {
        return HttpFailure{HttpFailure::Stage::Stalled, "no byte moved within the idle time-out", 0, false};
      }
      // Rounded up, so 0.4 ms left becomes a wait of 1 ms; cut to 0, poll would return at once and
      // the loop would spin. Long waits go in slices: with 90 s left, poll runs for up to 60 s,
      // and the next round works out the rest.
      const std::int64_t left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      wait = static_cast<int>(std::clamp<std::int64_t>(left_ms, 1, 60'000));
    }
    pollfd watch{socket, events, 0};
    const int ready = ::poll(&watch, 1, wait);
    if (ready > 0) return std::nullopt;  // readable, writable, or an error the next call reports
    // An interrupted wait and one that ran out both go round again, where the time left is worked
    // out afresh from last_activity.
    if (ready < 0 && errno != EINTR) {
      return HttpFailure{HttpFailure::Stage::Transfer, describe_os_error(errno), errno, false};
    }
  }
}

}  // namespace

// A reply and a failure can both be set: the status line came, but the transfer broke off later.
// Callers have to look at head_complete to tell how much of the reply they can use.
HttpExchange http_exchange(const HttpSend& request) {
  ensure_curl_initialised();
  CurlEasy curl(curl_easy_init());
  if (!curl) return refused("无法创建 HTTP 客户端");
  CURL* handle = curl.get();

  CurlHeaderList headers;
  for (const std::string& line : request.headers) {
    // A line break would end the header early and let the rest pass as headers of its own.
    if (!safe_header_line(line)) return refused("a request header holds a line break");
    if (!headers.append(line)) return refused("out of memory");
  }

  // Starts out zeroed, so describe_failure sees an empty text when libcurl wrote nothing.
  char error_buffer[CURL_ERROR_SIZE] = {};
  ReplyCollector collector;
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps libcurl from using signals for its time-outs, which would not go well with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // A redirect comes back as an ordinary reply. Following it would send the request on to an
  // address the caller did not name.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Another scheme fails before a connection is made, which stage_of reports as Refused.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate names the host; the option above only checks the chain of
  // issuers.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.trusted_ca_file.empty()) {
    // Exactly this authority: no CA folder of the system besides it.
    curl_easy_setopt(handle, CURLOPT_CAINFO, request.trusted_ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Covers the whole exchange, the time spent connecting included.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    const std::string& body = request.body ? *request.body : std::string();
    // Has to be set before the body: COPYPOSTFIELDS copies this many bytes, and without a size it
    // would stop at the first null. The copy is needed because `body` may be a temporary that ends
    // with this block.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collector);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collector);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, note_connected);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &collector);

  CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  HttpExchange exchange;
  // Status 0 means that no status line arrived, and the exchange then carries no reply.
  if (status != 0) {
    collector.reply.status = status;
    exchange.reply = std::move(collector.reply);
    exchange.head_complete = collector.head_complete;
  }
  if (code != CURLE_OK) exchange.failure = failure_of(handle, code, error_buffer, collector.connected);
  return exchange;
}

// Reduces the exchange to one outcome. A 200 whose head arrived in full but whose body broke off
// is returned as a 200 with an empty body; a failure before the end of the head is an error.
Result<HttpReply> http_send(const HttpSend& request) {
  HttpExchange exchange = http_exchange(request);
  if (!exchange.failure && exchange.reply) return std::move(*exchange.reply);
  if (!exchange.failure) return AppError::message(curl_easy_strerror(CURLE_GOT_NOTHING));
  // A reply whose head arrived counts as a reply; its broken-off body reads as empty.
  if (!exchange.reply || !exchange.head_complete) return AppError::message(exchange.failure->detail);
  exchange.reply->body.clear();
  return std::move(*exchange.reply);
}

// Uses libcurl's own parser, so the scheme is judged as the sending code would read it. No scheme
// is guessed: "host/path" is an error.
Result<std::string> http_url_scheme(std::string_view url) {
  ensure_curl_initialised();
  CurlUrl handle(curl_url());
  if (!handle) return AppError::message("out of memory");
  CURLUcode parsed = curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (parsed != CURLUE_OK) return AppError::message(curl_url_strerror(parsed));
  CurlText scheme;
  CURLUcode got = curl_url_get(handle.get(), CURLUPART_SCHEME, out_param(scheme), 0);
  if (got != CURLUE_OK || !scheme) return AppError::message(curl_url_strerror(got));
  return to_lower_ascii(scheme.get());
}

// Sends the request bytes as they are and collects the reply unparsed until the other side closes,
// so a connection kept open ends in the idle time-out. Bytes read before a failure stay in
// exchange.reply.
LoopbackExchange loopback_exchange(const LoopbackSend& send) {
  ensure_curl_initialised();
  LoopbackExchange exchange;
  if (!names_loopback_address(send.url)) {
    exchange.failure = refusal("plain HTTP only goes to the loopback address: " + send.url);
    return exchange;
  }
  CurlEasy curl(curl_easy_init());
  if (!curl) {
    exchange.failure = refusal("无法创建 HTTP 客户端");
    return exchange;
  }
  CURL* handle = curl.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, send.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(handle, CURLOPT_PROXY, "");  // the environment's proxy never sees loopback traffic
  // Makes curl_easy_perform stop once connected, which is what allows curl_easy_send and
  // curl_easy_recv below.
  curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(send.connect_timeout.count()));
  if (CURLcode code = curl_easy_perform(handle); code != CURLE_OK) {
    exchange.failure = failure_of(handle, code, error_buffer, false);
    return exchange;
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  // The calls below do not block, so the socket itself is needed for poll.
  if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) {
    exchange.failure = HttpFailure{HttpFailure::Stage::Transfer, "the connection was lost", 0, false};
    return exchange;
  }

  // Used by both loops; only bytes that moved push it forward, not a wait that ended.
  Clock::time_point last_activity = Clock::now();
  std::string_view unsent = send.request;
  while (!unsent.empty()) {
    std::size_t sent = 0;
    CURLcode code = curl_easy_send(handle, unsent.data(), unsent.size(), &sent);
    if (code == CURLE_AGAIN) {
      if ((exchange.failure = wait_for_socket(socket, POLLOUT, last_activity, send.idle_timeout))) return exchange;
      continue;
    }
    if (code != CURLE_OK) {
      exchange.failure = failure_of(handle, code, error_buffer, true);
      return exchange;
    }
    // A send may take only part: if 3000 of 5000 bytes went out, the next round offers the other
    // 2000.
    unsent.remove_prefix(sent);
    last_activity = Clock::now();
  }
  char buffer[16 * 1024];
  for (;;) {
    std::size_t got = 0;
    CURLcode code = curl_easy_recv(handle, buffer, sizeof(buffer), &got);
    if (code == CURLE_AGAIN) {
      if ((exchange.failure = wait_for_socket(socket, POLLIN, last_activity, send.idle_timeout))) return exchange;
      continue;
    }
    if (code != CURLE_OK) {
      exchange.failure = failure_of(handle, code, error_buffer, true);
      return exchange;
    }
    if (got == 0) return exchange;  // the service closed the connection
    exchange.reply.append(buffer, got);
    last_activity = Clock::now();
  }
}

}  // namespace lf
