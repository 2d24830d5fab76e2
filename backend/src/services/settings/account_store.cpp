#include "services/settings/account_store.h"

namespace lf {

namespace {

bool is_token_key(std::string_view key) { return key == kAccountAccessTokenKey || key == kAccountRefreshTokenKey; }

}  // namespace

std::optional<std::string> store_get_string(SharedSettingsStore& settings, std::string_view key) {
  Result<SettingsStore*> store = settings.open();
  if (!store) {
    // The session does not depend on a readable settings file.
    if (!is_token_key(key)) return std::nullopt;
    Result<std::optional<std::string>> entry = settings.credentials().read(key);
    return entry ? *entry : std::nullopt;
  }
  std::optional<Json> value = (*store)->get(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Status store_set_and_save(SharedSettingsStore& settings, std::string_view key, std::string_view value) {
  if (is_token_key(key)) {
    TRY(settings.credentials().write(key, value));
    // A copy left in the file by an older version goes; without a readable file there is none to drop.
    Result<SettingsStore*> store = settings.open();
    if (store && (*store)->remove_from_file(key)) return (*store)->save();
    return {};
  }
  TRY_ASSIGN(SettingsStore* store, settings.open());
  TRY(store->set(key, Json(std::string(value))));
  return store->save();
}

Status store_delete_and_save(SharedSettingsStore& settings, std::string_view key) {
  if (is_token_key(key)) {
    TRY(settings.credentials().remove(key));
    TRY_ASSIGN(SettingsStore* store, settings.open());
    store->remove_from_file(key);
    return store->save();
  }
  TRY_ASSIGN(SettingsStore* store, settings.open());
  TRY(store->remove(key));
  return store->save();
}

}  // namespace lf
