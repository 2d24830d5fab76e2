/*
 * Attaches two bodies that ignore the command context and hand their decoded arguments straight to
 * the fact-validation and slicing services, whose results become the answers.
 */
#include "commands/catalogue/services/facts/fact_validation.h"
#include "commands/catalogue/services/slicing/chapter_source_slice.h"
#include "commands/project/source_command_groups.h"
#include "services/facts/fact_validation.h"
#include "services/slicing/chapter_source_slice.h"

namespace lf {

void bind_chapter_source_commands(CommandBindings& bindings) {
  bindings.bind<cmd::ValidateChapterFacts>(
      [](CommandContext&, const cmd::ValidateChapterFacts::Args& args) -> Result<FactValidation> {
        return validate_chapter_facts(args.source_path, args.chapter_markdown);
      });
  bindings.bind<cmd::SliceChapterSources>([](CommandContext&, const cmd::SliceChapterSources::Args& args) {
    // An absent or null `max_chars` becomes kDefaultSliceBudget; a value that is given, even 0, is
    // passed on as it is.
    return slice_chapter_sources(args.source_path, args.key_files, args.max_chars.value_or(kDefaultSliceBudget));
  });
}

}  // namespace lf
