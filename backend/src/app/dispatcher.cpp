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
    ~State() {
      if (!answered && respond) {
        respond(CommandAnswer::failure(AppError::message("command " + name + " ended without an answer")));
      }
    }
    void send(CommandAnswer answer) {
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
  std::shared_ptr<State> state_;
};

CommandAnswer run_body(const PreparedCommand& body, CommandContext& context, std::string_view name) {
  try {
    Result<Json> result = body(context);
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
  std::string normal = std::filesystem::path(book_path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return "book:" + normal;
}

}  // namespace

std::vector<JobClaim> command_claims(const CommandSpec& spec, const CommandPayload& payload) {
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

Dispatcher::Dispatcher(CommandContext context, const CommandBindings& bindings) : context_(context) {
  if (Runtime* runtime = context_.runtime) {
    // Bodies run on the blocking pool: it grows with the work, so a long save or export never
    // keeps a quick command waiting for a thread.
    order_ = OrderedJobs::create([runtime](std::function<void()> job) { runtime->spawn_blocking(std::move(job)); });
  }
  for (const CommandBinding& binding : bindings.all()) {
    const CommandSpec* spec = find_command_spec(binding.name);
    if (!spec || entries_.count(binding.name)) {
      std::fprintf(stderr, "command binding %s is not in the command table or bound twice\n", binding.name.c_str());
      std::abort();
    }
    entries_.emplace(binding.name, std::make_shared<const Entry>(Entry{spec, binding.prepare}));
  }
}

std::vector<std::string> Dispatcher::registered_names() const {
  std::vector<std::string> names;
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
    run(*entry, context_, command, respond, announce_);
    return true;
  }
  std::vector<JobClaim> claims = command_claims(*entry->spec, command.payload);
  auto moved = std::make_shared<IncomingCommand>(std::move(command));
  order_->submit(std::move(claims), [entry, context = context_, moved, respond, announce = announce_] {
    run(*entry, context, *moved, respond, announce);
  });
  return true;
}

void Dispatcher::run(const Entry& entry, CommandContext context, const IncomingCommand& command,
                     const std::function<void(CommandAnswer)>& respond, const AnnounceWrite& announce) {
  std::vector<std::function<void()>> after_answer;
  context.after_answer = &after_answer;
  bool succeeded = false;
  answer_command(entry, context, command, [&](CommandAnswer answer) {
    succeeded = answer.ok;
    respond(std::move(answer));
  });
  // Announced after the answer, so the writer sees its own answer first; reads the announcement
  // sets off on this book queue behind the follow-up work below and see what it derived.
  if (succeeded && announce) {
    if (std::optional<WriteAnnouncement> announcement = announcement_after(*entry.spec, command.payload)) {
      announce(*announcement);
    }
  }
  if (after_answer.empty()) return;
  // Nobody waits on the follow-up: it runs on a thread of its own at a lower priority (inherited by
  // the threads it starts), so the window and the commands it sends keep the processor first.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  const int lowered = errno == 0 ? std::min(nice + kFollowUpNiceSteps, 19) : kFollowUpNiceSteps;
  std::thread follow_up([&after_answer, lowered] {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), lowered);
    for (auto& work : after_answer) {
      try {
        work();
      } catch (...) {
        // Follow-up work is derived data; its failure does not concern the answered caller.
      }
    }
  });
  follow_up.join();
}

void Dispatcher::answer_command(const Entry& entry, CommandContext& context, const IncomingCommand& command,
                                const std::function<void(CommandAnswer)>& respond) {
  Result<PreparedCommand> body = entry.prepare(command.payload);
  if (!body) {
    respond(CommandAnswer::failure(body.error()));
    return;
  }
  if (entry.spec->abnormal_end_text.empty()) {
    respond(run_body(*body, context, entry.spec->name));
    return;
  }
  // Long work names its own failure when the body ends abnormally.
  try {
    Result<Json> result = (*body)(context);
    respond(result ? CommandAnswer::success(std::move(result).value()) : CommandAnswer::failure(result.error()));
  } catch (const std::exception& error) {
    respond(CommandAnswer::failure(AppError::message(fill_placeholder(entry.spec->abnormal_end_text, error.what()))));
  } catch (...) {
    respond(CommandAnswer::failure(AppError::message(fill_placeholder(entry.spec->abnormal_end_text, "unknown failure"))));
  }
}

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
