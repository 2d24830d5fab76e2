#pragma once

#include <string_view>
#include <vector>

#include "commands/command_api.h"

namespace lf {

// What a command reads or writes that other commands touch too. Every body runs off the thread
// that delivers messages; these decide only which commands wait for which: a command waits for
// every earlier command that writes what it claims, and a writer also for earlier readers.
enum class Access {
  Free,           // nothing that another command writes in order: starts at once
  SettingsRead,   // the settings file and the credential store
  SettingsWrite,
  BookRead,       // one book folder, named by the `bookPath` argument (and the data directory, read)
  BookWrite,
  BooksWrite,     // the set of books in the data directory (creating or deleting a book)
  DataWrite,      // the data directory as a whole and its place in the settings (moving it)
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;
};

struct CommandSpec {
  std::string_view name;
  Access access;
  std::vector<ArgSpec> args;
  std::string_view abnormal_end_text;  // long work: answer when the body ends abnormally, "{}" the cause
};

// Every command the front end may send, in one table. A name is answered only once a module
// binds a body to it.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command_spec(std::string_view name);

}  // namespace lf
