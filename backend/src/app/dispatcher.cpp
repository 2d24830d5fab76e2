/*
 * Takes each command the page sends from its name to its one answer. The constructor pairs every
 * binding with its table row; invoke_handler then looks the name up, works out the claims and
 * queues a job. That job goes through run to answer_command, which decodes the arguments, calls
 * the body and answers through an AnswerOnce handle. Work the body left in after_answer follows
 * once the answer is out. Jobs share nothing mutable through the dispatcher: each holds its own
 * context copy and a shared, constant entry.
 */
#include "app/dispatcher.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <limits>
#include <mutex>
#include <thread>

#include "core/json_read.h"
#include "core/thread_pool.h"

namespace lf {

namespace {

// How much less priority work left for after an answer gets than the command's own thread (nice
// steps), so that on a busy machine a long follow-up does not hold up the window and the next quick
// command.
constexpr int kFollowUpNiceSteps = 10;

// The result is held as std::uint64_t whichever way the number was stored, so callers cast it to
// their own type afterwards. A number outside the range gives invalid_value, while a fraction or a
// non-number gives invalid_type.
Result<std::any> decode_integer(const Json& value, std::string_view expected, bool allow_negative,
                                std::uint64_t max_unsigned) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > max_unsigned) return AppError::message(invalid_value(value, expected));
    return std::any(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number < 0 && !allow_negative) return AppError::message(invalid_value(value, expected));
    // The JSON library can also hold a non-negative number as signed, so the upper limit is tested
    // again here. The cast is sound only because number >= 0 is checked first.
    if (number >= 0 && static_cast<std::uint64_t>(number) > max_unsigned) {
      return AppError::message(invalid_value(value, expected));
    }
    return std::any(static_cast<std::uint64_t>(number));
  }
  return AppError::message(invalid_type(value, expected));
}

