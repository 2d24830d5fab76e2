#include "commands/command_api.h"

namespace lf {

// Commands of the book export.
void bind_export_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
