#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/command_table.h"
#include "app/write_announcement.h"
#include "commands/command_api.h"
#include "core/command_handler.h"
#include "core/ordered_jobs.h"

namespace lf {

// Matches names against the command table, has each binding decode its typed arguments, and runs every body on
// the runtime's threads, never on the delivering thread. Commands that touch the same book folder,
// the data directory or the settings start in the order they were sent (see Access); the only
// state kept between commands is that order.
class Dispatcher final : public CommandHandler {
 public:
  // `bindings` attach bodies to table names; binding a name the table does not hold is a
  // programming error and aborts.
  Dispatcher(CommandContext context, const CommandBindings& bindings);

  // True when the name is a bound command (it has been or will be answered); false otherwise,
  // in which case `respond` is not called and the caller answers "Command {} not found".
  bool invoke_handler(IncomingCommand command) override;

  // Names of the table that have a body, in table order.
  std::vector<std::string> registered_names() const;

  // Where a command that wrote books, the data directory or the settings announces it, once it has
  // answered with success (before its follow-up work). Set before the first command is sent.
  void announce_writes_to(AnnounceWrite announce) { announce_ = std::move(announce); }

 private:
  struct Entry {
    const CommandSpec* spec;
    std::function<Result<PreparedCommand>(const CommandPayload&)> prepare;
  };
  // Tasks keep their entry and a copy of the context alive by themselves, so a task that is still
  // finishing when the dispatcher goes away touches nothing of it.
  static void run(const Entry& entry, CommandContext context, const IncomingCommand& command,
                  const std::function<void(CommandAnswer)>& respond, const AnnounceWrite& announce);
  static void answer_command(const Entry& entry, CommandContext& context, const IncomingCommand& command,
                             const std::function<void(CommandAnswer)>& respond);

  CommandContext context_;
  std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
  AnnounceWrite announce_;
  std::shared_ptr<OrderedJobs> order_;  // null without a runtime: bodies then run on the caller's thread
};

// The resources a command holds while it runs, from its table entry and its `bookPath` argument.
std::vector<JobClaim> command_claims(const CommandSpec& spec, const CommandPayload& payload);

// Bindings of every command module.
CommandBindings all_command_bindings();

}  // namespace lf
