#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/settings/account_store.h"

namespace lf {

// Stores the tokens of a sign-in reply: the top-level string members `access_token`, then
// `refresh_token`, each exactly as received; a missing or non-string member leaves its entry as it
// was, and a reply that is not an object stores nothing. The first failing write ends the call.
Status store_session_tokens(SharedSettingsStore& settings, const Json& reply);

// Deletes the access token, then the refresh token; the first failing delete ends the call.
Status end_session(SharedSettingsStore& settings);

}  // namespace lf
