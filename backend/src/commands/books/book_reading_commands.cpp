/*
 * Binds the commands for browsing, annotating and querying books that already exist. Each handler
 * ignores the command context and forwards its arguments to one service function, whose result
 * becomes the answer, so errors and empty results are decided there. No state is kept between
 * calls: a command on a single book names it again by its path, and everything else it needs comes
 * with the arguments.
 */
#include <filesystem>

#include "commands/books/book_command_groups.h"
#include "commands/catalogue/services/books/book_reading.h"
#include "commands/catalogue/services/books/book_shelf.h"
#include "commands/catalogue/services/knowledge/four_layer_store.h"
#include "commands/catalogue/services/knowledge/knowledge_queries.h"
#include "commands/catalogue/services/knowledge/unified_search.h"
#include "services/books/book_notes.h"
#include "services/books/book_search.h"
#include "services/books/book_shelf.h"
#include "services/books/notes_markdown.h"
#include "services/books/reading_state.h"
#include "services/knowledge/four_layer_store.h"
#include "services/knowledge/knowledge_queries.h"
#include "services/knowledge/unified_search.h"

namespace lf {

namespace {

using Path = std::filesystem::path;

// The two listings take no arguments and cover the whole shelf; deletion and search work on one
// book. Unreadable books have their own command, so the page can ask for them separately from the
// normal list.
void bind_shelf_and_search(CommandBindings& bindings) {
  bindings.bind<cmd::ListBooks>([](CommandContext&, const cmd::ListBooks::Args&) { return list_books(); });
  bindings.bind<cmd::ListUnreadableBooks>(
      [](CommandContext&, const cmd::ListUnreadableBooks::Args&) { return list_unreadable_books(); });
  // The path is passed on as received here, while the groups below build a filesystem path from it
  // first.
  bindings.bind<cmd::DeleteBook>([](CommandContext&, const cmd::DeleteBook::Args& args) { return delete_book(args.book_path); });
  bindings.bind<cmd::SearchBook>(
      [](CommandContext&, const cmd::SearchBook::Args& args) { return search_book(args.book_path, args.query); });
}

// Notes and reading state are both addressed by the book's path. Saving and loading are separate
// commands, so a page that wants the stored form after a save has to load it or use the save's own
// answer.
void bind_notes_and_reading_state(CommandBindings& bindings) {
  bindings.bind<cmd::LoadBookNotes>(
      [](CommandContext&, const cmd::LoadBookNotes::Args& args) { return load_book_notes(Path(args.book_path)); });
  bindings.bind<cmd::SaveBookNote>([](CommandContext&, const cmd::SaveBookNote::Args& args) {
    return save_book_note(Path(args.book_path), args.note);
  });
  // A note is picked by its id within the given book, so both arguments are needed to name one.
  bindings.bind<cmd::DeleteBookNote>([](CommandContext&, const cmd::DeleteBookNote::Args& args) {
    return delete_book_note(Path(args.book_path), args.note_id);
  });
  // The title comes from the caller and is handed on with the path, so the export does not depend
  // on this handler looking it up.
  bindings.bind<cmd::ExportBookNotesMarkdown>([](CommandContext&, const cmd::ExportBookNotesMarkdown::Args& args) {
    return export_book_notes_markdown(Path(args.book_path), args.book_title);
  });
  bindings.bind<cmd::SaveReadingState>([](CommandContext&, const cmd::SaveReadingState::Args& args) {
    return save_reading_state(Path(args.book_path), args.state);
  });
  bindings.bind<cmd::LoadReadingState>(
      [](CommandContext&, const cmd::LoadReadingState::Args& args) { return load_reading_state(Path(args.book_path)); });
}

// Lookups by file, symbol or free text, together with the store of four-layer explanations. Only
// the save among them passes a record to be written; the others pass search terms or just the
// book.
void bind_knowledge_queries(CommandBindings& bindings) {
  bindings.bind<cmd::QueryFactsByFile>([](CommandContext&, const cmd::QueryFactsByFile::Args& args) {
    // The line goes along with the file, so the service can narrow the facts to a place in it;
    // this handler does no filtering of its own.
    return facts_for_file(Path(args.book_path), args.file_path, args.line);
  });
  bindings.bind<cmd::QueryFactsBySymbol>([](CommandContext&, const cmd::QueryFactsBySymbol::Args& args) {
    // The file path accompanies the symbol name, because the same name can occur in more than one
    // file.
    return query_facts_by_symbol(Path(args.book_path), args.symbol_name, args.file_path);
  });
  // The return type is written out, so the query's result is converted to this Result type
  // whatever the function itself returns. The unified search below does the same.
  bindings.bind<cmd::QueryChaptersByFile>(
      [](CommandContext&, const cmd::QueryChaptersByFile::Args& args) -> Result<std::vector<ChapterFileReference>> {
        return query_chapters_by_file(Path(args.book_path), args.file_path);
      });
  bindings.bind<cmd::QueryFileKnowledge>([](CommandContext&, const cmd::QueryFileKnowledge::Args& args) {
    return query_file_knowledge(Path(args.book_path), args.file_path);
  });
  bindings.bind<cmd::SaveFourLayerExplain>([](CommandContext&, const cmd::SaveFourLayerExplain::Args& args) {
    return save_four_layer_explain(Path(args.book_path), args.record);
  });
  bindings.bind<cmd::LoadFourLayerExplains>([](CommandContext&, const cmd::LoadFourLayerExplains::Args& args) {
    // Loads by book alone, with no filter by file or symbol, so picking out one explanation is
    // left to the caller.
    return load_four_layer_store(Path(args.book_path));
  });
  bindings.bind<cmd::SearchUnifiedKnowledge>(
      [](CommandContext&, const cmd::SearchUnifiedKnowledge::Args& args) -> Result<UnifiedSearchResult> {
        return search_unified_knowledge(Path(args.book_path), args.query, args.category);
      });
}

}  // namespace

// The three groups bind different commands, so their order does not matter; a new group must be
// added here or its commands stay unregistered.
void bind_book_reading_commands(CommandBindings& bindings) {
  bind_shelf_and_search(bindings);
  bind_notes_and_reading_state(bindings);
  bind_knowledge_queries(bindings);
}

}  // namespace lf
