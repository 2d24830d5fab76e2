#include "command_types.h"

namespace lf {

namespace {

std::string_view front_end_type(ArgType type) {
  switch (type) {
    case ArgType::Text: return "string";
    case ArgType::Boolean: return "boolean";
    case ArgType::U32:
    case ArgType::Unsigned:
    case ArgType::I64:
    case ArgType::Number: return "number";
    case ArgType::TextList: return "string[]";
    case ArgType::Value:
    case ArgType::Record: return "unknown";
  }
  return "unknown";
}

// "  name: { key: string; other?: number | null };", or "  name: NoArgs;" without arguments.
std::string argument_line(const CommandSpec& spec) {
  std::string line = "  " + std::string(spec.name) + ": ";
  if (spec.args.empty()) return line + "NoArgs;";
  line += "{ ";
  for (std::size_t i = 0; i < spec.args.size(); ++i) {
    const ArgSpec& arg = spec.args[i];
    if (i > 0) line += "; ";
    line += std::string(arg.key) + (arg.optional ? "?: " : ": ") + std::string(front_end_type(arg.type)) +
            (arg.optional ? " | null" : "");
  }
  return line + " };";
}

}  // namespace

std::string render_command_types(const std::vector<CommandSpec>& table) {
  std::string text =
      "// Generated from backend/src/app/command_table.cpp by backend/tools/command_types.cpp; every\n"
      "// back-end build checks it. Do not edit: change the back end's table and run `npm run generate:commands`.\n"
      "\n"
      "/** A command without arguments takes an empty object or nothing. */\n"
      "export type NoArgs = Record<string, never>;\n"
      "\n"
      "/** Every command the back end answers, in table order. */\n"
      "export const COMMAND_NAMES = [\n";
  for (const CommandSpec& spec : table) text += "  \"" + std::string(spec.name) + "\",\n";
  text +=
      "] as const;\n"
      "\n"
      "/** The arguments each command accepts; optional arguments may be absent, undefined or null. */\n"
      "export interface CommandArgMap {\n";
  for (const CommandSpec& spec : table) text += argument_line(spec) + "\n";
  text += "}\n";
  return text;
}

}  // namespace lf