// The std::any holds one exact C++ type for each ArgType, and std::any_cast must name that same
// type, so a change here has to be matched where the argument is read. Errors carry only the
// cause; decode_command_args adds the key and command name.
Result<std::any> decode_value(const ArgSpec& arg, const Json& value, const RecordReader* reader) {
  switch (arg.type) {
    case ArgType::Text:
      if (!value.is_string()) return AppError::message(invalid_type(value, "a string"));
      return std::any(value.get<std::string>());
    case ArgType::Boolean:
      if (!value.is_boolean()) return AppError::message(invalid_type(value, "a boolean"));
      return std::any(value.get<bool>());
    case ArgType::U32: {
      // 4294967295 passes and 4294967296 is refused, so the narrowing cast below loses nothing.
      TRY_ASSIGN(std::any number, decode_integer(value, "u32", false, std::numeric_limits<std::uint32_t>::max()));
      return std::any(static_cast<std::uint32_t>(std::any_cast<std::uint64_t>(number)));
    }
    case ArgType::Unsigned:
      return decode_integer(value, "usize", false, std::numeric_limits<std::uint64_t>::max());
    case ArgType::I64: {
      // Negative numbers are returned here, for example -5. The rest go through decode_integer,
      // capped at the largest signed value, so 9223372036854775808 is refused rather than wrapping
      // to a negative.
      if (value.is_number_integer() && !value.is_number_unsigned()) return std::any(value.get<std::int64_t>());
      TRY_ASSIGN(std::any number,
                 decode_integer(value, "i64", false, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
      return std::any(static_cast<std::int64_t>(std::any_cast<std::uint64_t>(number)));
    }
    case ArgType::Number:
      // Integers are accepted too and become a double, which is exact only up to 2^53 in
      // magnitude.
      if (!value.is_number()) return AppError::message(invalid_type(value, "f64"));
      return std::any(value.get<double>());
    case ArgType::TextList: {
      if (!value.is_array()) return AppError::message(invalid_type(value, "a sequence"));
      std::vector<std::string> items;
      items.reserve(value.size());
      for (const auto& item : value) {
        // One wrong item refuses the whole list, and the message describes that item, not the
        // list.
        if (!item.is_string()) return AppError::message(invalid_type(item, "a string"));
        items.push_back(item.get<std::string>());
      }
      return std::any(std::move(items));
    }
    case ArgType::Value:
      // Depth is tested before sort_keys gets the value, so an over-nested one is refused first.
      // The Record case does the same ahead of its reader.
      if (json_too_deep(value)) return AppError::message(kJsonTooDeep);
      return std::any(sort_keys(value));
    case ArgType::Record: {
      if (json_too_deep(value)) return AppError::message(kJsonTooDeep);
      // The constructor rejects a reader that has no matching argument, but an argument without a
      // reader is noticed only here, when the command is called.
      if (!reader) return AppError::message("no reader is bound for this record");
      Result<std::any> record = (*reader)(value);
      if (!record) return AppError::message(record.error().detail);
      return record;
    }
  }
  return AppError::message("unknown argument type");
}

// Only the first "{}" is replaced: "export failed: {}" with "disk full" gives "export failed: disk
// full". A pattern without "{}" comes back unchanged and the cause is dropped.
std::string fill_placeholder(std::string_view pattern, const std::string& cause) {
  std::string text(pattern);
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, cause);
  return text;
}

// Guarantees one answer per command: later calls are ignored, and a command whose last handle is
// dropped unanswered is answered with a failure rather than left hanging.
class AnswerOnce {
 public:
  AnswerOnce(std::string name, std::function<void(CommandAnswer)> respond)
      : state_(std::make_shared<State>(std::move(name), std::move(respond))) {}
  void operator()(CommandAnswer answer) const { state_->send(std::move(answer)); }

 private:
  struct State {
    State(std::string command, std::function<void(CommandAnswer)> callback)
        : name(std::move(command)), respond(std::move(callback)) {}
    // Runs when the last copy of the handle is gone, so no other thread can be in send and the
    // mutex is not needed.
    ~State() {
      if (!answered && respond) {
        respond(CommandAnswer::failure(AppError::message("command " + name + " ended without an answer")));
      }
    }
    void send(CommandAnswer answer) {
      // The callback is moved out under the lock but called after it is released. A callback that
      // answers again then returns at the answered test instead of locking a mutex its own thread
      // holds.
      std::function<void(CommandAnswer)> callback;
      {
        std::lock_guard lock(mutex);
        if (answered) return;
        answered = true;
        callback = std::move(respond);
      }
      if (callback) callback(std::move(answer));
    }
    std::string name;
    std::function<void(CommandAnswer)> respond;
    std::mutex mutex;
    bool answered = false;
  };
  // Copies of the handle share this state, so an answer through one copy silences all the others.
  std::shared_ptr<State> state_;
};

CommandAnswer run_body(const CommandBody& body, CommandContext& context, const CommandArgs& args,
                       std::string_view name) {
  try {
    Result<Json> result = body(context, args);
    if (!result) return CommandAnswer::failure(result.error());
    return CommandAnswer::success(std::move(result).value());
  } catch (const std::exception& error) {
    return CommandAnswer::failure(AppError::message("command " + std::string(name) + " failed: " + error.what()));
  } catch (...) {
    return CommandAnswer::failure(AppError::message("command " + std::string(name) + " failed"));
  }
}

// A book folder's queue is named by its path without "." and ".." parts or a trailing separator,
// so that spellings of one folder the page may send share one queue.
std::string book_queue_key(const std::string& book_path) {
  // "/books/./a/../b/" becomes "/books/b/" and then the key "book:/books/b". The work is purely on
  // the text: links are not resolved, so a folder reached through a symbolic link gets a different
  // key. The size test below keeps the root "/" whole.
  std::string normal = std::filesystem::path(book_path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return "book:" + normal;
}

}  // namespace

// Runs before the arguments are decoded, so it must accept any payload. A missing or non-string
// bookPath merely leaves out the book claim and is not reported here.
std::vector<JobClaim> command_claims(const CommandSpec& spec, const std::variant<Json, std::string>& payload) {
  const Json* object = std::get_if<Json>(&payload);
  std::optional<std::string> book;
  if (object && object->is_object()) {
    auto found = object->find("bookPath");
    if (found != object->end() && found->is_string()) book = book_queue_key(found->get<std::string>());
  }
  const JobClaim settings_read{"settings", false};
  const JobClaim settings_write{"settings", true};
  const JobClaim data_read{"data", false};
  const JobClaim data_write{"data", true};
  std::vector<JobClaim> claims;
  switch (spec.access) {
    case Access::Free:
      break;
    case Access::SettingsRead:
      claims = {settings_read};
      break;
    case Access::SettingsWrite:
      claims = {settings_write};
      break;
    case Access::BookRead:
      claims = {data_read};
      if (book) claims.push_back({*book, false});
      break;
    case Access::BookWrite:
      // Writers of two different books meet only on a read claim of "data". BooksWrite and
      // DataWrite take "data" for writing, which sets them against every book command whatever its
      // folder.
      claims = {data_read};
      if (book) claims.push_back({*book, true});
      break;
    case Access::BooksWrite:
      claims = {data_write};
      if (book) claims.push_back({*book, true});
      break;
    case Access::DataWrite:
      claims = {data_write, settings_write};
      break;
  }
  return claims;
}

// Arguments are checked in table order and the first bad one ends the decoding. Payload keys the
// table does not list are ignored. An omitted optional argument is still added, as an empty
// std::any.
Result<CommandArgs> decode_command_args(const CommandSpec& spec,
                                        const std::vector<std::pair<std::string, RecordReader>>& readers,
                                        const std::variant<Json, std::string>& payload) {
  CommandArgs args;
  const Json* object = std::get_if<Json>(&payload);
  std::string name(spec.name);
  for (const ArgSpec& arg : spec.args) {
    std::string key(arg.key);
    auto invalid = [&](const std::string& cause) {
      return AppError::message(AppError::Code::InvalidArgument, "invalid args `" + key + "` for command `" + name + "`: " + cause);
    };
    // Raw bytes are refused even when the argument is optional; a command that declares no
    // arguments accepts them.
    if (!object) {
      return invalid("command " + name + " expected a value for key " + key +
                     " but the IPC call used a bytes payload");
    }
    // A payload that is null, an array or a scalar counts as lacking every key, so a required
    // argument reports it as missing. With optional arguments only, the check after the loop lets
    // null through and refuses the others.
    if (!object->is_object() || !object->contains(key)) {
      if (!arg.optional) return invalid("command " + name + " missing required key " + key);
      args.add(key, std::any());
      continue;
    }
    const Json& value = object->at(key);
    // For an optional argument null means the same as leaving it out. A null for a required one
    // goes on to decode_value, where ArgType::Value accepts it.
    if (arg.optional && value.is_null()) {
      args.add(key, std::any());
      continue;
    }
    const RecordReader* reader = nullptr;
    for (const auto& [reader_key, candidate] : readers) {
      if (reader_key == key) reader = &candidate;
    }
    Result<std::any> decoded = decode_value(arg, value, reader);
    if (!decoded) return invalid(decoded.error().detail);
    args.add(key, std::move(decoded).value());
  }
  // Every argument was optional (or there are none), so nothing above looked at the payload's kind.
  if (object && !object->is_object() && !object->is_null()) {
    return AppError::message(AppError::Code::InvalidArgument, "invalid args for command `" + name + "`: expected an object of arguments, found " +
                             describe_json_value(*object));
  }
  return args;
}

Dispatcher::Dispatcher(CommandContext context, const CommandBindings& bindings) : context_(context) {
  if (Runtime* runtime = context_.runtime) {
    // Bodies run on the blocking pool: it grows with the work, so a long save or export never
    // keeps a quick command waiting for a thread.
    order_ = OrderedJobs::create([runtime](std::function<void()> job) { runtime->spawn_blocking(std::move(job)); });
  }
  for (const CommandBinding& binding : bindings.all()) {
    const CommandSpec* spec = find_command_spec(binding.name);
    // Both conditions are mistakes in the program, not in user input, so they stop the process at
    // startup.
    if (!spec || entries_.count(binding.name)) {
      std::fprintf(stderr, "command binding %s is not in the command table or bound twice\n", binding.name.c_str());
      std::abort();
    }
    for (const auto& [key, reader] : binding.record_readers) {
      bool known = false;
      for (const ArgSpec& arg : spec->args) known = known || (arg.key == key && arg.type == ArgType::Record);
      if (!known) {
        std::fprintf(stderr, "record reader %s of %s matches no record argument\n", key.c_str(), binding.name.c_str());
        std::abort();
      }
    }
    entries_.emplace(binding.name, std::make_shared<const Entry>(Entry{spec, binding.body, binding.record_readers}));
  }
}

std::vector<std::string> Dispatcher::registered_names() const {
  std::vector<std::string> names;
  // Walks the table because the order of entries_, a hash map, is unspecified.
  for (const auto& spec : command_table()) {
    if (entries_.count(std::string(spec.name))) names.emplace_back(spec.name);
  }
  return names;
}

bool Dispatcher::invoke_handler(IncomingCommand command) {
  auto found = entries_.find(command.name);
  if (found == entries_.end()) return false;
  std::shared_ptr<const Entry> entry = found->second;
  AnswerOnce respond(command.name, std::move(command.respond));
  if (!order_) {
    run(*entry, context_, command, respond);
    return true;
  }
  // The claims must be taken before the next line moves the payload out of command.
  std::vector<JobClaim> claims = command_claims(*entry->spec, command.payload);
  auto moved = std::make_shared<IncomingCommand>(std::move(command));
  // Everything is captured by value and `this` is not, so the job can outlive the dispatcher. If
  // the job is destroyed without running, dropping its respond handle still sends a failure
  // answer.
  order_->submit(std::move(claims), [entry, context = context_, moved, respond] {
    run(*entry, context, *moved, respond);
  });
  return true;
}

void Dispatcher::run(const Entry& entry, CommandContext context, const IncomingCommand& command,
                     const std::function<void(CommandAnswer)>& respond) {
  std::vector<std::function<void()>> after_answer;
  // The context is this call's own copy, so the pointer to a local list never reaches another
  // command.
  context.after_answer = &after_answer;
  answer_command(entry, context, command, respond);
  if (after_answer.empty()) return;
  // Nobody waits on the follow-up: it runs on a thread of its own at a lower priority (inherited by
  // the threads it starts), so the window and the commands it sends keep the processor first.
  errno = 0;
  // -1 is a valid nice value, so only errno, cleared just above, tells a failure apart.
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  // Nice 0 becomes 10, and 12 is capped at 19, the weakest priority.
  const int lowered = errno == 0 ? std::min(nice + kFollowUpNiceSteps, 19) : kFollowUpNiceSteps;
  std::thread follow_up([&after_answer, lowered] {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), lowered);
    for (auto& work : after_answer) {
      // The try surrounds each item, so one failure does not skip the rest, and an exception
      // leaving the thread would end the process.
      try {
        work();
      } catch (...) {
        // Follow-up work is derived data; its failure does not concern the answered caller.
      }
    }
  });
  // The thread uses after_answer by reference, so it must finish before this function returns. The
  // job therefore lasts until the follow-up is done, although the caller already has its answer.
  follow_up.join();
}

