#include "commands/command_api.h"
#include "services/settings/export_directory.h"
#include "services/settings/llm_settings.h"
#include "services/settings/settings_store.h"

namespace lf {

namespace {

Result<SharedSettingsStore*> shared_settings(CommandContext& context) {
  if (!context.settings) return AppError::store("the settings store is not available");
  return context.settings;
}

Result<SettingsStore*> open_settings(CommandContext& context) {
  TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
  return settings->open();
}

Result<Json> done(Status status) {
  if (!status) return std::move(status).error();
  return no_result();
}

}  // namespace

// Commands of the language-model configuration, API key and export directory.
void bind_settings_commands(CommandBindings& bindings) {
  bindings.bind("get_llm_config", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return to_json(effective_llm_config(*store));
  });
  bindings.bind(
      "set_llm_config",
      [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
        TRY_ASSIGN(SettingsStore* store, open_settings(context));
        return done(replace_llm_config(*store, args.get<LlmConfig>("config")));
      },
      {{"config", record_reader(&read_llm_config)}});
  bindings.bind("get_api_key_status", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return to_json(ApiKeyStatus{.configured = api_key_configured(*store)});
  });
  bindings.bind("get_api_key", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return Json(active_api_key(*store));
  });
  bindings.bind("set_api_key", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    // A key that is refused changes nothing, not even the opening of the store.
    TRY_ASSIGN(std::string key, accepted_api_key(args.get<std::string>("apiKey")));
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return done(set_api_key(*store, key));
  });
  bindings.bind("clear_api_key", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return done(clear_api_key(*store));
  });

  bindings.bind("get_export_settings", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
    return to_json(export_settings(*settings));
  });
  bindings.bind("set_export_directory", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
    return done(set_export_directory(*settings, args.get<std::string>("directory")));
  });
  bindings.bind("clear_export_directory", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
    return done(clear_export_directory(*settings));
  });
}

}  // namespace lf
