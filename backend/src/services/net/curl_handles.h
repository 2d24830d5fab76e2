#pragma once

#include <curl/curl.h>

#include <string>

#include "core/c_owner.h"

namespace lf {

// Owners of libcurl's handles.
using CurlEasy = COwner<CURL, curl_easy_cleanup>;
using CurlMulti = COwner<CURLM, curl_multi_cleanup>;
using CurlUrl = COwner<CURLU, curl_url_cleanup>;
using CurlText = COwner<char, curl_free>;

// A request header list. A failed append (out of memory) leaves the list as it was.
class CurlHeaderList {
 public:
  [[nodiscard]] bool append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (!grown) return false;
    (void)list_.release();  // the grown list starts with the same node
    list_.reset(grown);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  COwner<curl_slist, curl_slist_free_all> list_;
};

// An easy handle's membership of a multi handle, ended (which closes the transfer's connection
// if it is still running) before either handle is cleaned up: declare it after both owners.
class CurlMultiAttachment {
 public:
  CurlMultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    attached_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
  }
  ~CurlMultiAttachment() {
    if (attached_) curl_multi_remove_handle(multi_, easy_);
  }
  CurlMultiAttachment(const CurlMultiAttachment&) = delete;
  CurlMultiAttachment& operator=(const CurlMultiAttachment&) = delete;
  bool attached() const { return attached_; }

 private:
  CURLM* multi_;
  CURL* easy_;
  bool attached_ = false;
};

// libcurl's process-wide set-up, done once before the first handle is made, from any thread.
void ensure_curl_initialised();

}  // namespace lf
