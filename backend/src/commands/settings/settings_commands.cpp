#include "commands/command_api.h"

namespace lf {

// Commands of the language-model configuration, API key and export directory.
void bind_settings_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
