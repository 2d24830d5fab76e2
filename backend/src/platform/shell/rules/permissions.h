#pragma once

#include <string>
#include <string_view>

namespace lf::shell {

// True when a label matches a pattern of a permission set: exact text, or a prefix followed by
// "*", which matches any rest of the label (also an empty one).
bool label_matches(std::string_view pattern, std::string_view label);

// True when some compiled-in permission set names the window's label and grants the facility's
// operation. The application's own commands are not subject to these sets.
bool shell_command_allowed(std::string_view label, std::string_view facility, std::string_view operation);

// The shell's refusal text for a command that no permission set grants to the window.
std::string permission_error(std::string_view label, std::string_view facility, std::string_view operation);

}  // namespace lf::shell
