/*
 * Writes the two account tokens from a service reply and deletes them again, with a save for each
 * token, so when the second step fails the first one stands.
 */
#include "services/account/account_session.h"

#include "services/account/account_reply.records.h"

namespace lf {

Status store_session_tokens(SharedSettingsStore& settings, const Json& reply) {
  AccountServiceReply read = read_account_service_reply(reply);
  if (read.access_token) TRY(store_set_and_save(settings, kAccountAccessTokenKey, *read.access_token));
  if (read.refresh_token) TRY(store_set_and_save(settings, kAccountRefreshTokenKey, *read.refresh_token));
  return {};
}

Status end_session(SharedSettingsStore& settings) {
  TRY(store_delete_and_save(settings, kAccountAccessTokenKey));
  TRY(store_delete_and_save(settings, kAccountRefreshTokenKey));
  return {};
}

}  // namespace lf
