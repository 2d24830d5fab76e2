#include "commands/project/source_command_groups.h"

#include "services/scanner/project_scanner.h"

namespace lf {

void bind_scan_commands(CommandBindings& bindings) {
  // Long work: its table entry names the answer for a body that ends abnormally ("scan task failed:
  // …"). Like every body it runs on the dispatcher's blocking pool, off the delivering thread.
  bindings.bind("scan_project_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    auto excluded = args.get_optional<std::vector<std::string>>("excludedPaths").value_or(std::vector<std::string>{});
    TRY_ASSIGN(ProjectScanResult result, scan_project(args.get<std::string>("sourcePath"), excluded));
    return to_json(result);
  });
}

}  // namespace lf
