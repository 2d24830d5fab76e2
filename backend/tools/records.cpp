// Build-time generator of the records the back end and the page exchange. Each record is described
// once, in a `*.records.json` file beside the code that owns it; from all of them this tool writes
//
//   - for every description file, a C++ header and source in the build folder (same relative path,
//     `.records.h` / `.records.cpp`): the structs, `to_json` writers and strict `read_*` readers;
//   - the front end's interfaces (`src/types/records.generated.ts`);
//   - the front end's shapes of those records and of the command answers declared with them
//     (`src/lib/backend/records.generated.ts`), which the page checks every such answer against;
//   - from the `commands` of every description, the command catalogue (record_commands.h).
//
//   lanternfly-records <src folder> --cpp <C++ output folder>
//   lanternfly-records <src folder> --page [--check] <types .ts> <shapes .ts>
//
// Every build writes the C++ (it lives in the build folder) and checks the front end's two files,
// which are checked in so that the page builds before CMake: with --check nothing is written and
// the exit status is 1 when a front-end file is not what the descriptions give
// (`npm run generate:records` rewrites them). Files are written only when their text changes, so a
// rebuild recompiles nothing that did not change. Exit status 2 means bad usage or a description
// that could not be read or understood.
//
// A description file:
//   { "about": "what these records are (a comment of the header)",
//     "records": [ { "name": "ProjectMapLayer", "about": "…", "reader": "read_…" (false: none),
//                    "fields": [ { "key": "moduleIds", "type": "text[]", … } ] } ],
//     "commands": { "command_name": { "access": …, "args": […], "answer": "Record" } } }
// Field types: text, bool, u32, u64, i64 (a signed whole number), number (a floating-point
// number), json (any value), a record's name, each with [] for a list (text[], Leaf[]); a record's
// name with {} is an object from key to that record (Provider{}).
// A field may say
//   "optional": true     absent or null reads as none; none is left out when written;
//   "optional": "null"   the same, but none is written as null;
//   "default": V         absent reads as V (the member starts as V); always written; [] for a list;
//   "init": V            the member starts as V (the key is still required);
//   "ts": "Type"         the front end's type of a json field (names a type of src/types/index.ts);
//   "page": true         in an open record: a key only the page reads, kept in `extra` (no member);
//   "secret": true       a text that must never be echoed: a refusal names its type, never its value;
//   "const": V           a key always written as V (a text or a whole number), with no member: the
//                        written layout's reader takes V alone, the strict reader passes the key over;
//   "inline": true       a record whose members stand among the owner's own (a back-end-only record's
//                        file stamp); with "optional": true it is none unless every one of them reads;
//   "allOrNone": true    a list of records trusted only whole: an item that does not read leaves it
//                        empty (with "default": [], so does a value that is absent or no list);
//   "loose": true        an optional or defaulted text, u32 or i64 of a stored file that a hand edit
//                        may have left of another type: such a value reads as absent;
//   "note": "…"          a comment for both languages.
// A record only ever written says "pageBuilt": true when the page builds it too, leaving out the keys
// written as null (the front end's type then has them optional).
// A record with "pageOnly": true is one the back end never builds or reads as a record (a service's
// reply it hands on, an argument it passes on unchanged): only the front end's type and shape.
// A record with "backEndOnly": true is one the page never sees (a stored file only the back end
// reads, another service's reply): no front-end type or shape.
// A record with "positioned": true is read from the positioned strict reader's nodes (a file whose
// faults are reported with their line and column): its reader is `Record read_…(const JsonNode&,
// JsonParseFailure&, bool& failed)`, reading through RecordFields, and its nested records are
// positioned too.
// A record with "open": true is one the page owns and the back end keeps whole (a book's metadata,
// outline, glossary): its reader never fails and keeps every key it does not take, and every value
// of the wrong type, in `extra`, so writing the record back gives what was read, with the members'
// keys replaced and every key in ascending byte order. Every member is optional there, whatever the
// description says: `optional` then tells only the front end's type whether the page always writes
// the key, and the page's check of an open record takes every key as optional.
// An open record with "strict": true also gets a strict reader, `Record read_…_strict(const
// JsonNode&, JsonParseFailure&, bool& failed)`, for a reader that must refuse what the open reader
// lets pass: it takes only the members whose field says "strict" (the others stay none, and nothing
// is kept in `extra`), each as
//   "strict": "required"   present and of its type;
//   "strict": "absent"     absent reads as none; when present (null too) it must be of its type;
//   "strict": "nullable"   absent or null reads as none;
// a field may narrow a u64 member to a u32 there with "strictType": "u32", and its records are
// read by their own strict readers.
// A record with "written": true is a large stored file read and written in its written layout
// directly, without building a document: `append_…_text(text, record)` appends what
// `dump_pretty(to_json(record))` gives, and `scan_…_text(text, record)` reads exactly that layout
// (false for any other text, an escaped character included: its caller then hands the text to the
// general reader). Its fields are texts, bools, u32, u64, i64, records and lists of them, the first
// one never left out. When its one field is a list of records, `append_…_items(text, items)` gives
// the items as they stand in the file and `…_text_of_items(parts, text)` the whole file from such
// parts in order (empty parts add nothing), so that a writer can keep the parts that did not change.
// A command's answer is a field type with a trailing "?" when the command may answer null, or "null"; a
// leading "!" marks a secret answer (a key), which the page's check never echoes.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "record_commands.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using lf::records::AnswerType;
using lf::records::parse_answer;
using lf::records::snake_case;

enum class Optional { No, Omit, Null, Default };

struct Field {
  std::string key;
  std::string member;     // snake_case of the key
  std::string base;       // text, bool, u32, u64 or a record's name
  bool list = false;
  bool map = false;       // an object from key to the record `base`
  bool record = false;    // base names a record
  bool secret = false;    // never echoed in a refusal
  Optional optional = Optional::No;
  std::string init;       // C++ initialiser, empty for none
  std::string ts;         // the front end's type of a json field, empty for the default
  bool page = false;      // kept only in an open record's `extra`
  std::string strict;     // an open record's strict reading: required, absent, nullable or empty (not read)
  std::string strict_base;  // the type the strict reader reads (a u64 may be narrowed to u32)
  std::string note;
  std::string constant;       // the JSON text of a `const` field's value, empty for none
  bool inline_record = false;  // its record's members stand among the owner's own
  bool all_or_none = false;    // a list of records that one unreadable item leaves empty
  bool loose = false;          // a value of another type reads as absent
};

struct Record {
  std::string name;
  std::string reader;  // empty for a record only ever written (a command's answer)
  std::string about;
  bool open = false;   // owned by the page: every member optional, other keys kept in `extra`
  bool positioned = false;  // read from the positioned reader's nodes
  bool page_built = false;  // the page also builds it, leaving out null-written keys
  bool page_only = false;   // no C++: the back end hands it on without reading it
  bool back_end_only = false;  // no front-end type or shape
  bool strict = false;  // an open record with a strict reader as well
  bool written = false;  // read and written in its written layout directly as well
  std::vector<Field> fields;
};

