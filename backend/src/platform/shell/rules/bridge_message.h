#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace lf::shell {

// One message the page's bridge script posts: the per-start key, the command and its arguments,
// sent as one JSON text {"key": "...", "command": "...", "args": {...}}.
struct BridgeMessage {
  std::string command;
  Json args = Json::object();
};

// Parses a posted text and checks its key (compared in constant time). A text that is not such an
// object, or whose key is missing or wrong, is refused with the reason.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view expected_key);

// A command of a shell facility, named "plugin:<facility>|<operation>"; nullopt for every other
// name (those go to the application's command dispatcher).
struct ShellCommandName {
  std::string facility;
  std::string operation;
};
std::optional<ShellCommandName> parse_shell_command(std::string_view command);

}  // namespace lf::shell
