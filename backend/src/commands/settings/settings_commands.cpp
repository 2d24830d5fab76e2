/*
 * Binds the commands for the language-model configuration, the API key and the export folder, all
 * of which depend on the settings store in the command context. Configuration and key bodies go
 * through open_settings and work on an opened SettingsStore. Export-folder bodies pass the
 * SharedSettingsStore itself to their services. Either way a failed step returns its error before
 * the service is called.
 */
#include "commands/catalogue/services/settings/export_directory.h"
#include "commands/catalogue/services/settings/llm_config.h"
#include "services/settings/export_directory.h"
#include "services/settings/llm_settings.h"
#include "services/settings/settings_store.h"

namespace lf {

namespace {

// Turns the nullable context pointer into a Result: null becomes a Store error, and a pointer
// returned as success is never null. The context keeps the handle; callers only borrow it.
Result<SharedSettingsStore*> shared_settings(CommandContext& context) {
  if (!context.settings) return AppError::store("the settings store is not available");
  return context.settings;
}

// The null check comes first because `open()` is called through the pointer; a failure of either
// step is what the command answers.
Result<SettingsStore*> open_settings(CommandContext& context) {
  TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
  return settings->open();
}

}  // namespace

// Commands of the language-model configuration, API key and export directory.
void bind_settings_commands(CommandBindings& bindings) {
  bindings.bind<cmd::GetLlmConfig>([](CommandContext& context, const cmd::GetLlmConfig::Args&) -> Result<LlmConfig> {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return effective_llm_config(*store);
  });
  bindings.bind<cmd::SetLlmConfig>([](CommandContext& context, const cmd::SetLlmConfig::Args& args) -> Status {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return replace_llm_config(*store, args.config);
  });
  bindings.bind<cmd::GetApiKeyStatus>(
      [](CommandContext& context, const cmd::GetApiKeyStatus::Args&) -> Result<ApiKeyStatus> {
        TRY_ASSIGN(SettingsStore* store, open_settings(context));
        // The answer carries only a flag, so asking for the status does not hand the key to the
        // page; GetApiKey does that.
        return ApiKeyStatus{.configured = api_key_configured(*store)};
      });
  bindings.bind<cmd::GetApiKey>([](CommandContext& context, const cmd::GetApiKey::Args&) -> Result<std::string> {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return active_api_key(*store);
  });
  bindings.bind<cmd::SetApiKey>([](CommandContext& context, const cmd::SetApiKey::Args& args) -> Status {
    // A key that is refused changes nothing, not even the opening of the store.
    TRY_ASSIGN(std::string key, accepted_api_key(args.api_key));
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    // Saves the text accepted_api_key returned rather than the raw argument, so what is stored is
    // exactly what passed the check.
    return set_api_key(*store, key);
  });
  bindings.bind<cmd::ClearApiKey>([](CommandContext& context, const cmd::ClearApiKey::Args&) -> Status {
    TRY_ASSIGN(SettingsStore* store, open_settings(context));
    return clear_api_key(*store);
  });

  bindings.bind<cmd::GetExportSettings>(
      [](CommandContext& context, const cmd::GetExportSettings::Args&) -> Result<ExportSettings> {
        // Only the handle is checked here; opening the store is left to export_settings, so an
        // open failure is not reported at this point.
        TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
        return export_settings(*settings);
      });
  bindings.bind<cmd::SetExportDirectory>([](CommandContext& context, const cmd::SetExportDirectory::Args& args) -> Status {
    TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
    return set_export_directory(*settings, args.directory);
  });
  bindings.bind<cmd::ClearExportDirectory>([](CommandContext& context, const cmd::ClearExportDirectory::Args&) -> Status {
    TRY_ASSIGN(SharedSettingsStore* settings, shared_settings(context));
    return clear_export_directory(*settings);
  });
}

}  // namespace lf
