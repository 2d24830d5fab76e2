#include "commands/command_api.h"

namespace lf {

// Commands of the book store and knowledge index.
void bind_book_commands(CommandBindings& /*bindings*/) {}

}  // namespace lf
