/*
 * Binds the commands that report, change and reset the data directory, plus one that opens a path
 * in the file manager. That last one alone uses the command context; the others call the storage
 * functions directly.
 */
#include "commands/catalogue/services/storage/data_dir.h"
#include "core/text.h"
#include "services/desktop/file_manager.h"
#include "services/storage/data_dir.h"

namespace lf {

void bind_data_directory_commands(CommandBindings& bindings) {
  bindings.bind<cmd::GetDataDirectoryInfo>(
      [](CommandContext&, const cmd::GetDataDirectoryInfo::Args&) { return data_directory_info(); });
  bindings.bind<cmd::SetDataDirectory>([](CommandContext&, const cmd::SetDataDirectory::Args& args) {
    return set_data_directory(args.directory, args.migrate_existing);
  });
  bindings.bind<cmd::ResetDataDirectory>(
      [](CommandContext&, const cmd::ResetDataDirectory::Args&) { return reset_data_directory(); });
  bindings.bind<cmd::GetAppPaths>([](CommandContext&, const cmd::GetAppPaths::Args&) -> Result<AppPaths> {
    // A directory that cannot be resolved ends the body here with its error, so no answer with an
    // empty path is built.
    TRY_ASSIGN(auto directory, resolve_data_dir());
    return AppPaths{.app_data_dir = path_to_text(directory)};
  });
  bindings.bind<cmd::OpenInFileManager>([](CommandContext& context, const cmd::OpenInFileManager::Args& args) -> Status {
    // The handle defaults to null in CommandContext, so it is checked before the dereference on
    // the next line.
    if (!context.file_manager) return AppError::message("打开访达失败: no file manager");
    return open_in_file_manager(*context.file_manager, args.path);
  });
}

}  // namespace lf
