/*
 * Binds file listing, source reading and key-file validation as thin forwards to the source
 * services, then calls three further bind functions, so one call attaches the whole
 * source-analysis group.
 */
#include "commands/catalogue/services/source/project_file_list.h"
#include "commands/catalogue/services/source/source_file_access.h"
#include "commands/project/source_command_groups.h"
#include "services/source/project_file_list.h"
#include "services/source/source_file_access.h"

namespace lf {

// Commands of the source analysis.
void bind_project_commands(CommandBindings& bindings) {
  bindings.bind<cmd::ListProjectFiles>([](CommandContext&, const cmd::ListProjectFiles::Args& args) {
    // Absent or null exclusions become an empty list, so the service sees no difference between
    // none given and none excluded.
    return list_project_files(args.source_path, args.excluded_paths.value_or(std::vector<std::string>{}));
  });
  bindings.bind<cmd::ReadSourceFile>([](CommandContext&, const cmd::ReadSourceFile::Args& args) {
    return read_source_file(args.source_path, args.file_path);
  });
  bindings.bind<cmd::ReadSourceSnippet>([](CommandContext&, const cmd::ReadSourceSnippet::Args& args) {
    return read_source_snippet(args.source_path, args.file_path, args.start_line, args.end_line);
  });
  bindings.bind<cmd::ValidateKeyFiles>([](CommandContext&, const cmd::ValidateKeyFiles::Args& args) {
    return validate_key_files(args.source_path, args.key_files);
  });
  // These three groups have no entry among the bind functions that command_api.h lists for the
  // registry, so dropping a call here leaves its commands without a body.
  bind_chapter_source_commands(bindings);
  bind_git_clone_commands(bindings);
  bind_scan_commands(bindings);
}

}  // namespace lf