struct Description {
  fs::path relative;  // e.g. services/project_map/project_map.records.json
  std::string about;
  std::vector<Record> records;
  std::vector<std::pair<std::string, std::string>> answers;  // command, record (with "?")
  std::vector<lf::records::Command> commands;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const std::set<std::string> kScalars{"text", "bool", "u32", "u64", "i64", "number", "json"};

std::string cpp_literal(const ordered_json& value) {
  if (value.is_string()) return value.dump();
  if (value.is_boolean() || value.is_number_unsigned() || value.is_number_integer()) return value.dump();
  throw Failure("an initial value must be a text, a boolean or a whole number: " + value.dump());
}

std::string text_of(const ordered_json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return "";
  if (!found->is_string()) throw Failure(std::string("`") + key + "` must be a text");
  return found->get<std::string>();
}

// A field's "strict" and "strictType": how an open record's strict reader takes it.
void read_strict_setting(const ordered_json& value, Field& field, const std::string& record) {
  field.strict = text_of(value, "strict");
  field.strict_base = field.base;
  if (!field.strict.empty() && field.strict != "required" && field.strict != "absent" && field.strict != "nullable") {
    throw Failure(record + "." + field.key + ": `strict` is \"required\", \"absent\" or \"nullable\"");
  }
  std::string narrowed = text_of(value, "strictType");
  if (narrowed.empty()) return;
  if (field.strict.empty() || narrowed != "u32" || field.base != "u64" || field.list) {
    throw Failure(record + "." + field.key + ": `strictType` narrows a strictly read u64 to \"u32\"");
  }
  field.strict_base = narrowed;
}

bool flag_of(const ordered_json& value, const char* key, const Field& field, const std::string& record) {
  auto found = value.find(key);
  if (found == value.end()) return false;
  if (!found->is_boolean()) throw Failure(record + "." + field.key + ": `" + key + "` is true or false");
  return found->get<bool>();
}

// A field's "const", "inline" and "allOrNone": how a stored file lays it out and trusts it.
void read_layout_settings(const ordered_json& value, Field& field, const std::string& record) {
  const std::string name = record + "." + field.key;
  if (auto found = value.find("const"); found != value.end()) {
    const bool number = found->is_number_unsigned() && field.base != "text";
    if (!(found->is_string() && field.base == "text") && !number) {
      throw Failure(name + ": `const` is a text of a text field or a whole number of a number field");
    }
    if (field.list || field.map || field.optional != Optional::No || !field.init.empty() || field.secret) {
      throw Failure(name + ": a `const` field is a plain text or number");
    }
    field.constant = found->dump();
  }
  field.inline_record = flag_of(value, "inline", field, record);
  if (field.inline_record &&
      (!field.record || field.list || field.map || (field.optional != Optional::No && field.optional != Optional::Omit))) {
    throw Failure(name + ": `inline` is for a record that is required or optional");
  }
  field.loose = flag_of(value, "loose", field, record);
  const bool loose_type = field.base == "text" || field.base == "u32" || field.base == "i64";
  if (field.loose && (field.list || field.map || !loose_type ||
                      (field.optional != Optional::Omit && field.optional != Optional::Default))) {
    throw Failure(name + ": `loose` is for an optional or defaulted text, u32 or i64");
  }
  field.all_or_none = flag_of(value, "allOrNone", field, record);
  if (field.all_or_none && (!field.record || !field.list || (field.optional != Optional::No && field.optional != Optional::Default))) {
    throw Failure(name + ": `allOrNone` is for a list of records that is required or defaults to []");
  }
}

Field read_field(const ordered_json& value, const std::string& record) {
  if (!value.is_object()) throw Failure("a field of " + record + " is not an object");
  Field field;
  field.key = text_of(value, "key");
  std::string type = text_of(value, "type");
  if (field.key.empty() || type.empty()) throw Failure("a field of " + record + " lacks its key or type");
  field.member = snake_case(field.key);
  field.note = text_of(value, "note");
  field.ts = text_of(value, "ts");
  if (auto found = value.find("page"); found != value.end()) {
    if (!found->is_boolean()) throw Failure(record + "." + field.key + ": `page` is true or false");
    field.page = found->get<bool>();
  }
  if (auto found = value.find("secret"); found != value.end()) {
    if (!found->is_boolean()) throw Failure(record + "." + field.key + ": `secret` is true or false");
    field.secret = found->get<bool>();
  }
  if (type.size() > 2 && type.ends_with("[]")) {
    field.list = true;
    type.resize(type.size() - 2);
  } else if (type.size() > 2 && type.ends_with("{}")) {
    field.map = true;
    type.resize(type.size() - 2);
  }
  field.base = type;
  field.record = kScalars.count(type) == 0;
  if (field.map && !field.record) throw Failure(record + "." + field.key + ": a {} type maps to a record");
  if (field.secret && (field.base != "text" || field.list)) throw Failure(record + "." + field.key + ": only a text is secret");
  if (auto found = value.find("optional"); found != value.end()) {
    if (*found == true) field.optional = Optional::Omit;
    else if (*found == "null") field.optional = Optional::Null;
    else if (*found != false) throw Failure(record + "." + field.key + ": `optional` is true, false or \"null\"");
  }
  if (auto found = value.find("default"); found != value.end()) {
    if (field.optional != Optional::No) throw Failure(record + "." + field.key + " is both optional and defaulted");
    field.optional = Optional::Default;
    // A list starts empty; its only default is the empty list.
    if (field.list && *found == ordered_json::array()) {
    } else if (field.list || field.map) {
      throw Failure(record + "." + field.key + ": the default of a list is []");
    } else {
      field.init = cpp_literal(*found);
    }
  }
  if (auto found = value.find("init"); found != value.end()) {
    if (!field.init.empty()) throw Failure(record + "." + field.key + " has both `init` and `default`");
    field.init = cpp_literal(*found);
  }
  if (!field.ts.empty() && field.base != "json") throw Failure(record + "." + field.key + ": `ts` is for json fields");
  read_strict_setting(value, field, record);
  read_layout_settings(value, field, record);
  for (const auto& [key, _] : value.items()) {
    static const std::set<std::string> known{"key",    "type",   "optional", "default", "init",   "ts",    "page",
                                             "secret", "note",   "strict",   "strictType", "const", "inline",
                                             "allOrNone", "loose"};
    if (known.count(key) == 0) throw Failure(record + "." + field.key + ": unknown setting `" + key + "`");
  }
  return field;
}

Description read_description(const fs::path& root, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure("cannot read " + file.string());
  ordered_json document;
  try {
    document = ordered_json::parse(in);
  } catch (const std::exception& error) {
    throw Failure(file.string() + ": " + error.what());
  }
  Description description;
  description.relative = fs::relative(file, root);
  try {
    description.about = text_of(document, "about");
    for (const ordered_json& item : document.value("records", ordered_json::array())) {
      Record record;
      record.name = text_of(item, "name");
      if (record.name.empty()) throw Failure("a record lacks its name");
      record.about = text_of(item, "about");
      if (auto open = item.find("open"); open != item.end()) {
        if (!open->is_boolean()) throw Failure(record.name + ": `open` is true or false");
        record.open = open->get<bool>();
      }
      if (auto positioned = item.find("positioned"); positioned != item.end()) {
        if (!positioned->is_boolean()) throw Failure(record.name + ": `positioned` is true or false");
        record.positioned = positioned->get<bool>();
      }
      if (auto written = item.find("written"); written != item.end()) {
        if (!written->is_boolean()) throw Failure(record.name + ": `written` is true or false");
        record.written = written->get<bool>();
      }
      if (auto built = item.find("pageBuilt"); built != item.end()) {
        if (!built->is_boolean()) throw Failure(record.name + ": `pageBuilt` is true or false");
        record.page_built = built->get<bool>();
      }
      if (auto only = item.find("pageOnly"); only != item.end()) {
        if (!only->is_boolean()) throw Failure(record.name + ": `pageOnly` is true or false");
        record.page_only = only->get<bool>();
      }
      if (auto only = item.find("backEndOnly"); only != item.end()) {
        if (!only->is_boolean()) throw Failure(record.name + ": `backEndOnly` is true or false");
        record.back_end_only = only->get<bool>();
      }
      if (auto strict = item.find("strict"); strict != item.end()) {
        if (!strict->is_boolean()) throw Failure(record.name + ": `strict` is true or false");
        record.strict = strict->get<bool>();
      }
      if (record.page_only && record.back_end_only) throw Failure(record.name + ": a record is the page's or the back end's only");
      if (record.page_only) {
        if (item.contains("reader")) throw Failure(record.name + ": a page-only record has no reader");
      } else if (auto reader = item.find("reader"); reader != item.end() && *reader == false) {
        record.reader.clear();
      } else {
        record.reader = text_of(item, "reader");
        if (record.reader.empty()) record.reader = "read_" + snake_case(record.name);
      }
      for (const ordered_json& field : item.value("fields", ordered_json::array())) {
        record.fields.push_back(read_field(field, record.name));
        const Field& added = record.fields.back();
        if (added.page && !record.open) throw Failure(record.name + "." + added.key + ": `page` is for open records");
        if ((record.open || record.positioned) &&
            (!added.constant.empty() || added.inline_record || added.all_or_none || added.loose)) {
          throw Failure(record.name + "." + added.key +
                        ": `const`, `inline`, `allOrNone` and `loose` are for closed records read from values");
        }
        if (record.open && !added.page && (added.optional == Optional::Default || !added.init.empty())) {
          throw Failure(record.name + "." + added.key + ": a member of an open record has no default");
        }
      }
      if (record.strict != record.open && record.strict) throw Failure(record.name + ": only an open record has a strict reader");
      for (const Field& field : record.fields) {
        if (!field.strict.empty() && !record.strict) {
          throw Failure(record.name + "." + field.key + ": `strict` is for the fields of a strict record");
        }
      }
      if (record.open && record.reader.empty() && !record.page_only) {
        throw Failure(record.name + ": an open record always has a reader");
      }
      if (record.positioned && (record.open || record.reader.empty())) {
        throw Failure(record.name + ": a positioned record is closed and has a reader");
      }
      description.records.push_back(std::move(record));
    }
    try {
      description.commands =
          lf::records::read_commands(document.value("commands", ordered_json::object()), description.relative.generic_string());
    } catch (const std::runtime_error& error) {
      throw Failure(error.what());
    }
    for (const lf::records::Command& command : description.commands) description.answers.emplace_back(command.name, command.answer);
  } catch (const Failure& failure) {
    throw Failure(description.relative.string() + ": " + failure.what());
  } catch (const nlohmann::json::exception& error) {
    throw Failure(description.relative.string() + ": " + error.what());
  }
  return description;
}

// ---- C++ --------------------------------------------------------------------------------------

std::string cpp_type(const Field& field, bool open) {
  std::string base = field.base == "text"    ? "std::string"
                     : field.base == "bool"   ? "bool"
                     : field.base == "u32"    ? "std::uint32_t"
                     : field.base == "u64"    ? "std::uint64_t"
                     : field.base == "i64"    ? "std::int64_t"
                     : field.base == "number" ? "double"
                     : field.base == "json"   ? "Json"
                                              : field.base;
  if (field.list) base = "std::vector<" + base + ">";
  if (field.map) base = "std::map<std::string, " + base + ">";
  if (open || field.optional == Optional::Omit || field.optional == Optional::Null) base = "std::optional<" + base + ">";
  return base;
}

std::string cpp_initialiser(const Field& field, bool open) {
  if (!field.init.empty()) return " = " + field.init;
  if (open || field.list || field.map || field.optional == Optional::Omit || field.optional == Optional::Null) return "";
  if (field.base == "bool") return " = false";
  if (field.base == "u32" || field.base == "u64" || field.base == "i64") return " = 0";
  if (field.base == "number") return " = 0.0";
  return "";
}

// The fields a record holds as C++ members: all but the page's own keys of an open record and the
// constant ones.
std::vector<const Field*> members(const Record& record) {
  std::vector<const Field*> out;
  for (const Field& field : record.fields) {
    if (!field.page && field.constant.empty()) out.push_back(&field);
  }
  return out;
}

void comment(std::ostream& out, const std::string& text, const std::string& indent) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) out << indent << "// " << line << "\n";
}

