#include "commands/catalogue/services/git/git_clone.h"
#include "commands/project/source_command_groups.h"
#include "services/git/git_clone.h"

namespace lf {

void bind_git_clone_commands(CommandBindings& bindings) {
  bindings.bind<cmd::GetGitCloneSettings>(
      [](CommandContext&, const cmd::GetGitCloneSettings::Args&) { return git_clone_settings(); });
  bindings.bind<cmd::ResolveCloneDestination>([](CommandContext&, const cmd::ResolveCloneDestination::Args& args) {
    return resolve_clone_destination(args.url, args.parent_dir);
  });
  // Long work: its declaration names the answer for a body that ends abnormally ("clone task failed:
  // …"). Like every body it runs on the dispatcher's blocking pool, off the delivering thread.
  bindings.bind<cmd::CloneGitRepository>([](CommandContext&, const cmd::CloneGitRepository::Args& args) {
    return run_git_clone(args.url, args.target_dir, args.branch, args.depth);
  });
}

}  // namespace lf
