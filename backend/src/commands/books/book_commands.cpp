#include "commands/books/book_command_groups.h"
#include "commands/command_api.h"
#include "services/books/book_merge.h"
#include "services/books/book_records.h"
#include "services/books/book_run.h"
#include "services/books/chapter_save.h"
#include "services/knowledge/knowledge_index.h"

namespace lf {

namespace {

template <typename T>
Result<Json> answer(Result<T> result) {
  if (!result) return std::move(result).error();
  return to_json(*result);
}

}  // namespace

// Commands of the book store and knowledge index.
void bind_book_commands(CommandBindings& bindings) {
  bindings.bind("save_book_outline_command", [](CommandContext&, const CommandArgs& args) {
    return answer(save_book_outline(args.get<std::string>("sourcePath"), args.get<Json>("meta"),
                                    args.get<Json>("outline"), args.get<Json>("glossary")));
  });
  bindings.bind("load_book_command",
                [](CommandContext&, const CommandArgs& args) { return load_book(args.get<std::string>("bookPath")); });
  bindings.bind("update_generation_state_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY(update_generation_state(args.get<std::string>("bookPath"), read_generation_state(args.get<Json>("state"))));
    return no_result();
  });
  bindings.bind("book_run_status_command", [](CommandContext&, const CommandArgs& args) {
    return answer(book_run_status(args.get<std::string>("bookPath")));
  });
  bindings.bind("save_chapter_command", [](CommandContext& context, const CommandArgs& args) {
    ChapterToSave chapter{args.get<std::string>("chapterId"), args.get<std::uint32_t>("order"),
                          args.get<std::string>("title"), args.get<std::string>("content")};
    std::filesystem::path book = args.get<std::string>("bookPath");
    if (!context.after_answer) return answer(save_chapter(book, chapter));
    // The writer waits for the chapter, not for the derived index: it is brought up to date right
    // after the answer, before any later command on this book starts.
    Result<SaveChapterResult> saved = save_chapter_records(book, chapter);
    if (saved) context.after_answer->push_back([book] { update_index_after_save(book); });
    return answer(std::move(saved));
  });
  bindings.bind("merge_full_book_command", [](CommandContext&, const CommandArgs& args) {
    BookMatter matter{args.get<std::string>("prefaceMd"), args.get<std::string>("prerequisitesAppendixMd"),
                      args.get<std::string>("glossaryAppendixMd"), args.get<std::string>("aboutProjectMd")};
    return answer(publish_full_book(args.get<std::string>("bookPath"), matter,
                                    args.get<std::vector<std::string>>("readingPath")));
  });
  bindings.bind("rebuild_knowledge_index_command", [](CommandContext&, const CommandArgs& args) {
    return answer(
        build_knowledge_index(args.get<std::string>("bookPath"), args.get_optional<std::string>("sourcePath")));
  });
  bindings.bind("ensure_knowledge_index_command", [](CommandContext&, const CommandArgs& args) {
    return answer(
        ensure_knowledge_index(args.get<std::string>("bookPath"), args.get_optional<std::string>("sourcePath")));
  });
  bind_book_reading_commands(bindings);
}

}  // namespace lf
