/*
 * Binds the commands that write, load and index a book, mostly by handing their arguments to the
 * book and knowledge services. Saving a chapter is the exception: it can answer first and leave
 * the index update as a task in the context's `after_answer` list. The last step adds the reading
 * commands, so one call registers both groups.
 */
#include "commands/books/book_command_groups.h"
#include "commands/catalogue/services/books/book_records.h"
#include "commands/catalogue/services/books/book_run.h"
#include "commands/catalogue/services/knowledge/knowledge_index.h"
#include "services/books/book_merge.h"
#include "services/books/book_records.h"
#include "services/books/book_run.h"
#include "services/books/chapter_save.h"
#include "services/knowledge/knowledge_index.h"

namespace lf {

// Commands of the book store and knowledge index.
void bind_book_commands(CommandBindings& bindings) {
  bindings.bind<cmd::SaveBookOutline>([](CommandContext&, const cmd::SaveBookOutline::Args& args) {
    // The three records are converted back to JSON because the service takes them in that form.
    return save_book_outline(args.source_path, to_json(args.meta), to_json(args.outline), to_json(args.glossary));
  });
  bindings.bind<cmd::LoadBook>([](CommandContext&, const cmd::LoadBook::Args& args) { return load_book(args.book_path); });
  bindings.bind<cmd::UpdateGenerationState>([](CommandContext&, const cmd::UpdateGenerationState::Args& args) {
    return update_generation_state(args.book_path, args.state);
  });
  bindings.bind<cmd::BookRunStatus>(
      [](CommandContext&, const cmd::BookRunStatus::Args& args) { return book_run_status(args.book_path); });
  bindings.bind<cmd::SaveChapter>([](CommandContext& context, const cmd::SaveChapter::Args& args) {
    ChapterToSave chapter{args.chapter_id, args.order, args.title, args.content};
    std::filesystem::path book = args.book_path;
    // Without a list to queue work on, the save goes through the plain call and nothing is
    // deferred.
    if (!context.after_answer) return save_chapter(book, chapter);
    // The writer waits for the chapter, not for the derived index: it is brought up to date right
    // after the answer, before any later command on this book starts.
    SavedBookView seen;
    // Also fills `seen`, which the later index update takes over. A failed save queues nothing and
    // returns its error.
    Result<SaveChapterResult> saved = save_chapter_records(book, chapter, &seen);
    if (saved) {
      // The task owns its copy of the path and the moved view, because the handler's locals are
      // gone when it runs. It is `mutable` so that the view can be moved on, which makes it good
      // for one run.
      context.after_answer->push_back(
          [book, seen = std::move(seen)]() mutable { update_index_after_save(book, std::move(seen)); });
    }
    return saved;
  });
  bindings.bind<cmd::MergeFullBook>([](CommandContext&, const cmd::MergeFullBook::Args& args) {
    // Filled by position: the order must match the fields of BookMatter, since swapping two texts
    // would still compile.
    BookMatter matter{args.preface_md, args.prerequisites_appendix_md, args.glossary_appendix_md, args.about_project_md};
    return publish_full_book(args.book_path, matter, args.reading_path);
  });
  bindings.bind<cmd::RebuildKnowledgeIndex>([](CommandContext&, const cmd::RebuildKnowledgeIndex::Args& args) {
    return build_knowledge_index(args.book_path, args.source_path);
  });
  bindings.bind<cmd::EnsureKnowledgeIndex>([](CommandContext&, const cmd::EnsureKnowledgeIndex::Args& args) {
    return ensure_knowledge_index(args.book_path, args.source_path);
  });
  bind_book_reading_commands(bindings);
}

}  // namespace lf
