#include "commands/command_api.h"
#include "core/text.h"
#include "services/desktop/file_manager.h"
#include "services/storage/data_dir.h"

namespace lf {

namespace {

Result<Json> info_json(Result<DataDirectoryInfo> info) {
  if (!info) return std::move(info).error();
  return to_json(*info);
}

}  // namespace

void bind_data_directory_commands(CommandBindings& bindings) {
  bindings.bind("get_data_directory_info",
                [](CommandContext&, const CommandArgs&) { return info_json(data_directory_info()); });
  bindings.bind("set_data_directory_command", [](CommandContext&, const CommandArgs& args) {
    return info_json(set_data_directory(args.get<std::string>("directory"), args.get<bool>("migrateExisting")));
  });
  bindings.bind("reset_data_directory_command",
                [](CommandContext&, const CommandArgs&) { return info_json(reset_data_directory()); });
  bindings.bind("get_app_paths", [](CommandContext&, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(auto directory, resolve_data_dir());
    return to_json(AppPaths{.app_data_dir = path_to_text(directory)});
  });
  bindings.bind("open_in_file_manager", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    if (!context.file_manager) return AppError::message("打开访达失败: no file manager");
    TRY(open_in_file_manager(*context.file_manager, args.get<std::string>("path")));
    return no_result();
  });
}

}  // namespace lf
