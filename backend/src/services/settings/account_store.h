#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "services/settings/settings_store.h"

namespace lf {

// The account client's stored values by key: the service address in the settings file, the
// session tokens (`account_access_token`, `account_refresh_token`) in the credential store. Every
// call reads the stores afresh; nothing is cached.

// The stored text, or nullopt (absent, not a text, or a store that cannot be opened or read).
// A token that an older version left in the settings file is moved to the credential store.
std::optional<std::string> store_get_string(SharedSettingsStore& settings, std::string_view key);

// Stores the text and saves the settings file before returning; `Store` errors.
Status store_set_and_save(SharedSettingsStore& settings, std::string_view key, std::string_view value);

// Removes the key (absent is fine) and saves the settings file before returning; `Store` errors.
Status store_delete_and_save(SharedSettingsStore& settings, std::string_view key);

}  // namespace lf
