#include "services/account/http_client.h"
#include "core/text.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace lf {

namespace {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlHeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListFree>;

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends to the header list; a failed allocation leaves the list as it was and reports false.
bool append_header(CurlHeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

struct ReplyCollector {
  HttpReply reply;
  bool head_complete = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collector = static_cast<ReplyCollector*>(user);
  collector->reply.body.append(data, size * count);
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

std::string describe_failure(CURLcode code, const char* error_buffer) {
  if (error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

}  // namespace

Result<std::string> http_url_scheme(std::string_view url) {
  ensure_curl_initialised();
  CurlUrl handle(curl_url());
  if (!handle) return AppError::message("out of memory");
  CURLUcode parsed = curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (parsed != CURLUE_OK) return AppError::message(curl_url_strerror(parsed));
  char* raw_scheme = nullptr;
  CURLUcode got = curl_url_get(handle.get(), CURLUPART_SCHEME, &raw_scheme, 0);
  CurlText scheme(raw_scheme);
  if (got != CURLUE_OK || !scheme) return AppError::message(curl_url_strerror(got));
  return to_lower_ascii(scheme.get());
}

Result<HttpReply> http_send(const HttpSend& request) {
  ensure_curl_initialised();
  CurlEasy curl(curl_easy_init());
  if (!curl) return AppError::message("无法创建 HTTP 客户端");
  CURL* handle = curl.get();

  char error_buffer[CURL_ERROR_SIZE] = {};
  ReplyCollector collector;
  CurlHeaderList headers;
  bool headers_built = true;
  if (request.bearer_token) headers_built = append_header(headers, "Authorization: Bearer " + *request.bearer_token);
  // libcurl would otherwise add a form Content-Type to a POST without a body, and an Expect header
  // to a large one; the service gets neither.
  headers_built = headers_built &&
                  append_header(headers, request.json_body ? "Content-Type: application/json" : "Content-Type:") &&
                  append_header(headers, "Expect:");
  if (!headers_built) return AppError::message("out of memory");

  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.trusted_ca_file.empty()) {
    // Exactly this authority: no CA folder of the system besides it.
    curl_easy_setopt(handle, CURLOPT_CAINFO, request.trusted_ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    const std::string& body = request.json_body ? *request.json_body : std::string();
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collector);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collector);

  CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    // A reply whose head arrived counts as a reply; its broken-off body reads as empty.
    if (!collector.head_complete || status == 0) return AppError::message(describe_failure(code, error_buffer));
    collector.reply.body.clear();
  }
  collector.reply.status = status;
  return std::move(collector.reply);
}

}  // namespace lf
