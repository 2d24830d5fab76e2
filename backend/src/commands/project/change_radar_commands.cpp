#include "commands/catalogue/services/change_radar/git_diff_impact.h"
#include "commands/catalogue/services/change_radar/incremental_changes.h"
#include "services/change_radar/git_diff_impact.h"
#include "services/change_radar/incremental_changes.h"

namespace lf {

// Commands of the change radar.
void bind_change_radar_commands(CommandBindings& bindings) {
  bindings.bind<cmd::DetectIncrementalChanges>(
      [](CommandContext&, const cmd::DetectIncrementalChanges::Args& args) {
        return detect_incremental_changes(args.book_path, args.source_path);
      });
  // Long work: its declaration names the answer for a body that ends abnormally ("change radar task
  // failed: …"). Like every body it runs on the dispatcher's blocking pool, off the delivering thread.
  bindings.bind<cmd::QueryGitDiffImpact>([](CommandContext&, const cmd::QueryGitDiffImpact::Args& args) {
    return analyze_change_impact(ChangeImpactRequest{args.source_path, args.topic, args.key_files, args.book_path});
  });
}

}  // namespace lf
