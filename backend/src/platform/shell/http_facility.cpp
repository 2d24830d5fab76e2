// fetch() for the page: each request runs with libcurl on a blocking thread of the runtime; the
// response head and the body chunks are handed to the page as it asks for them, so a streamed
// answer (server-sent events) reaches the page while it arrives. There is no time-out and no retry
// here: the page's abort signal cancels, which closes the connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/text.h"
#include "core/thread_pool.h"
#include "platform/shell/facilities.h"
#include "platform/shell/rules/page_policy.h"
#include "services/net/curl_handles.h"

namespace lf::shell {

namespace {

// The response head as the page will see it. on_header() fills it line by line, and it may be
// handed out once head_ready_ is set.
struct Head {
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;
};

// One request, shared by the page's calls (main thread) and its transfer (a blocking thread).
class HttpRequest {
 public:
  // These five fields are set by HttpFacility::start() before the transfer is queued and not
  // changed afterwards, which is why both threads read them without the lock.
  std::string owner;  // label of the window that started it
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;

  // Main thread: waits for the head (answered at once when it is known).
  void await_head(Reply reply) {
    std::lock_guard lock(mutex_);
    if (head_ready_) return reply.ok(head_json());
    if (finished_) {
      // Telling the page of the failure here makes spent() true, so the facility drops the request
      // on its next call.
      end_reported_ = true;
      return reply.fail(error_.empty() ? "the request ended without a response" : error_);
    }
    head_waiters_.push_back(std::move(reply));
  }

  // Main thread: the next chunk, {done: true} at the end, or the transfer's failure.
  void read_body(Reply reply) {
    std::lock_guard lock(mutex_);
    // One read may wait at a time; a second would otherwise overwrite the first reply and leave it
    // unanswered.
    if (body_waiter_) return reply.fail("a body read is already pending");
    if (!answer_read(reply)) body_waiter_ = std::move(reply);
  }

  // Any thread: stop the transfer and close its connection.
  void cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // The wakeup ends a curl_multi_poll() in progress, so the transfer notices the cancel at once
    // and not at the end of its one-second wait. libcurl allows this call from another thread, and
    // the lock keeps multi_ valid meanwhile.
    if (multi_) curl_multi_wakeup(multi_);
    fail_waiters_locked("the request was cancelled");
  }

  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  // True once the page has been told the body's end or failure; nothing more can be asked of it.
  bool spent() const {
    std::lock_guard lock(mutex_);
    return end_reported_;
  }

