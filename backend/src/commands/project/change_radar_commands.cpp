#include "commands/command_api.h"
#include "services/change_radar/git_diff_impact.h"
#include "services/change_radar/incremental_changes.h"

namespace lf {

// Commands of the change radar.
void bind_change_radar_commands(CommandBindings& bindings) {
  bindings.bind("detect_incremental_changes_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(IncrementalChangeReport report,
               detect_incremental_changes(args.get<std::string>("bookPath"), args.get<std::string>("sourcePath")));
    return to_json(report);
  });
  // Long work: its table entry names the answer for a body that ends abnormally ("change radar task
  // failed: …"). Like every body it runs on the dispatcher's blocking pool, off the delivering thread.
  bindings.bind("query_git_diff_impact_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    ChangeImpactRequest request{args.get<std::string>("sourcePath"), args.get<std::string>("topic"),
                                args.get<std::vector<std::string>>("keyFiles"),
                                args.get_optional<std::string>("bookPath")};
    TRY_ASSIGN(ChangeImpactReport report, analyze_change_impact(request));
    return to_json(report);
  });
}

}  // namespace lf