void Dispatcher::answer_command(const Entry& entry, CommandContext& context, const IncomingCommand& command,
                                const std::function<void(CommandAnswer)>& respond) {
  Result<CommandArgs> args = decode_command_args(*entry.spec, entry.record_readers, command.payload);
  if (!args) {
    respond(CommandAnswer::failure(args.error()));
    return;
  }
  // Without a text of its own, the command gets the generic failure messages of run_body.
  if (entry.spec->abnormal_end_text.empty()) {
    respond(run_body(entry.body, context, *args, entry.spec->name));
    return;
  }
  // Long work names its own failure when the body ends abnormally.
  try {
    Result<Json> result = entry.body(context, *args);
    // An error the body returns keeps its own wording; only exceptions are put into
    // abnormal_end_text.
    respond(result ? CommandAnswer::success(std::move(result).value()) : CommandAnswer::failure(result.error()));
  } catch (const std::exception& error) {
    respond(CommandAnswer::failure(AppError::message(fill_placeholder(entry.spec->abnormal_end_text, error.what()))));
  } catch (...) {
    respond(CommandAnswer::failure(AppError::message(fill_placeholder(entry.spec->abnormal_end_text, "unknown failure"))));
  }
}

// A new command module needs its bind call here, or invoke_handler returns false for its names.
// Names must differ across modules, since the Dispatcher constructor aborts on a repeat.
CommandBindings all_command_bindings() {
  CommandBindings bindings;
  bind_settings_commands(bindings);
  bind_data_directory_commands(bindings);
  bind_project_commands(bindings);
  bind_book_commands(bindings);
  bind_change_radar_commands(bindings);
  bind_project_map_commands(bindings);
  bind_export_commands(bindings);
  bind_account_commands(bindings);
  return bindings;
}

}  // namespace lf
