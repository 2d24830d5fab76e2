#pragma once

#include "commands/command_api.h"

namespace lf {

// Binds `scan_project_command`; called by bind_project_commands.
void bind_scan_commands(CommandBindings& bindings);

}  // namespace lf
