#pragma once

// What a command body sees: its decoded arguments, the services it may use, and how it is bound
// to a name of the command table.

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

class Runtime;
class FileManager;
class SharedSettingsStore;
class CredentialStore;
struct AccountClientOptions;

// Services shared by every command. The dispatcher hands the same context to each body; members
// are the few long-lived handles of the process (there is no other shared in-memory state).
struct CommandContext {
  Runtime* runtime = nullptr;
  FileManager* file_manager = nullptr;
  SharedSettingsStore* settings = nullptr;  // the one settings store, opened on first use
  CredentialStore* credentials = nullptr;   // the platform's store of keys and tokens
  const AccountClientOptions* account_client = nullptr;  // null: the product's defaults
  // Work a body leaves for after its answer: it runs right after the answer is sent, still in the
  // command's place in its queues, so later commands on the same book wait for it. Null: none.
  std::vector<std::function<void()>>* after_answer = nullptr;
};

// Argument types of the command table and the C++ type each decodes into.
enum class ArgType {
  Text,      // std::string
  Boolean,   // bool
  U32,       // std::uint32_t
  Unsigned,  // std::uint64_t
  I64,       // std::int64_t
  Number,    // double
  TextList,  // std::vector<std::string>
  Value,     // Json, handed on unchanged (objects with sorted keys)
  Record,    // whatever the bound record reader produces
};

// Decoded arguments in table order. Optional arguments that were absent or null hold no value.
class CommandArgs {
 public:
  CommandArgs() = default;
  void add(std::string key, std::any value) { entries_.emplace_back(std::move(key), std::move(value)); }

  template <typename T>
  const T& get(std::string_view key) const {
    const std::any& value = find(key);
    if (!value.has_value()) throw std::logic_error("argument " + std::string(key) + " was not given");
    return std::any_cast<const T&>(value);
  }

  template <typename T>
  std::optional<T> get_optional(std::string_view key) const {
    const std::any& value = find(key);
    if (!value.has_value()) return std::nullopt;
    return std::any_cast<const T&>(value);
  }

 private:
  const std::any& find(std::string_view key) const {
    for (const auto& [name, value] : entries_) {
      if (name == key) return value;
    }
    throw std::logic_error("no argument named " + std::string(key));
  }
  std::vector<std::pair<std::string, std::any>> entries_;
};

using CommandBody = std::function<Result<Json>(CommandContext&, const CommandArgs&)>;

// Reads one record argument. A refusal fails the command as an invalid argument; the error's
// detail is the cause shown in the "invalid args" text.
using RecordReader = std::function<Result<std::any>(const Json&)>;

template <typename T>
RecordReader record_reader(Result<T> (*read)(const Json&)) {
  return [read](const Json& value) -> Result<std::any> {
    Result<T> record = read(value);
    if (!record) return std::move(record).error();
    return std::any(std::move(record).value());
  };
}

struct CommandBinding {
  std::string name;
  CommandBody body;
  std::vector<std::pair<std::string, RecordReader>> record_readers;
};

// Collects the bodies that each command module attaches to names of the command table.
class CommandBindings {
 public:
  void bind(std::string name, CommandBody body, std::vector<std::pair<std::string, RecordReader>> readers = {}) {
    bindings_.push_back({std::move(name), std::move(body), std::move(readers)});
  }
  const std::vector<CommandBinding>& all() const { return bindings_; }

 private:
  std::vector<CommandBinding> bindings_;
};

// A body's answer for commands without a result.
inline Result<Json> no_result() { return Json(nullptr); }

// One bind function per command module; the command registry calls each once.
void bind_settings_commands(CommandBindings& bindings);
void bind_data_directory_commands(CommandBindings& bindings);
void bind_project_commands(CommandBindings& bindings);
void bind_book_commands(CommandBindings& bindings);
void bind_change_radar_commands(CommandBindings& bindings);
void bind_project_map_commands(CommandBindings& bindings);
void bind_export_commands(CommandBindings& bindings);
void bind_account_commands(CommandBindings& bindings);

}  // namespace lf
