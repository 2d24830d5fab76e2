#include "services/account/account_session.h"

namespace lf {

Status store_session_tokens(SharedSettingsStore& settings, const Json& reply) {
  if (!reply.is_object()) return {};
  if (auto access = reply.find("access_token"); access != reply.end() && access->is_string()) {
    TRY(store_set_and_save(settings, kAccountAccessTokenKey, access->get<std::string>()));
  }
  if (auto refresh = reply.find("refresh_token"); refresh != reply.end() && refresh->is_string()) {
    TRY(store_set_and_save(settings, kAccountRefreshTokenKey, refresh->get<std::string>()));
  }
  return {};
}

Status end_session(SharedSettingsStore& settings) {
  TRY(store_delete_and_save(settings, kAccountAccessTokenKey));
  TRY(store_delete_and_save(settings, kAccountRefreshTokenKey));
  return {};
}

}  // namespace lf