// The reading call of one field, as JsonFields offers it; anything else is a description error.
std::string reader_call(const Field& field, const std::map<std::string, const Record*>& records,
                        const std::string& owner) {
  const std::string target = "out." + field.member;
  const std::string key = "\"" + field.key + "\"";
  auto unsupported = [&]() -> std::string {
    throw Failure(owner + "." + field.key + ": this combination of type and optional is not supported");
  };
  if (field.record) {
    auto found = records.find(field.base);
    if (found == records.end()) throw Failure(owner + "." + field.key + ": unknown record " + field.base);
    if (found->second->reader.empty()) throw Failure(owner + "." + field.key + ": " + field.base + " has no reader");
    if (found->second->open) throw Failure(owner + "." + field.key + ": only an open record reads " + field.base);
    if (found->second->positioned) throw Failure(owner + "." + field.key + ": only a positioned record reads " + field.base);
    std::string read = "&" + found->second->reader;
    if (field.inline_record) {
      return std::string(field.optional == Optional::No ? "fields.inline_record(" : "fields.optional_inline_record(") +
             target + ", " + read + ")";
    }
    if (field.all_or_none) {
      return "fields.all_or_none_list(" + key + ", " + target + ", " + read +
             (field.optional == Optional::Default ? ", false)" : ")");
    }
    if (field.map && field.optional == Optional::No) return "fields.map(" + key + ", " + target + ", " + read + ")";
    if (field.list && field.optional == Optional::No) return "fields.list(" + key + ", " + target + ", " + read + ")";
    if (field.list && field.optional == Optional::Omit) return "fields.optional_list(" + key + ", " + target + ", " + read + ")";
    if (!field.list && field.optional == Optional::No) return "fields.record(" + key + ", " + target + ", " + read + ")";
    return unsupported();
  }
  if (field.list) {
    if (field.base != "text") return unsupported();
    if (field.optional == Optional::No) return "fields.text_list(" + key + ", " + target + ")";
    if (field.optional == Optional::Omit || field.optional == Optional::Null) return "fields.optional_text_list(" + key + ", " + target + ")";
    if (field.optional == Optional::Default) return "fields.optional_text_list(" + key + ", " + target + ")";
    return unsupported();
  }
  if (field.loose) return "fields.loose_" + field.base + "(" + key + ", " + target + ")";
  if (field.base == "text" && field.secret) {
    if (field.optional == Optional::No) return "fields.secret_text(" + key + ", " + target + ")";
    return unsupported();
  }
  if (field.base == "text") {
    if (field.optional == Optional::No) return "fields.text(" + key + ", " + target + ")";
    if (field.optional == Optional::Omit || field.optional == Optional::Null) return "fields.optional_text(" + key + ", " + target + ")";
  }
  if (field.base == "u32") {
    if (field.optional == Optional::No) return "fields.u32(" + key + ", " + target + ")";
    return "fields.optional_u32(" + key + ", " + target + ")";
  }
  if (field.base == "u64" && field.optional == Optional::No) return "fields.u64(" + key + ", " + target + ")";
  if (field.base == "i64" && field.optional == Optional::No) return "fields.i64(" + key + ", " + target + ")";
  if (field.base == "bool") {
    if (field.optional == Optional::No) return "fields.boolean(" + key + ", " + target + ")";
    if (field.optional == Optional::Default) return "fields.optional_boolean(" + key + ", " + target + ")";
  }
  return unsupported();
}

