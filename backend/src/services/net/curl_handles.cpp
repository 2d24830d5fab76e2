/*
 * Runs libcurl's process-wide set-up once, however many threads ask together.
 */
#include "services/net/curl_handles.h"

#include <mutex>

namespace lf {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace lf
