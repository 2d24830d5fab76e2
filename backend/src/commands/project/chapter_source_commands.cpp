#include "commands/project/source_command_groups.h"
#include "services/facts/fact_validation.h"
#include "services/slicing/chapter_source_slice.h"

namespace lf {

void bind_chapter_source_commands(CommandBindings& bindings) {
  bindings.bind("validate_chapter_facts_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    return to_json(validate_chapter_facts(args.get<std::string>("sourcePath"), args.get<std::string>("chapterMarkdown")));
  });
  bindings.bind("slice_chapter_sources_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(ChapterSourceSlice slice,
               slice_chapter_sources(args.get<std::string>("sourcePath"), args.get<std::vector<std::string>>("keyFiles"),
                                     args.get_optional<std::uint64_t>("maxChars").value_or(kDefaultSliceBudget)));
    return to_json(slice);
  });
}

}  // namespace lf
