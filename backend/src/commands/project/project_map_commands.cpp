#include "commands/command_api.h"
#include "services/project_map/map_from_book.h"
#include "services/project_map/map_from_scan.h"
#include "services/project_map/map_loading.h"
#include "services/scanner/project_scan_result.h"

namespace lf {

namespace {

Result<Json> answer(Result<ProjectMap> map) {
  if (!map) return std::move(map).error();
  return to_json(*map);
}

}  // namespace

// Commands of the project map.
void bind_project_map_commands(CommandBindings& bindings) {
  bindings.bind("load_project_map_command", [](CommandContext&, const CommandArgs& args) {
    return answer(load_book_project_map(args.get<std::string>("bookPath")));
  });
  bindings.bind("rebuild_project_map_command", [](CommandContext&, const CommandArgs& args) {
    return answer(build_project_map_from_book(args.get<std::string>("bookPath")));
  });
  bindings.bind("load_project_map_for_source_command", [](CommandContext&, const CommandArgs& args) {
    return answer(load_project_map_for_source(args.get<std::string>("sourcePath"),
                                              args.get_optional<std::string>("bookPath")));
  });
  bindings.bind(
      "build_project_map_from_scan_command",
      [](CommandContext&, const CommandArgs& args) {
        return answer(build_project_map_from_scan(args.get<ProjectScanResult>("scan")));
      },
      {{"scan", record_reader(&read_project_scan_result)}});
  bindings.bind("generate_project_map_command", [](CommandContext&, const CommandArgs& args) {
    auto excluded = args.get_optional<std::vector<std::string>>("excludedPaths").value_or(std::vector<std::string>{});
    return answer(generate_project_map(args.get<std::string>("sourcePath"), excluded));
  });
  bindings.bind(
      "save_project_map_command",
      [](CommandContext&, const CommandArgs& args) -> Result<Json> {
        TRY(save_project_map(args.get<std::string>("sourcePath"), args.get_optional<std::string>("bookPath"),
                             args.get<ProjectMap>("map")));
        return no_result();
      },
      {{"map", record_reader(&read_project_map_value)}});
}

}  // namespace lf
