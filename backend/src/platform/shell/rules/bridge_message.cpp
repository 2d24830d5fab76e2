/*
 * Decodes the JSON text a page posts and splits the names of shell commands. parse_bridge_message
 * checks the object, the key, the command name, duplicate keys and the arguments in that order, so
 * a sender without the key gets no reply about the later parts. parse_shell_command works on the
 * command name alone.
 */
#include "platform/shell/rules/bridge_message.h"

#include "core/strict_json.h"

namespace lf::shell {

namespace {

// Equal-length comparison that does not stop at the first difference, so the time taken says
// nothing about how much of a guessed key was right.
bool same_key(std::string_view given, std::string_view expected) {
  // Equal sizes also keep the loop's index inside both texts.
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // Gathers the differing bits of each pair; the result stays zero only if all bytes match.
    difference = static_cast<unsigned char>(difference | (given[i] ^ expected[i]));
  }
  return difference == 0;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view expected_key) {
  Json value;
  if (!parse_json(text, value) || !value.is_object()) return AppError::message("bridge message refused: not a JSON object");
  const auto key = value.find("key");
  // An empty expected key refuses every message; otherwise a posted empty key would compare equal
  // to it.
  if (expected_key.empty() || key == value.end() || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), expected_key)) {
    return AppError::message("bridge message refused: the sender is not the application's page");
  }
  const auto command = value.find("command");
  if (command == value.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
    return AppError::message("bridge message refused: no command name");
  }
  BridgeMessage message;
  message.command = command->get<std::string>();
  // The value keeps only the last of a key given twice; the text still shows both.
  if (std::optional<DuplicateKey> duplicate = find_duplicate_key(text)) {
    if (duplicate->path.empty() || duplicate->path.front() != "args") {
      return AppError::message("bridge message refused: a key given twice");
    }
    // Dropping the leading "args" makes the reported path relative to the arguments.
    duplicate->path.erase(duplicate->path.begin());
    return AppError::invalid_argument(duplicate_argument_text(message.command, *duplicate));
  }
  // Missing or null arguments leave the default empty object, so message.args is an object on
  // success.
  if (const auto args = value.find("args"); args != value.end() && !args->is_null()) {
    if (!args->is_object()) return AppError::message("bridge message refused: arguments must be an object");
    message.args = *args;
  }
  return message;
}

std::optional<ShellCommandName> parse_shell_command(std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  if (command.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = command.substr(kPrefix.size());
  const auto bar = rest.find('|');
  // Both sides need text: "plugin:store|" gives nullopt. Only the first bar splits, so
  // "plugin:a|b|c" has the operation "b|c".
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return ShellCommandName{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

}  // namespace lf::shell