  // Blocking thread: runs the transfer to its end.
  void perform() {
    CurlEasy easy(curl_easy_init());
    CurlMulti multi(curl_multi_init());
    // libcurl does not copy the header list, so it is declared out here, where it outlives the
    // attachment and the whole transfer.
    CurlHeaderList header_list;
    if (!easy || !multi) {
      finish("the HTTP client could not start");
      return;
    }
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // start() checks the scheme of the first address only; this holds redirects to the same two
    // schemes.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
    // Keeps libcurl from using signals, which act on the whole process and do not suit a transfer
    // on a worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    bool has_encoding = false;
    for (const auto& [name, value] : headers) {
      if (equals_ignoring_ascii_case(name, "accept-encoding")) has_encoding = true;
      if (!header_list.append(name + ": " + value)) return finish("the HTTP client ran out of memory");
    }
    // Without Expect the body goes out at once, as a browser sends it.
    if (!header_list.append("Expect:")) return finish("the HTTP client ran out of memory");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    // A page that sends its own accept-encoding leaves this option unset, so libcurl does not
    // decode the body and the page gets the bytes as sent.
    if (!has_encoding) curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (method == "HEAD") {
      // A HEAD response has no body. Setting just the method name would leave libcurl waiting for
      // one.
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
      // The explicit size lets a body contain zero bytes. libcurl keeps a pointer to the data and
      // makes no copy, so body must stay unchanged until the transfer ends.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data());
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpRequest::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpRequest::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    // on_header() needs the handle to ask for the status and address. It runs inside
    // curl_multi_perform() on this same thread, so no lock is taken.
    easy_ = handle;
    CURLcode result = CURLE_OK;
    {
      // Leaving the multi handle mid-transfer (a cancel) closes the connection.
      CurlMultiAttachment attachment(multi.get(), handle);
      if (!attachment.attached()) return finish("the HTTP client could not start");
      {
        std::lock_guard lock(mutex_);
        // From here cancel() can wake the poll. A cancel that came earlier found multi_ null, but
        // it set the flag that the loop tests before its first step.
        multi_ = multi.get();
      }
      int running = 1;
      while (running > 0 && !cancelled()) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0) break;
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        // A cancelled loop may leave no finished message, and result then stays CURLE_OK; finish()
        // does not record a result after a cancel anyway.
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      std::lock_guard lock(mutex_);
      // Cleared under the lock while the multi handle still exists, so cancel() cannot wake a
      // handle that has been freed.
      multi_ = nullptr;
    }
    // finish() takes the lock itself, and the mutex is not recursive, so it must be called after
    // the block above has released it.
    finish(result == CURLE_OK ? std::string() : std::string(curl_easy_strerror(result)));
  }

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HttpRequest*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::lock_guard lock(request->mutex_);
    // Returning a count other than the one received makes libcurl abort the transfer; on_body()
    // stops the same way.
    if (request->cancelled_) return 0;
    if (line.substr(0, 5) == "HTTP/") {
      // A new response (after a redirect or an informational one) replaces what came before.
      request->head_ = Head{};
      // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text is "Not Found".
      // Without a second space the status text stays empty.
      const auto first = line.find(' ');
      const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
      if (second != std::string_view::npos) request->head_.status_text = std::string(line.substr(second + 1));
    } else if (line.empty()) {
      long status = 0;
      curl_easy_getinfo(request->easy_, CURLINFO_RESPONSE_CODE, &status);
      char* location = nullptr;
      curl_easy_getinfo(request->easy_, CURLINFO_REDIRECT_URL, &location);
      const bool redirected = status >= 300 && status < 400 && location != nullptr;
      // The blank line ends a header block, but an informational one such as 100 is not the answer
      // and the next status line discards it. A 404 passes this test: an error status is a
      // response, not a failed request.
      if (status >= 200 && !redirected && !request->head_ready_) {
        request->head_.status = status;
        char* effective = nullptr;
        curl_easy_getinfo(request->easy_, CURLINFO_EFFECTIVE_URL, &effective);
        request->head_.url = effective ? effective : request->url;
        request->head_ready_ = true;
        auto waiters = std::move(request->head_waiters_);
        request->head_waiters_.clear();
        // Waiters are answered with the lock held, so ok() must not call back into this request on
        // the same thread.
        for (const Reply& waiter : waiters) waiter.ok(request->head_json());
      }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      // A repeated header adds another pair, so two Set-Cookie lines both reach the page.
      request->head_.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HttpRequest*>(self);
    std::lock_guard lock(request->mutex_);
    if (request->cancelled_) return 0;
    // The bytes are copied because libcurl's buffer is valid only during this callback.
    request->chunks_.emplace_back(data, size * count);
    if (request->body_waiter_) {
      // The waiter is taken out before it is answered, which leaves room for the next read. With a
      // chunk just queued, answer_read() is sure to answer it.
      Reply waiter = std::move(*request->body_waiter_);
      request->body_waiter_.reset();
      request->answer_read(waiter);
    }
    return size * count;
  }

  void finish(std::string error) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    // After a cancel the waiters have already been told so, and the aborted transfer's own error
    // is not kept.
    if (!cancelled_) error_ = std::move(error);
    if (!head_ready_) {
      // With nobody waiting the failure has not been reported yet; it stays in error_ for a later
      // await_head().
      if (!head_waiters_.empty()) end_reported_ = true;
      fail_waiters_locked(error_.empty() ? "the request ended without a response" : error_);
      return;
    }
    if (body_waiter_) {
      Reply waiter = std::move(*body_waiter_);
      body_waiter_.reset();
      answer_read(waiter);
    }
  }

  // The caller holds the lock. Each waiter is removed once it has been failed, so none is answered
  // twice.
  void fail_waiters_locked(const std::string& text) {
    for (const Reply& waiter : head_waiters_) waiter.fail(text);
    head_waiters_.clear();
    if (body_waiter_) {
      body_waiter_->fail(text);
      body_waiter_.reset();
    }
  }

  // With the lock held: answers a body read when there is something to say.
  bool answer_read(const Reply& reply) {
    if (cancelled_) {
      reply.fail("the request was cancelled");
      return true;
    }
    // Queued data goes before the end or an error, so the page gets everything that arrived before
    // a broken connection. Chunks are joined: "ab" and "cd" leave as one answer, the base64 text
    // "YWJjZA==".
    if (!chunks_.empty()) {
      std::string joined;
      while (!chunks_.empty()) {
        joined += chunks_.front();
        chunks_.pop_front();
      }
      Json answer = Json::object();
      answer["done"] = false;
      answer["data"] = base64_encode(joined);
      reply.ok(std::move(answer));
      return true;
    }
    if (finished_) {
      end_reported_ = true;
      if (!error_.empty()) {
        reply.fail(error_);
      } else {
        Json answer = Json::object();
        answer["done"] = true;
        reply.ok(std::move(answer));
      }
      return true;
    }
    // Nothing to say yet: the caller must keep the reply as body_waiter_ until data or the end
    // arrives.
    return false;
  }

