#pragma once

#include <string_view>
#include <vector>

#include "commands/command_api.h"

namespace lf {

// Every command the front end may send, in one table: its rows are the commands declared beside
// their records in the *.records.json descriptions. A name is answered only once a module binds a
// body to it.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command_spec(std::string_view name);

}  // namespace lf
