#pragma once

// Groups of source-analysis commands kept in their own files; `bind_project_commands` binds them.

#include "commands/command_api.h"

namespace lf {

// validate_chapter_facts_command, slice_chapter_sources_command.
void bind_chapter_source_commands(CommandBindings& bindings);

// get_git_clone_settings_command, resolve_clone_destination_command, clone_git_repository_command.
void bind_git_clone_commands(CommandBindings& bindings);

// scan_project_command.
void bind_scan_commands(CommandBindings& bindings);

}  // namespace lf