  // Called with the lock held. Headers go out as an array of pairs and not as an object, which
  // keeps their order and repeated names.
  Json head_json() const {
    Json headers_json = Json::array();
    for (const auto& [name, value] : head_.headers) headers_json.push_back(Json::array({name, value}));
    Json out = Json::object();
    out["status"] = head_.status;
    out["statusText"] = head_.status_text;
    out["headers"] = std::move(headers_json);
    out["url"] = head_.url;
    return out;
  }

  // Guards the members below except easy_, which belongs to the transfer's thread.
  mutable std::mutex mutex_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  bool cancelled_ = false;
  bool finished_ = false;
  bool head_ready_ = false;
  bool end_reported_ = false;
  std::string error_;
  Head head_;
  std::vector<Reply> head_waiters_;
  std::optional<Reply> body_waiter_;
  std::deque<std::string> chunks_;
};

// Maps the ids that pages hold to their requests. The queued transfer shares ownership, so
// removing an entry here does not free a request that is still running.
class HttpFacility final : public Facility {
 public:
  explicit HttpFacility(Runtime& runtime) : runtime_(runtime) { ensure_curl_initialised(); }
  ~HttpFacility() override {
    // The transfers are told to stop but not waited for; each one keeps its own request alive
    // until it returns.
    for (auto& [id, request] : requests_) request->cancel();
  }

  std::string_view name() const override { return "http"; }

  void handle(ShellApp&, ShellCall call) override {
    // Spent requests are cleared here because a body's end may be reported on the transfer's
    // thread, which must not touch this map.
    std::erase_if(requests_, [](const auto& entry) { return entry.second->spent(); });
    if (call.operation == "fetch") return start(std::move(call));
    const std::uint64_t id = call.args.value("id", std::uint64_t{0});
    auto found = requests_.find(id);
    // A window can reach only the requests it started; another window's id gets the same answer as
    // an unknown one.
    if (found == requests_.end() || found->second->owner != call.label) {
      return call.reply.fail("no such request: " + std::to_string(id));
    }
    std::shared_ptr<HttpRequest> request = found->second;
    if (call.operation == "fetch_send") return request->await_head(call.reply);
    // The request is forgotten once the page has read its body to the end or seen it fail.
    if (call.operation == "fetch_read_body") return request->read_body(call.reply);
    if (call.operation == "fetch_cancel") {
      request->cancel();
      requests_.erase(found);
      return call.reply.ok();
    }
    call.reply.fail("plugin http has no command " + call.operation);
  }

  void page_gone(const std::string& label) override {
    for (auto it = requests_.begin(); it != requests_.end();) {
      if (it->second->owner == label) {
        it->second->cancel();
        it = requests_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  void start(ShellCall call) {
    const Json& args = call.args;
    auto request = std::make_shared<HttpRequest>();
    request->owner = call.label;
    request->method = args.value("method", std::string("GET"));
    request->url = args.value("url", std::string());
    const std::string scheme = url_scheme(request->url);
    if (scheme != "http" && scheme != "https") {
      return call.reply.fail("the HTTP facility only reaches http and https addresses, not " + request->url);
    }
    if (args.contains("headers") && args["headers"].is_array()) {
      for (const Json& pair : args["headers"]) {
        // Entries that are not a pair of strings are skipped without an error, unlike the
        // malformed names and values refused below.
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
          const std::string name = pair[0].get<std::string>();
          const std::string value = pair[1].get<std::string>();
          // Header lines are built from these; a line break would smuggle in another header.
          if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            return call.reply.fail("invalid header " + name);
          }
          request->headers.emplace_back(name, value);
        }
      }
    }
    if (args.contains("body") && args["body"].is_string()) {
      std::optional<std::string> body = base64_decode(args["body"].get<std::string>());
      if (!body) return call.reply.fail("the request body is not valid base64");
      request->body = std::move(body);
    }
    // Ids start at 1, so the 0 that handle() uses for a missing id matches no request.
    const std::uint64_t id = ++last_id_;
    requests_.emplace(id, request);
    // The job captures the request and not the facility, so it can outlast both the map entry and
    // this object.
    runtime_.spawn_blocking([request] { request->perform(); });
    // The page gets the id before any response exists and then asks for the head with fetch_send.
    call.reply.ok(Json(id));
  }

  Runtime& runtime_;
  std::map<std::uint64_t, std::shared_ptr<HttpRequest>> requests_;
  std::uint64_t last_id_ = 0;
};

}  // namespace

std::unique_ptr<Facility> make_http_facility(Runtime& runtime) { return std::make_unique<HttpFacility>(runtime); }

}  // namespace lf::shell
