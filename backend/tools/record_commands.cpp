/*
 * Turns the JSON declarations of commands into C++ source text for their tag structs, argument
 * decoders and dispatch table. Declarations pass through read_commands, which parses and checks
 * each one by itself, then check_commands, which compares them with each other and with the
 * described records, and then the two renderers. The renderers repeat none of those checks: they
 * look records up with `at` and paste names straight into the output, so check_commands has to
 * succeed first. No state is kept between calls, and a bad declaration ends the work with an
 * exception that names it.
 */
#include "record_commands.h"

#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>

namespace lf::records {

namespace {

using nlohmann::ordered_json;

// Lives in the unnamed namespace, so callers outside can catch it only as std::runtime_error or a
// wider base.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A base outside this set is taken for a record's name, so a misspelt scalar such as "u23" gets
// past read_arg and is refused in check_commands as an unknown record.
const std::set<std::string> kArgScalars{"text", "bool", "u32", "u64", "i64", "number", "json"};
// Differs from the argument set: "null" is an answer only, and "i64" is missing here, so an answer
// of "i64" would be looked up as a record.
const std::set<std::string> kAnswerScalars{"text", "bool", "u32", "u64", "number", "json", "null"};
// The spelling must match the enumerators of Access exactly, because render_description_header
// pastes the text after `Access::`.
const std::set<std::string> kAccess{"Free",     "SettingsRead", "SettingsWrite", "BookRead",
                                    "BookWrite", "BooksWrite",   "DataWrite"};

// "book_run_status_command" -> "BookRunStatus".
std::string tag_name(const std::string& command) {
  std::string name = command;
  // 8 is the length of "_command". Dropping it lets "save_book" and "save_book_command" both
  // become "SaveBook", which check_commands refuses.
  if (name.ends_with("_command")) name.resize(name.size() - 8);
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only the first letter of each part is raised; the others stay as written. The cast to
    // unsigned char is needed because toupper is undefined for negative char values.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

// A missing key and an empty text both come back as "", so callers test for emptiness alone. A
// present null is not a text and throws.
std::string text_of(const ordered_json& object, const char* key, const std::string& owner) {
  auto found = object.find(key);
  if (found == object.end()) return "";
  if (!found->is_string()) throw Failure(owner + ": `" + key + "` must be a text");
  return found->get<std::string>();
}

CommandArg read_arg(const ordered_json& value, const std::string& command) {
  if (!value.is_object()) throw Failure(command + ": an argument is not an object");
  CommandArg arg;
  arg.key = text_of(value, "key", command);
  std::string type = text_of(value, "type", command);
  if (arg.key.empty() || type.empty()) throw Failure(command + ": an argument lacks its key or type");
  // From here on messages name both the command and the key, as in
  // "save_chapter_command.bookPath".
  const std::string owner = command + "." + arg.key;
  for (const auto& [setting, _] : value.items()) {
    static const std::set<std::string> known{"key", "type", "ts", "reader", "include"};
    if (!known.count(setting)) throw Failure(owner + ": unknown setting `" + setting + "`");
  }
  arg.member = snake_case(arg.key);
  // The "?" has to go before the "[]" is looked for: "text[]?" first becomes optional "text[]",
  // then a list with base "text". Written as "text?[]", the base would be "text?", which is no
  // scalar.
  if (type.ends_with("?")) {
    arg.optional = true;
    type.pop_back();
  }
  // The size test keeps a bare "[]" from becoming a list of an empty base.
  if (type.size() > 2 && type.ends_with("[]")) {
    arg.list = true;
    type.resize(type.size() - 2);
  }
  arg.base = type;
  arg.ts = text_of(value, "ts", owner);
  arg.reader = text_of(value, "reader", owner);
  arg.include = text_of(value, "include", owner);
  if (!arg.ts.empty() && arg.base != "json") throw Failure(owner + ": `ts` is for json arguments");
  // This refuses "u32[]" and "json[]" alike. arg_type_name depends on it: a scalar list that gets
  // that far can only be a list of texts.
  if (arg.list && kArgScalars.count(arg.base) && arg.base != "text") {
    throw Failure(owner + ": a list argument holds texts or records");
  }
  // Both are given or neither: the generated decoder calls the reader by name, and the generated
  // header needs the include that declares it.
  if (arg.reader.empty() != arg.include.empty()) throw Failure(owner + ": `reader` comes with its `include`");
  if (!arg.reader.empty() && kArgScalars.count(arg.base) && arg.base != "json") {
    throw Failure(owner + ": only a record or a json value has a reader");
  }
  // A record's own reader handles a single value, while the member of a list argument is a whole
  // vector, so one reader has to fill it.
  if (arg.list && !kArgScalars.count(arg.base) && arg.reader.empty()) {
    throw Failure(owner + ": a list of records is read by its own `reader`");
  }
  return arg;
}

// "json" falls through to the last case, and so would any unknown base. Callers therefore sort out
// record names and "null" beforehand.
std::string scalar_cpp(const std::string& base) {
  return base == "text"     ? "std::string"
         : base == "bool"   ? "bool"
         : base == "u32"    ? "std::uint32_t"
         : base == "u64"    ? "std::uint64_t"
         : base == "i64"    ? "std::int64_t"
         : base == "number" ? "double"
                            : "Json";
}

// The vector is wrapped before the optional, so "text[]?" gives
// std::optional<std::vector<std::string>>: an absent list stays distinct from an empty one.
std::string arg_cpp(const CommandArg& arg) {
  std::string type = kArgScalars.count(arg.base) ? scalar_cpp(arg.base) : "::lf::" + arg.base;
  if (arg.list) type = "std::vector<" + type + ">";
  if (arg.optional) type = "std::optional<" + type + ">";
  return type;
}

// Plain numbers and bools would hold indeterminate values in a default-initialised Args, and the
// decoder declares `Args args;` before reading. Strings, vectors, optionals and Json start out
// empty by themselves.
std::string arg_initialiser(const CommandArg& arg) {
  if (arg.optional || arg.list) return "";
  if (arg.base == "bool") return " = false";
  if (arg.base == "u32" || arg.base == "u64" || arg.base == "i64") return " = 0";
  if (arg.base == "number") return " = 0.0";
  return "";
}

// The C++ type a body answers with: a described record's struct, or the JSON value itself for a
// record the back end hands on as it came (the page's own, or an open one kept whole).
std::string answer_cpp(const std::string& text, const std::map<std::string, RecordFacts>& records) {
  AnswerType answer = parse_answer(text);
  if (answer.base == "null") return "void";
  std::string type;
  if (kAnswerScalars.count(answer.base)) {
    type = scalar_cpp(answer.base);
  } else {
    // `at` throws std::out_of_range for an unknown record, a case check_commands has already
    // reported with a clearer message.
    const RecordFacts& facts = records.at(answer.base);
    type = facts.page_only || facts.open ? "Json" : "::lf::" + answer.base;
  }
  if (answer.list) type = "std::vector<" + type + ">";
  if (answer.nullable) type = "std::optional<" + type + ">";
  return type;
}

std::string arg_type_name(const CommandArg& arg) {
  // The order of the tests matters: a list of records must be caught as "Record" before the list
  // test, which would call it "TextList".
  if (arg.base == "json") return "Value";
  if (!kArgScalars.count(arg.base)) return "Record";
  if (arg.list) return "TextList";
  return arg.base == "text"     ? "Text"
         : arg.base == "bool"   ? "Boolean"
         : arg.base == "u32"    ? "U32"
         : arg.base == "u64"    ? "Unsigned"
         : arg.base == "i64"    ? "I64"
                                : "Number";
}

// The page's type of a record or value argument; empty for the scalars, which the page's list types itself.
std::string page_type(const CommandArg& arg) {
  // A json argument without `ts` gives an empty text just as a scalar does; front_end_type then
  // falls back on the ArgType and writes "unknown".
  if (arg.base == "json") return arg.ts;
  if (kArgScalars.count(arg.base)) return "";
  return arg.base + (arg.list ? "[]" : "");
}

// Borrows JSON's quoting for a C++ string literal: the quotes are added, and inner quotes,
// backslashes and line breaks are escaped. dump throws when the text is not valid UTF-8.
std::string literal(const std::string& text) {
  return ordered_json(text).dump();
}

}  // namespace

// Marks are peeled from the outside in: "!text[]?" loses "!", then "?" sets nullable, then "[]"
// sets list, leaving base "text". The parameter is a copy, so the command keeps its answer as
// written.
AnswerType parse_answer(std::string text) {
  AnswerType answer;
  if (text.starts_with("!")) text.erase(0, 1);
  if (text.ends_with("?")) {
    answer.nullable = true;
    text.pop_back();
  }
  if (text.size() > 2 && text.ends_with("[]")) {
    answer.list = true;
    text.resize(text.size() - 2);
  }
  answer.base = text;
  return answer;
}

// The ordered JSON type keeps the order of declaration, which carries through to the generated
// table. Record names are not resolved here, since the records are not at hand.
std::vector<Command> read_commands(const ordered_json& commands, const std::string& source) {
  if (!commands.is_object()) throw Failure("`commands` is an object from a command's name to its declaration");
  std::vector<Command> out;
  for (const auto& [name, value] : commands.items()) {
    if (!value.is_object()) throw Failure(name + ": a command's declaration is an object");
    for (const auto& [setting, _] : value.items()) {
      static const std::set<std::string> known{"access", "args", "answer", "abnormalEnd"};
      if (!known.count(setting)) throw Failure(name + ": unknown setting `" + setting + "`");
    }
    Command command;
    command.name = name;
    command.source = source;
    command.access = text_of(value, "access", name);
    if (!kAccess.count(command.access)) throw Failure(name + ": `access` is one of Free, SettingsRead, … DataWrite");
    command.answer = text_of(value, "answer", name);
    if (command.answer.empty()) throw Failure(name + " lacks its answer");
    command.abnormal_end = text_of(value, "abnormalEnd", name);
    // An absent or empty `abnormalEnd` is accepted; a text that is given must have a place for the
    // cause.
    if (!command.abnormal_end.empty() && command.abnormal_end.find("{}") == std::string::npos) {
      throw Failure(name + ": `abnormalEnd` holds {} for the cause");
    }
    // Absent `args` mean an empty list, but a present null is kept as null and fails the next
    // test.
    const ordered_json args = value.value("args", ordered_json::array());
    if (!args.is_array()) throw Failure(name + ": `args` is a list");
    std::set<std::string> keys;
    for (const ordered_json& arg : args) {
      command.args.push_back(read_arg(arg, name));
      // The argument is stored first and its key checked afterwards; the throw discards the whole
      // result, so no half-read command gets out.
      if (!keys.insert(command.args.back().key).second) throw Failure(name + "." + command.args.back().key + " is declared twice");
    }
    out.push_back(std::move(command));
  }
  return out;
}

// Expects the commands of all descriptions together, as duplicates across two descriptions show up
// only then.
void check_commands(const std::vector<Command>& commands, const std::map<std::string, RecordFacts>& records) {
  std::set<std::string> names;
  std::set<std::string> tags;
  for (const Command& command : commands) {
    if (!names.insert(command.name).second) throw Failure("command " + command.name + " is declared twice");
    // Tags become structs in the one namespace lf::cmd, so two commands with the same tag would
    // define the same struct twice.
    if (!tags.insert(tag_name(command.name)).second) throw Failure("command " + command.name + " shares its tag " + tag_name(command.name));
    for (const CommandArg& arg : command.args) {
      const std::string owner = command.name + "." + arg.key;
      if (arg.base == "json") {
        // The page's type names described records only, so the command list imports them from one place.
        for (std::size_t at = 0; at < arg.ts.size();) {
          // Splits the type into words just as named_records does in command_types.cpp, which
          // imports each capitalised word from the page's records. In "Chapter[] | null" the word
          // "Chapter" must be a known record, while "null" passes for its small letter. A
          // TypeScript built-in such as "Array" is refused too, unless a record has that name.
          std::size_t end = at;
          while (end < arg.ts.size() && (std::isalnum(static_cast<unsigned char>(arg.ts[end])) || arg.ts[end] == '_')) ++end;
          if (end == at) {
            // Steps over a character that belongs to no word; without it the loop would stay on
            // the same place forever.
            ++at;
            continue;
          }
          std::string word = arg.ts.substr(at, end - at);
          if (std::isupper(static_cast<unsigned char>(word[0])) &&
              (!records.count(word) || records.at(word).back_end_only)) {
            throw Failure(owner + ": " + word + " is no record the page knows");
          }
          at = end;
        }
        continue;
      }
      if (kArgScalars.count(arg.base)) continue;
      auto found = records.find(arg.base);
      if (found == records.end()) throw Failure(owner + ": unknown record " + arg.base);
      if (found->second.back_end_only) throw Failure(owner + ": " + arg.base + " is the back end's only");
      // A named reader lifts the limits below, including the one on page-only records. Without
      // one, these tests guarantee that the record has a reader name for render_catalogue_source
      // to emit.
      if (arg.reader.empty()) {
        if (found->second.page_only) throw Failure(owner + ": the back end reads " + arg.base + " with its own `reader`");
        if (found->second.reader.empty() || found->second.open || found->second.positioned) {
          throw Failure(owner + ": " + arg.base + " has no strict reader of a JSON value; name one with `reader`");
        }
      }
    }
    // Page-only and open records are allowed as answers, because answer_cpp hands them on as Json.
    AnswerType answer = parse_answer(command.answer);
    if (!kAnswerScalars.count(answer.base)) {
      auto found = records.find(answer.base);
      if (found == records.end()) throw Failure(command.name + " answers unknown record " + answer.base);
      if (found->second.back_end_only) throw Failure(command.name + " answers " + answer.base + ", which is the back end's only");
    }
  }
}

std::string catalogue_header_path(const std::string& source) {
  const std::string suffix = ".records.json";
  // A source without the suffix is used whole, with ".h" added.
  std::string base = source.size() > suffix.size() && source.ends_with(suffix) ? source.substr(0, source.size() - suffix.size()) : source;
  return "commands/catalogue/" + base + ".h";
}

namespace {

constexpr const char* kGeneratedNote =
    "// Generated by lanternfly-records from the `commands` of the *.records.json descriptions. Do not\n"
    "// edit: change the declaration beside the records the command uses.\n";

// The tags of one description's commands.
std::string render_description_header(const std::vector<Command>& commands, const std::map<std::string, RecordFacts>& records) {
  // The set drops repeats and sorts the paths, so the header's text does not depend on which
  // command names a record first.
  std::set<std::string> includes;
  for (const Command& command : commands) {
    for (const CommandArg& arg : command.args) {
      // A declared include takes the place of the record's own header. For a record argument it
      // must therefore bring in the record's type as well as the reader, since Args names both
      // type and member.
      if (!arg.include.empty()) includes.insert(arg.include);
      else if (records.count(arg.base)) includes.insert(records.at(arg.base).header);
    }
    AnswerType answer = parse_answer(command.answer);
    auto found = records.find(answer.base);
    // These answers are rendered as Json and need no record header.
    if (found != records.end() && !found->second.page_only && !found->second.open) includes.insert(found->second.header);
  }
  std::ostringstream out;
  // `front` needs at least one command; render_catalogue_headers meets this by calling only for
  // sources it found on a command.
  out << "#pragma once\n\n" << kGeneratedNote << "// " << commands.front().source << "\n\n"
      << "#include <cstdint>\n#include <optional>\n#include <string>\n#include <string_view>\n#include <vector>\n\n"
         "#include \"commands/command_api.h\"\n";
  for (const std::string& include : includes) out << "#include \"" << include << "\"\n";
  out << "\nnamespace lf::cmd {\n";
  for (const Command& command : commands) {
    out << "\nstruct " << tag_name(command.name) << " {\n"
        << "  static constexpr std::string_view name = " << literal(command.name) << ";\n"
        << "  static constexpr Access access = Access::" << command.access << ";\n"
        << "  static constexpr std::string_view abnormal_end_text = " << literal(command.abnormal_end) << ";\n";
    if (command.args.empty()) {
      out << "  struct Args {};\n";
    } else {
      out << "  struct Args {\n";
      for (const CommandArg& arg : command.args) {
        out << "    " << arg_cpp(arg) << " " << arg.member << arg_initialiser(arg) << ";\n";
      }
      out << "  };\n";
    }
    out << "  using Answer = " << answer_cpp(command.answer, records) << ";\n"
        << "  static Result<Args> decode(const CommandPayload& payload);\n"
        << "};\n";
  }
  out << "\n}  // namespace lf::cmd\n";
  return out.str();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> render_catalogue_headers(const std::vector<Command>& commands,
                                                                          const std::map<std::string, RecordFacts>& records) {
  std::vector<std::pair<std::string, std::string>> headers;
  // Remembers the order in which sources first appear, which the map would lose by sorting:
  // sources b, a, b give the headers b, a.
  std::vector<std::string> sources;
  std::map<std::string, std::vector<Command>> by_source;
  for (const Command& command : commands) {
    // Must come before the next line, whose operator[] creates the entry and would make each
    // source look already seen.
    if (!by_source.count(command.source)) sources.push_back(command.source);
    by_source[command.source].push_back(command);
  }
  std::ostringstream all;
  all << "#pragma once\n\n" << kGeneratedNote << "// Every declared command; a module binding commands includes their description's header.\n\n";
  for (const std::string& source : sources) {
    headers.emplace_back(catalogue_header_path(source), render_description_header(by_source.at(source), records));
    all << "#include \"" << catalogue_header_path(source) << "\"\n";
  }
  // Every tag in one list, for code that visits each command's decoder (the decoders' fuzz target).
  all << "\nnamespace lf::cmd {\n\ntemplate <typename... Tags>\nstruct CommandList {};\n\nusing AllCommands = CommandList<";
  // Follows the order of the commands, not the grouping by source. Without commands it gives
  // `CommandList<>`.
  for (std::size_t i = 0; i < commands.size(); ++i) all << (i ? ", " : "") << tag_name(commands[i].name);
  all << ">;\n\n}  // namespace lf::cmd\n";
  headers.emplace_back("commands/command_catalogue.h", all.str());
  return headers;
}

// Goes over the commands twice: first for the decoder bodies, then for the table rows, which refer
// to the constants of the same tags.
std::string render_catalogue_source(const std::vector<Command>& commands, const std::map<std::string, RecordFacts>& records) {
  std::ostringstream out;
  out << "// Generated by lanternfly-records from the `commands` of the *.records.json descriptions. Do not\n"
         "// edit: change the declaration beside the records the command uses.\n\n"
         "#include \"commands/command_catalogue.h\"\n\n"
         "namespace lf {\n\nnamespace cmd {\n";
  for (const Command& command : commands) {
    const std::string tag = tag_name(command.name);
    out << "\nResult<" << tag << "::Args> " << tag << "::decode(const CommandPayload& payload) {\n"
        << "  ArgumentReader in(name, payload);\n"
        << "  Args args;\n";
    for (const CommandArg& arg : command.args) {
      const std::string key = literal(arg.key);
      // A plain scalar or text list becomes, for example, `TRY(in.read("bookPath",
      // args.book_path));`. A json argument with a reader takes the other branch, as records do.
      if (arg.reader.empty() && kArgScalars.count(arg.base)) {
        out << "  TRY(in.read(" << key << ", args." << arg.member << "));\n";
      } else {
        // The name is pasted after `&::lf::`, so a reader declared in a nested namespace is
        // written relative to lf.
        const std::string reader = arg.reader.empty() ? records.at(arg.base).reader : arg.reader;
        out << "  TRY(in.read_record(" << key << ", args." << arg.member << ", &::lf::" << reader << "));\n";
      }
    }
    // Emitted after the last argument's read, and for commands without arguments too.
    out << "  TRY(in.finish());\n  return args;\n}\n";
  }
  out << "\n}  // namespace cmd\n\n"
         "const std::vector<CommandSpec>& declared_commands() {\n"
         "  static const std::vector<CommandSpec> table = {\n";
  for (const Command& command : commands) {
    const std::string tag = "cmd::" + tag_name(command.name);
    // A row reads like `{cmd::SaveChapter::name, cmd::SaveChapter::access, {{"order",
    // ArgType::U32, false, ""}}, cmd::SaveChapter::abnormal_end_text}`. Rows keep the order of the
    // commands, and arguments their declared order.
    out << "      {" << tag << "::name, " << tag << "::access, {";
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      const CommandArg& arg = command.args[i];
      out << (i ? ", " : "") << "{" << literal(arg.key) << ", ArgType::" << arg_type_name(arg) << ", "
          << (arg.optional ? "true" : "false") << ", " << literal(page_type(arg)) << "}";
    }
    out << "}, " << tag << "::abnormal_end_text},\n";
  }
  out << "  };\n  return table;\n}\n\n}  // namespace lf\n";
  return out.str();
}

// Each capital gets its own underscore, so "bookID" becomes "book_i_d"; a leading capital gets
// none. Only ASCII capitals are changed, whatever the locale.
std::string snake_case(const std::string& camel) {
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace lf::records