// The reading expression of one field of a positioned record, as RecordFields offers it.
std::string positioned_reader_call(const Field& field, const std::map<std::string, const Record*>& records,
                                   const std::string& owner) {
  const std::string key = "\"" + field.key + "\"";
  const bool optional = field.optional == Optional::Omit || field.optional == Optional::Null;
  auto unsupported = [&]() -> std::string {
    throw Failure(owner + "." + field.key + ": this combination of type and optional is not supported");
  };
  if (field.map || field.secret) return unsupported();
  if (field.record) {
    auto found = records.find(field.base);
    if (found == records.end()) throw Failure(owner + "." + field.key + ": unknown record " + field.base);
    if (!found->second->positioned) throw Failure(owner + "." + field.key + ": " + field.base + " is not positioned");
    std::string read = "&" + found->second->reader;
    if (field.list && field.optional == Optional::No) return "fields.list(" + key + ", " + read + ")";
    if (field.list && optional) return "fields.optional_list(" + key + ", " + read + ")";
    if (!field.list && field.optional == Optional::No) return "fields.record(" + key + ", " + read + ")";
    return unsupported();
  }
  if (field.list) {
    if (field.base != "text") return unsupported();
    if (field.optional == Optional::No) return "fields.text_list(" + key + ")";
    if (optional) return "fields.optional_text_list(" + key + ")";
    return unsupported();
  }
  if (field.base == "text" && field.optional == Optional::No) return "fields.text(" + key + ")";
  if (field.base == "text" && optional) return "fields.optional_text(" + key + ")";
  if (field.base == "u32" && field.optional == Optional::No) return "fields.u32(" + key + ")";
  if (field.base == "u32" && optional) return "fields.optional_u32(" + key + ")";
  if (field.base == "number" && field.optional == Optional::No) return "fields.number(" + key + ")";
  return unsupported();
}

// The taking call of one member of an open record, as OpenFields offers it.
std::string open_reader_call(const Field& field, const std::map<std::string, const Record*>& records,
                             const std::string& owner) {
  const std::string target = "out." + field.member;
  const std::string key = "\"" + field.key + "\"";
  if (field.record) {
    auto found = records.find(field.base);
    if (found == records.end()) throw Failure(owner + "." + field.key + ": unknown record " + field.base);
    if (!found->second->open) throw Failure(owner + "." + field.key + ": an open record holds only open records");
    if (field.map) throw Failure(owner + "." + field.key + ": an open record holds no {} members");
    std::string read = "&" + found->second->reader;
    return std::string(field.list ? "fields.list(" : "fields.record(") + key + ", " + target + ", " + read + ")";
  }
  if (field.list) {
    if (field.base != "text") throw Failure(owner + "." + field.key + ": an open record's lists hold texts or records");
    return "fields.text_list(" + key + ", " + target + ")";
  }
  if (field.base == "text") return "fields.text(" + key + ", " + target + ")";
  if (field.base == "u32") return "fields.u32(" + key + ", " + target + ")";
  if (field.base == "u64") return "fields.u64(" + key + ", " + target + ")";
  if (field.base == "bool") return "fields.boolean(" + key + ", " + target + ")";
  if (field.base == "json") return "fields.json(" + key + ", " + target + ")";
  throw Failure(owner + "." + field.key + ": an open record's members are texts, bools, u32, u64, json, records or lists");
}

std::string writer_value(const Field& field, const std::string& value) {
  if (field.record && field.list) return "array_of(" + value + ")";
  if (field.map) return "object_of(" + value + ")";
  if (field.record) return "to_json(" + value + ")";
  return value;
}

// ---- Written layout ---------------------------------------------------------------------------

// A C++ string literal of `text`.
std::string cpp_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

// The white space that opens a line at `depth` of `dump_pretty`'s layout.
std::string pad(std::size_t depth) { return std::string(2 * depth, ' '); }

void check_written_field(const Field& field, const std::map<std::string, const Record*>& records,
                         const std::string& owner) {
  static const std::set<std::string> kWritten{"text", "bool", "u32", "u64", "i64"};
  if (field.map || field.secret || (!field.record && !kWritten.count(field.base))) {
    throw Failure(owner + "." + field.key + ": a written record holds texts, bools, u32, u64, i64, records and lists");
  }
  if (field.record && !records.at(field.base)->written) {
    throw Failure(owner + "." + field.key + ": " + field.base + " is not written");
  }
}

class WrittenLayout {
 public:
  WrittenLayout(std::ostream& out, const std::map<std::string, const Record*>& records) : out_(out), records_(records) {}

  // Appends the value `expr` of the field's type (its list's item when `item`) at `depth`.
  void write_value(const Field& field, bool item, const std::string& expr, std::size_t depth, const std::string& code) {
    if (field.list && !item) {
      const std::string i = "i" + std::to_string(depth + 1);
      out_ << code << "if (" << expr << ".empty()) {\n"
           << code << "  text += \"[]\";\n"
           << code << "} else {\n"
           << code << "  text += \"[\";\n"
           << code << "  for (std::size_t " << i << " = 0; " << i << " < " << expr << ".size(); ++" << i << ") {\n"
           << code << "    text += " << i << " == 0 ? " << cpp_text("\n" + pad(depth + 1)) << " : "
           << cpp_text(",\n" + pad(depth + 1)) << ";\n";
      write_value(field, true, expr + "[" + i + "]", depth + 1, code + "    ");
      out_ << code << "  }\n" << code << "  text += " << cpp_text("\n" + pad(depth) + "]") << ";\n" << code << "}\n";
      return;
    }
    if (field.record) return write_record(*records_.at(field.base), expr, depth, code);
    if (field.base == "text") out_ << code << "append_json_text(text, " << expr << ");\n";
    else if (field.base == "bool") out_ << code << "text += " << expr << " ? \"true\" : \"false\";\n";
    else out_ << code << "text += std::to_string(" << expr << ");\n";
  }

  void write_record(const Record& record, const std::string& expr, std::size_t depth, const std::string& code) {
    bool first = true;
    write_members(record, expr, depth, code, first);
    out_ << code << "text += " << cpp_text(first ? "{}" : "\n" + pad(depth) + "}") << ";\n";
  }

  // Appends the members of `record` at `depth`: an object's own, or those of its owner when it is
  // inline there.
  void write_members(const Record& record, const std::string& expr, std::size_t depth, const std::string& code,
                     bool& first) {
    for (const Field& field : record.fields) {
      check_written_field(field, records_, record.name);
      const std::string opening = std::string(first ? "{\n" : ",\n") + pad(depth + 1) + "\"" + field.key + "\": ";
      const std::string member = expr + "." + field.member;
      if (first && (field.optional == Optional::Omit || field.inline_record)) {
        throw Failure(record.name + ": a written record's first field is always written");
      }
      first = false;
      if (!field.constant.empty()) {
        out_ << code << "text += " << cpp_text(opening + field.constant) << ";\n";
        continue;
      }
      if (field.inline_record) {
        const Record& part = inline_part(field, record);
        if (field.optional == Optional::Omit) {
          out_ << code << "if (" << member << ") {\n";
          write_members(part, "(*" + member + ")", depth, code + "  ", first);
          out_ << code << "}\n";
        } else {
          write_members(part, member, depth, code, first);
        }
        continue;
      }
      if (field.optional == Optional::Omit) {
        out_ << code << "if (" << member << ") {\n" << code << "  text += " << cpp_text(opening) << ";\n";
        write_value(field, false, "(*" + member + ")", depth + 1, code + "  ");
        out_ << code << "}\n";
        continue;
      }
      out_ << code << "text += " << cpp_text(opening) << ";\n";
      if (field.optional == Optional::Null) {
        out_ << code << "if (!" << member << ") {\n" << code << "  text += \"null\";\n" << code << "} else {\n";
        write_value(field, false, "(*" + member + ")", depth + 1, code + "  ");
        out_ << code << "}\n";
        continue;
      }
      write_value(field, false, member, depth + 1, code);
    }
  }

