#include "commands/command_api.h"

namespace lf {

// Commands of the change radar.
void bind_change_radar_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
