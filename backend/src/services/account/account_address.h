#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/account/account_client_options.h"
#include "services/settings/account_store.h"

namespace lf {

// The built-in public HTTPS address of the account service (a build setting).
std::string builtin_account_api_base();

// "http://127.0.0.1:<port>": the local development service.
std::string local_account_api_base(std::uint16_t port);

// Whether a value of LANTERNFLY_LOCAL_API selects the local development service: exactly "1", or
// "true" in any ASCII letter case. Nothing is trimmed; absent or non-UTF-8 values do not switch.
bool local_api_switch_on(const std::optional<std::string_view>& value);

// The base address of every account request, worked out anew on each call: the development switch,
// else the stored address (trimmed, trailing "/" removed), else the built-in address. A stored
// address naming the local development service is ignored: that service is reached only through
// the switch. Never fails.
std::string resolve_api_base(SharedSettingsStore& settings, const AccountClientOptions& options);

}  // namespace lf
