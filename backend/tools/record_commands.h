#pragma once

// The commands part of the records tool: a description's `commands` declare each command's access
// class, arguments and answer beside the records they use; from all of them this writes the
// command catalogue in the generated folder: one tag type per command in `lf::cmd` with its `Args`
// struct, `Answer` type and argument decoder, and the table of every command the dispatcher and the
// page's command list read. The tags of one description go to a header of their own
// (commands/catalogue/<description>.h), so a changed declaration recompiles only the modules that
// bind its commands; commands/command_catalogue.h includes them all and lists every tag in
// `cmd::AllCommands`, and command_catalogue.cpp holds every decoder and the table.
//
//   "commands": {
//     "save_chapter_command": {
//       "access": "BookWrite",
//       "args": [ {"key": "bookPath", "type": "text"}, {"key": "order", "type": "u32"},
//                 {"key": "sourcePath", "type": "text?"} ],
//       "answer": "SaveChapterResult",
//       "abnormalEnd": "save task failed: {}" } }
//
// Argument types: text, bool, u32, u64, i64, number (a floating-point number), text[], json (any
// value, handed on with its keys sorted; "ts" names the page's type), or a record's name (read by
// the record's own reader, or by "reader" declared in "include" when the back end reads it its own
// way), with [] for a list read by such a reader; a trailing "?" makes the argument optional (absent
// or null reads as none). Access: Free, SettingsRead, SettingsWrite, BookRead, BookWrite,
// BooksWrite, DataWrite. The answer is written as the `answers` of the page's shapes were: a field
// type, "?" when it may be null, "null" for none, a leading "!" for a secret. "abnormalEnd" is the
// answer of long work whose body ends abnormally ("{}" the cause).

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace lf::records {

struct CommandArg {
  std::string key;
  std::string member;  // snake_case of the key
  std::string base;    // text, bool, u32, u64, i64, number, json or a record's name
  bool list = false;
  bool optional = false;
  std::string ts;       // the page's type of a json argument
  std::string reader;   // a record's reader other than its own
  std::string include;  // where that reader (and a record the back end defines itself) is declared
};

// A command's answer: a field type ("Record", "text[]"), "?" when it may be null, or "null"; a
// leading "!" (a secret) says nothing of the type.
struct AnswerType {
  std::string base;
  bool list = false;
  bool nullable = false;
};
AnswerType parse_answer(std::string text);

struct Command {
  std::string name;
  std::string source;  // the description file, relative to the source folder
  std::string access;
  std::vector<CommandArg> args;
  std::string answer;
  std::string abnormal_end;
};

// What the catalogue needs of a described record.
struct RecordFacts {
  std::string reader;  // its reader of a JSON value; empty for none
  std::string header;  // its generated header, relative to the generated folder
  bool page_only = false;
  bool back_end_only = false;
  bool open = false;
  bool positioned = false;
};

// The `commands` object of one description, in its order.
std::vector<Command> read_commands(const nlohmann::ordered_json& commands, const std::string& source);

// Checks every command against the records it names (and that no name is declared twice); throws
// std::runtime_error naming the fault.
void check_commands(const std::vector<Command>& commands, const std::map<std::string, RecordFacts>& records);

// The header of one description's commands, relative to the generated folder:
// "services/books/book_records.records.json" → "commands/catalogue/services/books/book_records.h".
std::string catalogue_header_path(const std::string& source);

// Each header of the catalogue (the descriptions' in their order, then the one including them all),
// as its path relative to the generated folder and its text.
std::vector<std::pair<std::string, std::string>> render_catalogue_headers(const std::vector<Command>& commands,
                                                                          const std::map<std::string, RecordFacts>& records);
std::string render_catalogue_source(const std::vector<Command>& commands, const std::map<std::string, RecordFacts>& records);

// A description's camelCase key as a C++ member name: "bookPath" → "book_path".
std::string snake_case(const std::string& camel);

}  // namespace lf::records