  // Reads the value into `target` (its list's item when `item`), or returns false.
  void scan_value(const Field& field, bool item, const std::string& target, std::size_t depth, const std::string& code) {
    if (field.list && !item) {
      out_ << code << "if (!scan.literal(\"[]\")) {\n"
           << code << "  if (!scan.literal(\"[\")) return false;\n"
           << code << "  for (bool first = true;; first = false) {\n"
           << code << "    if (!scan.literal(first ? " << cpp_text("\n" + pad(depth + 1)) << " : "
           << cpp_text(",\n" + pad(depth + 1)) << ")) return false;\n";
      scan_value(field, true, target + ".emplace_back()", depth + 1, code + "    ");
      out_ << code << "    if (scan.literal(" << cpp_text("\n" + pad(depth) + "]") << ")) break;\n"
           << code << "  }\n" << code << "}\n";
      return;
    }
    if (field.record) {
      const std::string name = "record" + std::to_string(depth);
      out_ << code << "{\n" << code << "  auto& " << name << " = " << target << ";\n";
      scan_record(*records_.at(field.base), name, depth, code + "  ");
      out_ << code << "}\n";
      return;
    }
    if (field.base == "text") {
      out_ << code << "if (!scan.text(" << target << ")) return false;\n";
    } else if (field.base == "bool") {
      out_ << code << "if (scan.literal(\"true\")) " << target << " = true;\n"
           << code << "else if (scan.literal(\"false\")) " << target << " = false;\n"
           << code << "else return false;\n";
    } else if (field.base == "u64") {
      out_ << code << "if (!scan.unsigned_number(" << target << ")) return false;\n";
    } else {
      const bool u32 = field.base == "u32";
      out_ << code << "{\n" << code << "  std::uint64_t number = 0;\n"
           << code << "  if (!scan." << (u32 ? "unsigned_number" : "signed_number") << "(number)"
           << (u32 ? " || number > UINT32_MAX" : "") << ") return false;\n"
           << code << "  " << target << " = static_cast<" << (u32 ? "std::uint32_t" : "std::int64_t") << ">(number);\n"
           << code << "}\n";
    }
  }

  void scan_record(const Record& record, const std::string& target, std::size_t depth, const std::string& code) {
    bool first = true;
    scan_members(record, target, depth, code, first, false);
    out_ << code << "if (!scan.literal(" << cpp_text(first ? "{}" : "\n" + pad(depth) + "}") << ")) return false;\n";
  }

  // Reads the members of `record` at `depth`; `opened` when the first one's key is taken already (an
  // optional inline record is there when its first member is).
  void scan_members(const Record& record, const std::string& target, std::size_t depth, const std::string& code,
                    bool& first, bool opened) {
    for (const Field& field : record.fields) {
      const std::string opening = std::string(first ? "{\n" : ",\n") + pad(depth + 1) + "\"" + field.key + "\": ";
      const std::string member = target + "." + field.member;
      first = false;
      if (opened) {
        opened = false;
        scan_value(field, false, member, depth + 1, code);
        continue;
      }
      if (!field.constant.empty()) {
        out_ << code << "if (!scan.literal(" << cpp_text(opening + field.constant) << ")) return false;\n";
        continue;
      }
      if (field.inline_record) {
        const Record& part = inline_part(field, record);
        if (field.optional == Optional::Omit) {
          const std::string name = "part" + std::to_string(depth);
          out_ << code << "if (scan.literal(" << cpp_text(",\n" + pad(depth + 1) + "\"" + part.fields.front().key + "\": ")
               << ")) {\n" << code << "  auto& " << name << " = " << member << ".emplace();\n";
          scan_members(part, name, depth, code + "  ", first, true);
          out_ << code << "}\n";
        } else {
          scan_members(part, member, depth, code, first, false);
        }
        continue;
      }
      if (field.optional == Optional::Omit) {
        out_ << code << "if (scan.literal(" << cpp_text(opening) << ")) {\n";
        scan_value(field, false, member + ".emplace()", depth + 1, code + "  ");
        out_ << code << "}\n";
        continue;
      }
      out_ << code << "if (!scan.literal(" << cpp_text(opening) << ")) return false;\n";
      if (field.optional == Optional::Null) {
        out_ << code << "if (!scan.literal(\"null\")) {\n";
        scan_value(field, false, member + ".emplace()", depth + 1, code + "  ");
        out_ << code << "}\n";
        continue;
      }
      scan_value(field, false, member, depth + 1, code);
    }
  }

 private:
  // The record of an inline field; an optional one is known by its first member, always written.
  const Record& inline_part(const Field& field, const Record& owner) const {
    const Record& part = *records_.at(field.base);
    const bool marked = !part.fields.empty() && part.fields.front().optional == Optional::No &&
                        part.fields.front().constant.empty() && !part.fields.front().inline_record;
    if (!marked) throw Failure(owner.name + "." + field.key + ": an inline record starts with a member always written");
    return part;
  }

  std::ostream& out_;
  const std::map<std::string, const Record*>& records_;
};

// The one field of a written record that is a list of records, when that is all it holds.
const Field* items_field(const Record& record) {
  if (record.fields.size() != 1) return nullptr;
  const Field& field = record.fields.front();
  return field.list && field.record && field.optional == Optional::No ? &field : nullptr;
}

void declare_written_layout(std::ostream& out, const Record& record) {
  const std::string name = snake_case(record.name);
  out << "void append_" << name << "_text(std::string& text, const " << record.name << "& record);\n";
  out << "bool scan_" << name << "_text(std::string_view text, " << record.name << "& record);\n";
  if (const Field* items = items_field(record)) {
    out << "void append_" << name << "_items(std::string& text, const std::vector<" << items->base << ">& items);\n";
    out << "void " << name << "_text_of_items(const std::vector<std::string_view>& parts, std::string& text);\n";
  }
}

void write_written_layout(std::ostream& out, const Record& record, const std::map<std::string, const Record*>& records) {
  const std::string name = snake_case(record.name);
  WrittenLayout layout(out, records);
  out << "\nvoid append_" << name << "_text(std::string& text, const " << record.name << "& record) {\n";
  layout.write_record(record, "record", 0, "  ");
  out << "}\n";
  out << "\nbool scan_" << name << "_text(std::string_view text, " << record.name << "& record) {\n";
  out << "  WrittenJsonScanner scan(text);\n";
  layout.scan_record(record, "record", 0, "  ");
  out << "  return scan.at_end();\n}\n";
  const Field* items = items_field(record);
  if (!items) return;
  out << "\nvoid append_" << name << "_items(std::string& text, const std::vector<" << items->base << ">& items) {\n";
  out << "  for (std::size_t i2 = 0; i2 < items.size(); ++i2) {\n";
  out << "    text += i2 == 0 ? " << cpp_text(pad(2)) << " : " << cpp_text(",\n" + pad(2)) << ";\n";
  layout.write_value(*items, true, "items[i2]", 2, "    ");
  out << "  }\n}\n";
  const std::string opening = "{\n" + pad(1) + "\"" + items->key + "\": [";
  out << "\nvoid " << name << "_text_of_items(const std::vector<std::string_view>& parts, std::string& text) {\n"
      << "  std::size_t size = " << opening.size() + 8 << ";\n"
      << "  for (std::string_view part : parts) size += part.size() + 2;\n"
      << "  text.clear();\n  text.reserve(size);\n"
      << "  text += " << cpp_text(opening) << ";\n"
      << "  bool first = true;\n"
      << "  for (std::string_view part : parts) {\n"
      << "    if (part.empty()) continue;\n"
      << "    text += first ? \"\\n\" : \",\\n\";\n"
      << "    text += part;\n"
      << "    first = false;\n  }\n"
      << "  text += first ? " << cpp_text("]\n}") << " : " << cpp_text("\n" + pad(1) + "]\n}") << ";\n}\n";
}

