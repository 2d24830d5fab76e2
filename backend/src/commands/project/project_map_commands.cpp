#include "commands/command_api.h"

namespace lf {

// Commands of the project map.
void bind_project_map_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
