#include "services/account/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>

#include "core/text.h"
#include "services/net/curl_handles.h"

namespace lf {

namespace {

using Clock = std::chrono::steady_clock;

struct ReplyCollector {
  HttpReply reply;
  bool head_complete = false;
  // The idle time-out: when a byte last moved, and whether the wait ran out.
  bool connected = false;  // the request is about to go out on an established connection
  std::chrono::milliseconds idle_timeout{0};
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool stalled = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collector = static_cast<ReplyCollector*>(user);
  collector->reply.body.append(data, size * count);
  collector->last_activity = Clock::now();
  return size * count;
}

std::string_view trim_header_value(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n')) {
    value.remove_suffix(1);
  }
  return value;
}

bool header_name_is(std::string_view line, std::string_view lower_name) {
  if (line.size() <= lower_name.size() || line[lower_name.size()] != ':') return false;
  return equals_ignoring_ascii_case(line.substr(0, lower_name.size()), lower_name);
}

// Keeps the Content-Type of the final response; an interim (1xx) head starts over.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collector = static_cast<ReplyCollector*>(user);
  collector->last_activity = Clock::now();
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    collector->reply.content_type.clear();
    collector->head_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    collector->head_complete = true;
  } else if (header_name_is(line, "content-type")) {
    collector->reply.content_type = std::string(trim_header_value(line.substr(13)));
  }
  return size * count;
}

// Ends the exchange when no byte has moved for the idle time-out. The wait only counts once the
// connection is made; connecting has its own time-out.
int note_connected(void* user, char*, char*, int, int) {
  static_cast<ReplyCollector*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

int watch_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* collector = static_cast<ReplyCollector*>(user);
  if (!collector->connected || down != collector->last_down || up != collector->last_up) {
    collector->last_down = down;
    collector->last_up = up;
    collector->last_activity = Clock::now();
  }
  return 0;
}

// Drives the transfer through a multi handle, so an idle time-out is checked as soon as it can
// have passed.
CURLcode run_transfer(CURL* easy, ReplyCollector& collector) {
  CurlMulti multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  CurlMultiAttachment attachment(multi.get(), easy);
  if (!attachment.attached()) return CURLE_FAILED_INIT;
  const bool watch_idle = collector.idle_timeout.count() > 0;
  int running = 1;
  for (;;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) break;
    int wait = 1000;
    if (watch_idle) {
      const Clock::time_point now = Clock::now();
      if (!collector.connected) collector.last_activity = now;
      // At full precision: a wait cut to whole milliseconds would end the exchange before the
      // idle time has fully passed, and a poll rounded down would wake up just short of it.
      const Clock::duration left = collector.last_activity + collector.idle_timeout - now;
      if (left <= Clock::duration::zero()) {
        collector.stalled = true;
        return CURLE_OPERATION_TIMEDOUT;
      }
      const std::int64_t left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      wait = static_cast<int>(std::clamp<std::int64_t>(left_ms, 1, 1000));
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
  }
  return CURLE_FAILED_INIT;
}

std::string describe_failure(CURLcode code, const char* error_buffer) {
  if (error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

HttpFailure::Stage stage_of(CURLcode code, const ReplyCollector& collector) {
  if (collector.stalled) return HttpFailure::Stage::Stalled;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Also an answer that is no HTTP/1.x reply head (libcurl takes it for HTTP/0.9 and refuses it).
      return collector.connected ? HttpFailure::Stage::NoReply : HttpFailure::Stage::Refused;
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
      return collector.connected ? HttpFailure::Stage::Transfer : HttpFailure::Stage::Connect;
    default:
      return HttpFailure::Stage::Transfer;
  }
}

bool safe_header_line(std::string_view line) {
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
  return std::string_view(scheme.get()) == "http" && (name == "127.0.0.1" || name == "[::1]");
}

HttpExchange refused(std::string detail) {
  HttpExchange exchange;
  exchange.failure = HttpFailure{HttpFailure::Stage::Refused, std::move(detail)};
  return exchange;
}

}  // namespace

HttpExchange http_exchange(const HttpSend& request) {
  ensure_curl_initialised();
  const bool loopback = request.road == HttpSend::Road::LoopbackHttp;
  if (loopback && !names_loopback_address(request.url)) {
    return refused("plain HTTP only goes to the loopback address: " + request.url);
  }
  CurlEasy curl(curl_easy_init());
  if (!curl) return refused("无法创建 HTTP 客户端");
  CURL* handle = curl.get();

  CurlHeaderList headers;
  for (const std::string& line : request.headers) {
    // A line break would end the header early and let the rest pass as headers of its own.
    if (!safe_header_line(line)) return refused("a request header holds a line break");
    if (!headers.append(line)) return refused("out of memory");
  }

  char error_buffer[CURL_ERROR_SIZE] = {};
  ReplyCollector collector;
  collector.idle_timeout = request.idle_timeout;
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  if (loopback) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_PROXY, "");  // the environment's proxy never sees loopback traffic
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.trusted_ca_file.empty()) {
      // Exactly this authority: no CA folder of the system besides it.
      curl_easy_setopt(handle, CURLOPT_CAINFO, request.trusted_ca_file.c_str());
      curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
  }
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    const std::string& body = request.body ? *request.body : std::string();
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
  if (request.idle_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watch_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &collector);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = run_transfer(handle, collector);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  HttpExchange exchange;
  if (status != 0) {
    collector.reply.status = status;
    exchange.reply = std::move(collector.reply);
    exchange.head_complete = collector.head_complete;
  }
  if (code != CURLE_OK) {
    long os_error = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
    exchange.failure = HttpFailure{stage_of(code, collector), describe_failure(code, error_buffer),
                                   static_cast<int>(os_error), code == CURLE_OPERATION_TIMEDOUT};
  }
  return exchange;
}

Result<HttpReply> http_send(const HttpSend& request) {
  HttpExchange exchange = http_exchange(request);
  if (!exchange.failure && exchange.reply) return std::move(*exchange.reply);
  if (!exchange.failure) return AppError::message(curl_easy_strerror(CURLE_GOT_NOTHING));
  // A reply whose head arrived counts as a reply; its broken-off body reads as empty.
  if (!exchange.reply || !exchange.head_complete) return AppError::message(exchange.failure->detail);
  exchange.reply->body.clear();
  return std::move(*exchange.reply);
}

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

}  // namespace lf
