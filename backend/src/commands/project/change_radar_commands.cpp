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
  // Runs on the pool of blocking threads (the command table says so).
  bindings.bind("query_git_diff_impact_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    ChangeImpactRequest request{args.get<std::string>("sourcePath"), args.get<std::string>("topic"),
                                args.get<std::vector<std::string>>("keyFiles"),
                                args.get_optional<std::string>("bookPath")};
    TRY_ASSIGN(ChangeImpactReport report, analyze_change_impact(request));
    return to_json(report);
  });
}

}  // namespace lf
