#include "app/command_table.h"

namespace lf {

// The rows are generated from the commands declared in the *.records.json descriptions.
const std::vector<CommandSpec>& command_table() { return declared_commands(); }

const CommandSpec* find_command_spec(std::string_view name) {
  for (const auto& spec : command_table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace lf
