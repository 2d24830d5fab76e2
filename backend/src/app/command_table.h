#pragma once

#include <string_view>
#include <vector>

#include "commands/command_api.h"

namespace lf {

enum class CommandMode {
  Sync,      // runs on the delivering (main) thread inside the dispatcher
  Async,     // a task on the runtime's worker threads
  Blocking,  // a task whose body runs on the pool of blocking threads
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;
};

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::vector<ArgSpec> args;
  std::string_view abnormal_end_text;  // blocking commands: answer when the work ends abnormally, "{}" the cause
};

// Every command the front end may send, in one table. A name is answered only once a module
// binds a body to it.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command_spec(std::string_view name);

}  // namespace lf
