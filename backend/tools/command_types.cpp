#include "command_types.h"

#include <cctype>
#include <set>

namespace lf {

namespace {

std::string_view front_end_type(const ArgSpec& arg) {
  if (!arg.page_type.empty()) return arg.page_type;
  switch (arg.type) {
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
    line += std::string(arg.key) + (arg.optional ? "?: " : ": ") + std::string(front_end_type(arg)) +
            (arg.optional ? " | null" : "");
  }
  return line + " };";
}

// The record interfaces the arguments name, in ascending order.
std::set<std::string> named_records(const std::vector<CommandSpec>& table) {
  std::set<std::string> names;
  for (const CommandSpec& spec : table) {
    for (const ArgSpec& arg : spec.args) {
      const std::string_view type = arg.page_type;
      for (std::size_t at = 0; at < type.size();) {
        std::size_t end = at;
        while (end < type.size() && (std::isalnum(static_cast<unsigned char>(type[end])) || type[end] == '_')) ++end;
        if (end == at) {
          ++at;
          continue;
        }
        if (std::isupper(static_cast<unsigned char>(type[at]))) names.emplace(type.substr(at, end - at));
        at = end;
      }
    }
  }
  return names;
}

}  // namespace

std::string render_command_types(const std::vector<CommandSpec>& table) {
  std::string text =
      "// Generated from the commands of the back end's *.records.json descriptions by\n"
      "// backend/tools/command_types.cpp; every back-end build checks it. Do not edit: change the\n"
      "// declaration and run `npm run generate:commands`.\n"
      "\n";
  if (const std::set<std::string> names = named_records(table); !names.empty()) {
    text += "import type {";
    bool first = true;
    for (const std::string& name : names) {
      text += (first ? " " : ", ") + name;
      first = false;
    }
    text += " } from \"../../types/records.generated\";\n\n";
  }
  text +=
      "/** A command without arguments takes an empty object or nothing. */\n"
      "export type NoArgs = Record<string, never>;\n"
      "\n"
      "/** Every command the back end answers, in table order (grouped by the description declaring it). */\n"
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
