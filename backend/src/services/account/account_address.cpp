/*
 * Chooses the base address of account requests from three sources in order: an environment
 * variable, the stored setting and the compiled-in default. Nothing is cached, so a changed
 * setting counts from the next call.
 */
#include "services/account/account_address.h"

#include <cstdlib>

#include "core/text.h"

#ifndef LANTERNFLY_ACCOUNT_API_BASE
#error "LANTERNFLY_ACCOUNT_API_BASE is set by the build"
#endif

namespace lf {

namespace {

constexpr std::string_view kLocalApiVariable = "LANTERNFLY_LOCAL_API";


std::optional<std::string_view> read_local_api_variable() {
  const char* value = std::getenv(std::string(kLocalApiVariable).c_str());
  if (!value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::string builtin_account_api_base() { return LANTERNFLY_ACCOUNT_API_BASE; }

std::string local_account_api_base(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

bool local_api_switch_on(const std::optional<std::string_view>& value) {
  if (!value || !is_valid_utf8(*value)) return false;
  return *value == "1" || equals_ignoring_ascii_case(*value, "true");
}

std::string resolve_api_base(SharedSettingsStore& settings, const AccountClientOptions& options) {
  if (local_api_switch_on(read_local_api_variable())) return local_account_api_base(options.local_port);

  std::optional<std::string> stored = store_get_string(settings, kAccountApiBaseKey);
  if (!stored) return builtin_account_api_base();

  // White space and "/" taken off the end until neither is left: " / / " is no address either.
  std::string_view base = trim(*stored);
  while (!base.empty() && base.back() == '/') base = trim(base.substr(0, base.size() - 1));
  // A stored value made only of spaces and slashes is empty by now and counts as unset.
  if (base.empty()) return builtin_account_api_base();

  // Only the configured port is matched: with local_port 8080, a stored localhost address on port
  // 9000 is kept.
  const std::string port = ":" + std::to_string(options.local_port);
  if (base.find("127.0.0.1" + port) != std::string_view::npos ||
      base.find("localhost" + port) != std::string_view::npos) {
    return builtin_account_api_base();
  }
  // Copied because the view points into the local stored string, which ends with this call.
  return std::string(base);
}

}  // namespace lf
