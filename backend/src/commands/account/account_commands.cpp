#include "commands/command_api.h"

namespace lf {

// Commands of the account client.
void bind_account_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