void write_cpp_header(std::ostream& out, const Description& description,
                      const std::map<std::string, const Description*>& owners) {
  out << "#pragma once\n\n";
  out << "// Generated by lanternfly-records from " << description.relative.generic_string()
      << ". Do not edit: change the description.\n";
  if (!description.about.empty()) {
    out << "//\n";
    comment(out, description.about, "");
  }
  out << "\n#include <cstdint>\n#include <map>\n#include <optional>\n#include <string>\n#include <string_view>\n"
         "#include <vector>\n\n";
  out << "#include \"core/json.h\"\n#include \"core/result.h\"\n";
  if (std::any_of(description.records.begin(), description.records.end(),
                  [](const Record& record) { return record.positioned || record.strict; })) {
    out << "#include \"core/strict_json.h\"\n";
  }
  std::set<std::string> includes;
  for (const Record& record : description.records) {
    if (record.page_only) continue;
    for (const Field& field : record.fields) {
      if (!field.record) continue;
      auto owner = owners.find(field.base);
      if (owner != owners.end() && owner->second != &description) {
        fs::path header = owner->second->relative;
        header.replace_extension(".h");
        includes.insert(header.generic_string());
      }
    }
  }
  for (const std::string& include : includes) out << "#include \"" << include << "\"\n";
  out << "\nnamespace lf {\n";
  for (const Record& record : description.records) {
    if (record.page_only) continue;
    out << "\n";
    if (!record.about.empty()) comment(out, record.about, "");
    out << "struct " << record.name << " {\n";
    for (const Field* field : members(record)) {
      out << "  " << cpp_type(*field, record.open) << " " << field->member << cpp_initialiser(*field, record.open) << ";";
      if (!field->note.empty()) out << "  // " << field->note;
      out << "\n";
    }
    if (record.open) {
      out << "  // Every other key as read (a value that is no object, whole), written back unchanged.\n"
             "  Json extra = Json::object();\n";
    }
    out << "  bool operator==(const " << record.name << "&) const = default;\n};\n";
  }
  if (std::any_of(description.records.begin(), description.records.end(),
                  [](const Record& record) { return !record.page_only; })) {
    out << "\n";
  }
  for (const Record& record : description.records) {
    if (record.page_only) continue;
    out << "Json to_json(const " << record.name << "& record);\n";
    if (record.open) out << record.name << " " << record.reader << "(const Json& value);\n";
    else if (record.positioned) {
      out << record.name << " " << record.reader << "(const JsonNode& node, JsonParseFailure& failure, bool& failed);\n";
    } else if (!record.reader.empty()) out << "Result<" << record.name << "> " << record.reader << "(const Json& value);\n";
    if (record.strict) {
      out << record.name << " " << record.reader
          << "_strict(const JsonNode& node, JsonParseFailure& failure, bool& failed);\n";
    }
    if (record.written) declare_written_layout(out, record);
  }
  out << "\n}  // namespace lf\n";
}

void write_open_record(std::ostream& out, const Record& record, const std::map<std::string, const Record*>& records) {
  std::vector<const Field*> held = members(record);
  out << "\nJson to_json(const " << record.name << "& record) {\n";
  out << "  if (!record.extra.is_object()";
  for (const Field* field : held) out << " && !record." << field->member;
  out << ") return record.extra;\n";
  out << "  Json json = record.extra.is_object() ? record.extra : Json::object();\n";
  for (const Field* field : held) {
    if (field->list && field->base == "text") {
      out << "  write_open_text_list(json, \"" << field->key << "\", record." << field->member << ");\n";
      continue;
    }
    out << "  if (record." << field->member << ") json[\"" << field->key
        << "\"] = " << writer_value(*field, "*record." + field->member) << ";\n";
  }
  out << "  return sort_members(std::move(json));\n}\n";
  out << "\n" << record.name << " " << record.reader << "(const Json& value) {\n";
  out << "  " << record.name << " out;\n  out.extra = value;\n";
  if (!held.empty()) {
    out << "  OpenFields fields(out.extra);\n";
    for (const Field* field : held) out << "  " << open_reader_call(*field, records, record.name) << ";\n";
  }
  out << "  return out;\n}\n";
}

// The strict reading expression of one member of an open record, as RecordFields offers it.
std::string strict_reader_call(const Field& field, const std::map<std::string, const Record*>& records,
                               const std::string& owner) {
  const std::string key = "\"" + field.key + "\"";
  const bool nullable = field.strict == "nullable";
  if (field.record) {
    auto found = records.find(field.base);
    if (found == records.end() || !found->second->strict) {
      throw Failure(owner + "." + field.key + ": " + field.base + " has no strict reader");
    }
    if (field.map) throw Failure(owner + "." + field.key + ": a strict reader reads no {} members");
    std::string read = "&" + found->second->reader + "_strict";
    if (field.list) return std::string(nullable ? "fields.optional_list(" : "fields.list(") + key + ", " + read + ")";
    if (!nullable) return "fields.record(" + key + ", " + read + ")";
  } else if (field.list) {
    if (field.base == "text") return std::string(nullable ? "fields.optional_text_list(" : "fields.text_list(") + key + ")";
  } else if (field.strict_base == "text") {
    return std::string(nullable ? "fields.optional_text(" : "fields.text(") + key + ")";
  } else if (field.strict_base == "u32") {
    return std::string(nullable ? "fields.optional_u32(" : "fields.u32(") + key + ")";
  } else if (field.strict_base == "number" && !nullable) {
    return "fields.number(" + key + ")";
  }
  throw Failure(owner + "." + field.key + ": a strict reader cannot read this type");
}

void write_strict_open_reader(std::ostream& out, const Record& record,
                              const std::map<std::string, const Record*>& records) {
  out << "\n" << record.name << " " << record.reader
      << "_strict(const JsonNode& node, JsonParseFailure& failure, bool& failed) {\n";
  out << "  RecordFields fields(node, \"" << record.name << "\", failure, failed);\n";
  out << "  " << record.name << " out;\n";
  for (const Field* field : members(record)) {
    if (field->strict.empty()) continue;
    const std::string read = strict_reader_call(*field, records, record.name);
    if (field->strict == "absent") {
      out << "  if (node.find(\"" << field->key << "\")) out." << field->member << " = " << read << ";\n";
    } else {
      out << "  out." << field->member << " = " << read << ";\n";
    }
  }
  out << "  return out;\n}\n";
}

