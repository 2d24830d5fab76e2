#include "commands/command_api.h"

namespace lf {

// Commands of the source analysis.
void bind_project_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
