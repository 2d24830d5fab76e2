#include "commands/project/source_command_groups.h"
#include "services/git/git_clone.h"

namespace lf {

void bind_git_clone_commands(CommandBindings& bindings) {
  bindings.bind("get_git_clone_settings_command", [](CommandContext&, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(GitCloneSettings settings, git_clone_settings());
    return to_json(settings);
  });
  bindings.bind("resolve_clone_destination_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(CloneDestination destination,
               resolve_clone_destination(args.get<std::string>("url"), args.get_optional<std::string>("parentDir")));
    return to_json(destination);
  });
  // Long work: its table entry names the answer for a body that ends abnormally ("clone task failed:
  // …"). Like every body it runs on the dispatcher's blocking pool, off the delivering thread.
  bindings.bind("clone_git_repository_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(CloneResult result,
               run_git_clone(args.get<std::string>("url"), args.get_optional<std::string>("targetDir"),
                             args.get_optional<std::string>("branch"), args.get_optional<std::uint32_t>("depth")));
    return to_json(result);
  });
}

}  // namespace lf