void write_cpp_source(std::ostream& out, const Description& description,
                      const std::map<std::string, const Record*>& records) {
  fs::path header = description.relative;
  header.replace_extension(".h");
  out << "// Generated by lanternfly-records from " << description.relative.generic_string()
      << ". Do not edit: change the description.\n\n";
  out << "#include \"" << header.generic_string() << "\"\n\n#include \"core/json_fields.h\"\n#include \"core/json_read.h\"\n";
  if (std::any_of(description.records.begin(), description.records.end(),
                  [](const Record& record) { return record.written; })) {
    out << "#include \"core/written_json.h\"\n";
  }
  out << "\n";
  out << "namespace lf {\n\n";
  out << "namespace {\n\n"
         "template <typename Record>\n"
         "[[maybe_unused]] Json array_of(const std::vector<Record>& records) {\n"
         "  Json array = Json::array();\n"
         "  for (const Record& record : records) array.push_back(to_json(record));\n"
         "  return array;\n"
         "}\n\n"
         "template <typename Record>\n"
         "[[maybe_unused]] Json object_of(const std::map<std::string, Record>& records) {\n"
         "  Json object = Json::object();\n"
         "  for (const auto& [key, record] : records) object[key] = to_json(record);\n"
         "  return object;\n"
         "}\n\n"
         "}  // namespace\n";
  const bool inline_records = std::any_of(description.records.begin(), description.records.end(), [](const Record& record) {
    return std::any_of(record.fields.begin(), record.fields.end(), [](const Field& field) { return field.inline_record; });
  });
  if (inline_records) {
    out << "\nnamespace {\n\n"
           "// The members of an inline record, put among its owner's.\n"
           "void put_members(Json& json, Json members) {\n"
           "  for (auto& [key, value] : members.items()) json[key] = std::move(value);\n"
           "}\n\n"
           "}  // namespace\n";
  }
  for (const Record& record : description.records) {
    if (record.page_only) continue;
    if (record.open) {
      write_open_record(out, record, records);
      if (record.strict) write_strict_open_reader(out, record, records);
      continue;
    }
    if (record.written) write_written_layout(out, record, records);
    out << "\nJson to_json(const " << record.name << "& record) {\n  Json json = Json::object();\n";
    for (const Field& field : record.fields) {
      const std::string member = "record." + field.member;
      const std::string key = "json[\"" + field.key + "\"]";
      if (!field.constant.empty()) {
        out << "  " << key << " = " << field.constant << ";\n";
        continue;
      }
      if (field.inline_record) {
        if (field.optional == Optional::Omit) out << "  if (" << member << ") put_members(json, to_json(*" << member << "));\n";
        else out << "  put_members(json, to_json(" << member << "));\n";
        continue;
      }
      switch (field.optional) {
        case Optional::Omit:
          out << "  if (" << member << ") " << key << " = " << writer_value(field, "*" + member) << ";\n";
          break;
        case Optional::Null:
          out << "  " << key << " = " << member << " ? Json(" << writer_value(field, "*" + member)
              << ") : Json(nullptr);\n";
          break;
        default:
          out << "  " << key << " = " << writer_value(field, member) << ";\n";
      }
    }
    out << "  return json;\n}\n";
    if (record.reader.empty()) continue;
    if (record.positioned) {
      out << "\n" << record.name << " " << record.reader
          << "(const JsonNode& node, JsonParseFailure& failure, bool& failed) {\n";
      out << "  RecordFields fields(node, \"" << record.name << "\", failure, failed);\n";
      out << "  " << record.name << " out;\n";
      for (const Field& field : record.fields) {
        out << "  out." << field.member << " = " << positioned_reader_call(field, records, record.name) << ";\n";
      }
      out << "  return out;\n}\n";
      continue;
    }
    out << "\nResult<" << record.name << "> " << record.reader << "(const Json& value) {\n";
    out << "  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, \"" << record.name << "\"));\n";
    out << "  " << record.name << " out;\n";
    for (const Field& field : record.fields) {
      if (field.constant.empty()) out << "  TRY(" << reader_call(field, records, record.name) << ");\n";
    }
    out << "  return out;\n}\n";
  }
  out << "\n}  // namespace lf\n";
}

// ---- TypeScript -------------------------------------------------------------------------------

std::string ts_base(const std::string& base) {
  return base == "text" ? "string" : base == "bool" ? "boolean"
         : (base == "u32" || base == "u64" || base == "i64" || base == "number") ? "number"
         : base == "json" ? "unknown"
                          : base;
}

std::string ts_type(const Field& field) {
  std::string base = field.ts.empty() ? ts_base(field.base) : field.ts;
  if (field.list) base = (field.ts.empty() ? base : "(" + base + ")") + "[]";
  if (field.map) base = "Record<string, " + base + ">";
  if (field.optional == Optional::Null) base += " | null";
  return base;
}

// The shape of one field for the page's check: "!" for a secret, its type, "?" when it may be absent
// or null (every field of an open record, which holds whatever the page once wrote).
std::string ts_shape(const Field& field, bool open) {
  std::string shape = (field.secret ? "!" : "") + field.base + (field.list ? "[]" : field.map ? "{}" : "");
  if (open || field.optional != Optional::No) shape += "?";
  return shape;
}

std::string answer_ts(const AnswerType& answer) {
  std::string type = answer.base == "null" ? "null" : ts_base(answer.base);
  if (answer.list) type += "[]";
  if (answer.nullable) type += " | null";
  return type;
}

void ts_doc(std::ostream& out, const std::string& text, const std::string& indent) {
  if (!text.empty()) out << indent << "/** " << text << " */\n";
}

constexpr const char* kPageFileHeader =
    "// Generated by lanternfly-records from the back end's *.records.json descriptions (every\n"
    "// build checks it). Do not edit: change the description and run `npm run generate:records`.\n";

std::string render_types(const std::vector<Description>& descriptions) {
  std::ostringstream out;
  out << kPageFileHeader;
  // The front end's own types that json fields name come from its index of records; described
  // records are declared here, and the language's own generics need no import.
  static const std::set<std::string> kTsBuiltins{"Record", "Array", "Partial", "Readonly"};
  std::set<std::string> described;
  for (const Description& description : descriptions) {
    for (const Record& record : description.records) described.insert(record.name);
  }
  std::set<std::string> named;
  for (const Description& description : descriptions) {
    for (const Record& record : description.records) {
      if (record.back_end_only) continue;
      for (const Field& field : record.fields) {
        for (std::size_t at = 0; at < field.ts.size();) {
          std::size_t end = at;
          while (end < field.ts.size() && (std::isalnum(static_cast<unsigned char>(field.ts[end])) || field.ts[end] == '_')) ++end;
          if (end == at) {
            ++at;
            continue;
          }
          std::string word = field.ts.substr(at, end - at);
          if (std::isupper(static_cast<unsigned char>(word[0])) && !described.count(word) && !kTsBuiltins.count(word)) {
            named.insert(word);
          }
          at = end;
        }
      }
    }
  }
  if (!named.empty()) {
    out << "\nimport type {";
    bool first = true;
    for (const std::string& name : named) {
      out << (first ? " " : ", ") << name;
      first = false;
    }
    out << " } from \"./index\";\n";
  }
  for (const Description& description : descriptions) {
    for (const Record& record : description.records) {
      if (record.back_end_only) continue;
      out << "\n";
      ts_doc(out, record.about, "");
      out << "export interface " << record.name << " {\n";
      for (const Field& field : record.fields) {
        ts_doc(out, field.note, "  ");
        // A record only ever written always carries a null-written key, except the few the page
        // also builds itself (a book's summary), which say so.
        bool absent = field.optional == Optional::Omit || field.optional == Optional::Default ||
                      (field.optional == Optional::Null &&
                       (!record.reader.empty() || record.page_built || record.page_only));
        out << "  " << field.key << (absent ? "?" : "") << ": " << ts_type(field) << ";\n";
      }
      out << "}\n";
    }
  }
  return out.str();
}

