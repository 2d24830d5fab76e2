#pragma once

// What a command body sees: its decoded arguments, the services it may use, and how it is bound
// to a name of the command table.
//
// Each command is declared once, in the `commands` of a `*.records.json` description beside the
// records it uses; the records tool writes from it a tag type in `lf::cmd` (in the description's
// own commands/catalogue/<description>.h, all of them included by command_catalogue.h) holding the command's name, access class, `Args` struct and `Answer` type, and the table row the
// dispatcher reads. A module binds a body with `bindings.bind<cmd::Name>(body)`: the body takes the
// tag's `Args` and returns `Result<Answer>`, and anything else does not compile.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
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
  Record,    // the record its reader produces
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;
  std::string_view page_type = {};  // the page's type of a record or value argument; empty: unknown
};

struct CommandSpec {
  std::string_view name;
  Access access;
  std::vector<ArgSpec> args;
  std::string_view abnormal_end_text;  // long work: answer when the body ends abnormally, "{}" the cause
};

// A command's payload as delivered: a JSON value, or raw bytes.
using CommandPayload = std::variant<Json, std::string>;

// Reads a command's arguments from its payload, in declaration order; the first refusal is the
// whole "invalid args `key` for command `name`: cause" text. An optional argument that is absent
// or null reads as none.
class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const CommandPayload& payload);

  Status read(std::string_view key, std::string& out);
  Status read(std::string_view key, bool& out);
  Status read(std::string_view key, std::uint32_t& out);
  Status read(std::string_view key, std::uint64_t& out);
  Status read(std::string_view key, std::int64_t& out);
  Status read(std::string_view key, double& out);
  Status read(std::string_view key, std::vector<std::string>& out);
  Status read(std::string_view key, Json& out);  // any value, objects with sorted keys

  template <typename T>
  Status read(std::string_view key, std::optional<T>& out) {
    TRY_ASSIGN(const Json* value, find(key, true));
    if (!value) return {};
    T decoded{};
    TRY(read(key, decoded));
    out = std::move(decoded);
    return {};
  }

  // A record through its reader; the reader's refusal is the cause of the "invalid args" text.
  template <typename T>
  Status read_record(std::string_view key, T& out, Result<T> (*reader)(const Json&)) {
    TRY_ASSIGN(const Json* value, find(key, false));
    TRY(guard_depth(key, *value));
    Result<T> record = reader(*value);
    if (!record) return invalid(key, record.error().detail);
    out = std::move(record).value();
    return {};
  }
  template <typename T>
  Status read_record(std::string_view key, std::optional<T>& out, Result<T> (*reader)(const Json&)) {
    TRY_ASSIGN(const Json* value, find(key, true));
    if (!value) return {};
    T decoded{};
    TRY(read_record(key, decoded, reader));
    out = std::move(decoded);
    return {};
  }

  // After every argument: a payload that is neither an object nor null is refused (only commands
  // whose arguments are all optional get here with one).
  Status finish() const;

 private:
  // The argument's value; null for an optional one that is absent or null.
  Result<const Json*> find(std::string_view key, bool optional) const;
  Status guard_depth(std::string_view key, const Json& value) const;
  AppError invalid(std::string_view key, const std::string& cause) const;

  std::string_view command_;
  const Json* object_;  // null for a bytes payload
};

// A command's answer as JSON, from the C++ type its declaration gives.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
Json answer_json(const T& value) {
  if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    return Json(value);
  } else if constexpr (IsOptional<T>::value) {
    return value ? answer_json(*value) : Json(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(answer_json(item));
    return out;
  } else {
    return to_json(value);
  }
}

// A command whose arguments were read: running it gives its answer.
using PreparedCommand = std::function<Result<Json>(CommandContext&)>;

struct CommandBinding {
  std::string name;
  // Reads the arguments (failing with the "invalid args" text) and gives the body to run on them.
  std::function<Result<PreparedCommand>(const CommandPayload&)> prepare;
};

// Whether `Body` is a body of `Command`: it takes the command's `Args` and returns exactly
// `Result<Command::Answer>`.
template <typename Command, typename Body, typename = void>
struct BodyFits : std::false_type {};
template <typename Command, typename Body>
struct BodyFits<Command, Body,
                std::enable_if_t<std::is_invocable_v<const Body&, CommandContext&, const typename Command::Args&>>>
    : std::is_same<std::invoke_result_t<const Body&, CommandContext&, const typename Command::Args&>,
                   Result<typename Command::Answer>> {};

// Collects the bodies that each command module attaches to the declared commands.
class CommandBindings {
 public:
  template <typename Command, typename Body>
  void bind(Body body) {
    using Args = typename Command::Args;
    using Answer = typename Command::Answer;
    static_assert(BodyFits<Command, Body>::value,
                  "a command body takes (CommandContext&, const Command::Args&) and returns Result<Command::Answer>");
    auto shared = std::make_shared<const Body>(std::move(body));
    bindings_.push_back({std::string(Command::name), [shared](const CommandPayload& payload) -> Result<PreparedCommand> {
                           TRY_ASSIGN(Args args, Command::decode(payload));
                           return PreparedCommand([shared, args = std::move(args)](CommandContext& context) -> Result<Json> {
                             Result<Answer> answer = (*shared)(context, args);
                             if (!answer) return std::move(answer).error();
                             if constexpr (std::is_void_v<Answer>) {
                               return Json(nullptr);
                             } else {
                               return answer_json(*answer);
                             }
                           });
                         }});
  }
  const std::vector<CommandBinding>& all() const { return bindings_; }

 private:
  std::vector<CommandBinding> bindings_;
};

// Every declared command, in the order of the descriptions (generated with the catalogue).
const std::vector<CommandSpec>& declared_commands();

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
