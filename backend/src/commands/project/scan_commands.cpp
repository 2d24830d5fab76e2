#include "commands/catalogue/services/scanner/project_scan_result.h"
#include "commands/project/source_command_groups.h"
#include "services/scanner/project_scanner.h"

namespace lf {

void bind_scan_commands(CommandBindings& bindings) {
  // Long work: its declaration names the answer for a body that ends abnormally ("scan task failed:
  // …"). Like every body it runs on the dispatcher's blocking pool, off the delivering thread.
  bindings.bind<cmd::ScanProject>([](CommandContext&, const cmd::ScanProject::Args& args) {
    return scan_project(args.source_path, args.excluded_paths.value_or(std::vector<std::string>{}));
  });
}

}  // namespace lf