std::string render_shapes(const std::vector<Description>& descriptions) {
  std::ostringstream out;
  std::vector<std::pair<std::string, std::string>> answers;
  for (const Description& description : descriptions) {
    answers.insert(answers.end(), description.answers.begin(), description.answers.end());
  }
  std::sort(answers.begin(), answers.end());
  std::vector<std::string> used;
  for (const auto& [command, answer] : answers) {
    std::string name = parse_answer(answer).base;
    if (kScalars.count(name) || name == "null") continue;
    if (std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
  }
  std::sort(used.begin(), used.end());
  out << kPageFileHeader << "\n";
  if (!used.empty()) {
    out << "import type {";
    for (std::size_t i = 0; i < used.size(); ++i) out << (i ? ", " : " ") << used[i];
    out << " } from \"../../types/records.generated\";\n";
  }
  out << "import type { CommandArgMap } from \"./commandTable.generated\";\n\n";
  out << "/** A field's type (text, bool, u32, u64, a record's name), \"[]\" for a list, \"{}\" for an object of records,\n"
         " * \"?\" when it may be absent or null; a leading \"!\" marks a secret, whose value a refusal never shows. */\n"
         "export type FieldShape = string;\n\n";
  out << "/** The fields of every described record, in the order the back end writes them (json: any value). */\n";
  out << "export const RECORD_SHAPES: Record<string, Record<string, FieldShape>> = {\n";
  for (const Description& description : descriptions) {
    for (const Record& record : description.records) {
      if (record.back_end_only) continue;
      out << "  " << record.name << ": {\n";
      for (const Field& field : record.fields) {
        out << "    " << field.key << ": \"" << ts_shape(field, record.open) << "\",\n";
      }
      out << "  },\n";
    }
  }
  out << "};\n\n";
  out << "/** What each described command answers with, as a field's shape; \"?\" when it may answer null. */\n";
  out << "export const COMMAND_ANSWERS = {\n";
  for (const auto& [command, answer] : answers) out << "  " << command << ": \"" << answer << "\",\n";
  out << "} as const satisfies Partial<Record<keyof CommandArgMap, string>>;\n\n";
  out << "/** The answer type of each described command. */\n";
  out << "export interface CommandAnswerMap {\n";
  for (const auto& [command, answer] : answers) out << "  " << command << ": " << answer_ts(parse_answer(answer)) << ";\n";
  out << "}\n";
  return out.str();
}

// ---- Files ------------------------------------------------------------------------------------

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path) && read_text(path) == text) return;
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw Failure("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

// What one run does, from its arguments.
struct Usage {
  fs::path root;
  fs::path cpp_out;    // --cpp: the C++ output folder
  fs::path types_out;  // --page: the front end's two files
  fs::path shapes_out;
  bool page = false;
  bool check = false;
};

std::optional<Usage> parse_usage(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[1] == "--cpp") return Usage{args[0], args[2], {}, {}, false, false};
  if (args.size() == 4 && args[1] == "--page") return Usage{args[0], {}, args[2], args[3], true, false};
  if (args.size() == 5 && args[1] == "--page" && args[2] == "--check") {
    return Usage{args[0], {}, args[3], args[4], true, true};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Usage> usage = parse_usage(argc, argv);
  if (!usage) {
    std::fprintf(stderr,
                 "usage: lanternfly-records <src folder> --cpp <C++ output folder>\n"
                 "       lanternfly-records <src folder> --page [--check] <types .ts> <shapes .ts>\n");
    return 2;
  }
  const fs::path& root = usage->root;
  try {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.ends_with(".records.json")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Description> descriptions;
    for (const fs::path& file : files) descriptions.push_back(read_description(root, file));

    std::map<std::string, const Record*> records;
    std::map<std::string, const Description*> owners;
    std::set<std::string> commands;
    for (const Description& description : descriptions) {
      for (const Record& record : description.records) {
        if (!records.emplace(record.name, &record).second) throw Failure("record " + record.name + " is described twice");
        owners.emplace(record.name, &description);
      }
      for (const auto& [command, _] : description.answers) {
        if (!commands.insert(command).second) throw Failure("the answer of " + command + " is described twice");
      }
    }
    for (const auto& [name, record] : records) {
      for (const Field& field : record->fields) {
        if (field.record && records.count(field.base) == 0) {
          throw Failure(name + "." + field.key + ": unknown record " + field.base);
        }
        if (field.record && !record->page_only && records.at(field.base)->page_only) {
          throw Failure(name + "." + field.key + ": " + field.base + " is the page's only");
        }
        if (field.inline_record && !record->back_end_only) {
          throw Failure(name + "." + field.key + ": only a back-end-only record holds an inline one");
        }
        if (field.record && !record->back_end_only && records.at(field.base)->back_end_only) {
          throw Failure(name + "." + field.key + ": " + field.base + " is the back end's only");
        }
      }
    }
    for (const Description& description : descriptions) {
      for (const auto& [command, answer] : description.answers) {
        std::string name = parse_answer(answer).base;
        if (records.count(name) == 0 && kScalars.count(name) == 0 && name != "null") {
          throw Failure(command + " answers unknown record " + name);
        }
        if (records.count(name) && records.at(name)->back_end_only) {
          throw Failure(command + " answers " + name + ", which is the back end's only");
        }
      }
    }

    if (usage->page) {
      const std::string types = render_types(descriptions);
      const std::string shapes = render_shapes(descriptions);
      if (!usage->check) {
        write_if_changed(usage->types_out, types);
        write_if_changed(usage->shapes_out, shapes);
        return 0;
      }
      bool current = true;
      for (const auto& [path, text] : {std::pair{usage->types_out, types}, std::pair{usage->shapes_out, shapes}}) {
        if (read_text(path) != text) {
          std::fprintf(stderr,
                       "%s is out of date with the *.records.json descriptions: run `npm run generate:records` "
                       "and commit the result\n",
                       path.string().c_str());
          current = false;
        }
      }
      return current ? 0 : 1;
    }
    std::map<std::string, lf::records::RecordFacts> facts;
    std::vector<lf::records::Command> declared;
    for (const Description& description : descriptions) {
      fs::path header = description.relative;
      header.replace_extension(".h");
      for (const Record& record : description.records) {
        facts[record.name] = {record.reader, header.generic_string(), record.page_only, record.back_end_only, record.open,
                              record.positioned};
      }
      declared.insert(declared.end(), description.commands.begin(), description.commands.end());
    }
    lf::records::check_commands(declared, facts);
    for (const auto& [path, text] : lf::records::render_catalogue_headers(declared, facts)) {
      write_if_changed(usage->cpp_out / path, text);
    }
    write_if_changed(usage->cpp_out / "commands" / "command_catalogue.cpp", lf::records::render_catalogue_source(declared, facts));
    for (const Description& description : descriptions) {
      std::ostringstream header;
      std::ostringstream source;
      write_cpp_header(header, description, owners);
      write_cpp_source(source, description, records);
      fs::path base = usage->cpp_out / description.relative;
      base.replace_extension();  // drop ".json", keeping "<name>.records"
      write_if_changed(fs::path(base.string() + ".h"), header.str());
      write_if_changed(fs::path(base.string() + ".cpp"), source.str());
    }
  } catch (const Failure& failure) {
    std::fprintf(stderr, "records: %s\n", failure.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "records: %s\n", error.what());
    return 2;
  }
  return 0;
}
