#include "commands/command_api.h"
#include "commands/project/source_command_groups.h"
#include "services/source/project_file_list.h"
#include "services/source/source_file_access.h"

namespace lf {

namespace {

template <typename Record>
Result<Json> answer(Result<Record> record) {
  if (!record) return std::move(record).error();
  return to_json(*record);
}

}  // namespace

// Commands of the source analysis.
void bind_project_commands(CommandBindings& bindings) {
  bindings.bind("list_project_files_command", [](CommandContext&, const CommandArgs& args) {
    auto excluded = args.get_optional<std::vector<std::string>>("excludedPaths").value_or(std::vector<std::string>{});
    return answer(list_project_files(args.get<std::string>("sourcePath"), excluded));
  });
  bindings.bind("read_source_file_command", [](CommandContext&, const CommandArgs& args) {
    return answer(read_source_file(args.get<std::string>("sourcePath"), args.get<std::string>("filePath")));
  });
  bindings.bind("read_source_snippet_command", [](CommandContext&, const CommandArgs& args) {
    return answer(read_source_snippet(args.get<std::string>("sourcePath"), args.get<std::string>("filePath"),
                                      args.get<std::uint32_t>("startLine"), args.get<std::uint32_t>("endLine")));
  });
  bindings.bind("validate_key_files_command", [](CommandContext&, const CommandArgs& args) {
    return answer(validate_key_files(args.get<std::string>("sourcePath"),
                                     args.get<std::vector<std::string>>("keyFiles")));
  });
  bind_chapter_source_commands(bindings);
  bind_git_clone_commands(bindings);
  bind_scan_commands(bindings);
}

}  // namespace lf
