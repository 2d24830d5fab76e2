#pragma once

// The page's command list, rendered from the back end's command table itself: the names in table
// order and each command's argument object as a TypeScript type.

#include <string>
#include <vector>

#include "app/command_table.h"

namespace lf {

// The whole text of src/lib/backend/commandTable.generated.ts for `table`.
std::string render_command_types(const std::vector<CommandSpec>& table);

}  // namespace lf
