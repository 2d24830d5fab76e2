#include "core/command_handler.h"

namespace lf {

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace lf
