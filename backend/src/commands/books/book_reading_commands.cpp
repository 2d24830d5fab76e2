#include <filesystem>

#include "commands/books/book_command_groups.h"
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

Path book_arg(const CommandArgs& args) { return Path(args.get<std::string>("bookPath")); }

template <typename T>
Json list_to_json(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

template <typename T>
Result<Json> answer_list(Result<std::vector<T>> result) {
  if (!result) return std::move(result).error();
  return list_to_json(*result);
}

void bind_shelf_and_search(CommandBindings& bindings) {
  bindings.bind("list_books_command",
                [](CommandContext&, const CommandArgs&) { return answer_list(list_books()); });
  bindings.bind("list_unreadable_books_command",
                [](CommandContext&, const CommandArgs&) { return answer_list(list_unreadable_books()); });
  bindings.bind("delete_book_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY(delete_book(args.get<std::string>("bookPath")));
    return no_result();
  });
  bindings.bind("search_book_command", [](CommandContext&, const CommandArgs& args) {
    return answer_list(search_book(args.get<std::string>("bookPath"), args.get<std::string>("query")));
  });
}

void bind_notes_and_reading_state(CommandBindings& bindings) {
  bindings.bind("load_book_notes_command",
                [](CommandContext&, const CommandArgs& args) { return answer_list(load_book_notes(book_arg(args))); });
  bindings.bind(
      "save_book_note_command",
      [](CommandContext&, const CommandArgs& args) -> Result<Json> {
        TRY_ASSIGN(BookNote note, save_book_note(book_arg(args), args.get<BookNote>("note")));
        return to_json(note);
      },
      {{"note", record_reader(&read_book_note)}});
  bindings.bind("delete_book_note_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(bool removed, delete_book_note(book_arg(args), args.get<std::string>("noteId")));
    return Json(removed);
  });
  bindings.bind("export_book_notes_markdown_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(std::string markdown, export_book_notes_markdown(book_arg(args), args.get<std::string>("bookTitle")));
    return Json(std::move(markdown));
  });
  bindings.bind(
      "save_reading_state_command",
      [](CommandContext&, const CommandArgs& args) -> Result<Json> {
        TRY(save_reading_state(book_arg(args), args.get<ReadingState>("state")));
        return no_result();
      },
      {{"state", record_reader(&read_reading_state)}});
  bindings.bind("load_reading_state_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(std::optional<ReadingState> state, load_reading_state(book_arg(args)));
    return state ? to_json(*state) : Json(nullptr);
  });
}

void bind_knowledge_queries(CommandBindings& bindings) {
  bindings.bind("query_facts_by_file_command", [](CommandContext&, const CommandArgs& args) {
    return answer_list(facts_for_file(book_arg(args), args.get<std::string>("filePath"),
                                      args.get_optional<std::uint32_t>("line")));
  });
  bindings.bind("query_facts_by_symbol_command", [](CommandContext&, const CommandArgs& args) {
    return answer_list(query_facts_by_symbol(book_arg(args), args.get<std::string>("symbolName"),
                                             args.get_optional<std::string>("filePath")));
  });
  bindings.bind("query_chapters_by_file_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    return list_to_json(query_chapters_by_file(book_arg(args), args.get<std::string>("filePath")));
  });
  bindings.bind("query_file_knowledge_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(FileKnowledge knowledge, query_file_knowledge(book_arg(args), args.get<std::string>("filePath")));
    return to_json(knowledge);
  });
  bindings.bind(
      "save_four_layer_explain_command",
      [](CommandContext&, const CommandArgs& args) -> Result<Json> {
        TRY(save_four_layer_explain(book_arg(args), args.get<FourLayerExplainRecord>("record")));
        return no_result();
      },
      {{"record", record_reader(&read_four_layer_record)}});
  bindings.bind("load_four_layer_explains_command", [](CommandContext&, const CommandArgs& args) {
    return answer_list(load_four_layer_store(book_arg(args)));
  });
  bindings.bind("search_unified_knowledge_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
    return to_json(search_unified_knowledge(book_arg(args), args.get<std::string>("query"),
                                            args.get_optional<std::string>("category")));
  });
}

}  // namespace

void bind_book_reading_commands(CommandBindings& bindings) {
  bind_shelf_and_search(bindings);
  bind_notes_and_reading_state(bindings);
  bind_knowledge_queries(bindings);
}

}  // namespace lf
