/*
 * Answers lookups about a source file or symbol by loading whole lists and dropping the entries
 * that do not match, so stored order survives the filtering. The per-file lookup goes through the
 * fact lookup, adds the cited symbols and derives line ranges from both. The chapter lookup merges
 * fact citations with the outline and treats a failed load as empty, where the other queries hand
 * the error back to the caller.
 */
#include "services/knowledge/knowledge_queries.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

fs::path fact_map_file(const fs::path& book) { return book / kKnowledgeFolder / kFactMapFile; }

// A chapter's `order` when it is a non-negative whole number (low 32 bits), else 0.
std::uint32_t chapter_order(const OutlineChapter& chapter) { return static_cast<std::uint32_t>(chapter.order.value_or(0)); }

// The outline's chapters; none when the outline cannot be read or has no chapter list.
std::vector<OutlineChapter> outline_chapters(const fs::path& book) {
  Result<BookOutline> outline = read_book_outline_file(book);
  if (!outline || !outline->chapters) return {};
  return std::move(*outline->chapters);
}

}  // namespace

Result<std::vector<FactMapEntry>> facts_for_file(const fs::path& book, std::string_view file_path,
                                                 std::optional<std::uint32_t> line) {
  std::string key = normalize_fact_path(file_path);
  TRY_ASSIGN(std::vector<FactMapEntry> facts, load_fact_map(fact_map_file(book)));
  std::erase_if(facts, [&](const FactMapEntry& fact) {
    if (fact.file_path != key) return true;
    return line && (fact.start_line > *line || fact.end_line < *line);
  });
  return facts;
}

Result<std::vector<BookLinkEntry>> query_facts_by_symbol(const fs::path& book, std::string_view symbol_name,
                                                         const std::optional<std::string>& file_path) {
  TRY_ASSIGN(std::vector<BookLinkEntry> links, load_book_links(book));
  std::string needle = to_lower_unicode(trim(symbol_name));
  std::optional<std::string> key;
  if (file_path) key = normalize_fact_path(*file_path);
  std::erase_if(links, [&](const BookLinkEntry& link) {
    if (key && link.file_path != *key) return true;
    // An empty needle is found at position 0 of any name, which is how blank text keeps every
    // symbol.
    return to_lower_unicode(link.name).find(needle) == std::string::npos;
  });
  return links;
}

std::vector<ChapterFileReference> query_chapters_by_file(const fs::path& book, std::string_view file_path) {
  std::string key = normalize_fact_path(file_path);
  std::vector<ChapterFileReference> references;
  // Guards both passes below against duplicates, so several citations from one chapter give a
  // single reference, taken from the first.
  auto known = [&](const std::string& chapter_id) {
    return std::any_of(references.begin(), references.end(),
                       [&](const ChapterFileReference& reference) { return reference.chapter_id == chapter_id; });
  };

  std::vector<OutlineChapter> chapters = outline_chapters(book);
  auto order_of = [&](const std::string& chapter_id) -> std::uint32_t {
    for (const OutlineChapter& chapter : chapters) {
      if (chapter.id == chapter_id) return chapter_order(chapter);
    }
    // A cited chapter that the outline does not list gets 0 and so sorts ahead of chapters
    // numbered from 1.
    return 0;
  };

  // Citations first, so a chapter that both cites the file and names it is answered as "fact".
  Result<std::vector<FactMapEntry>> facts = load_fact_map(fact_map_file(book));
  if (facts) {
    for (const FactMapEntry& fact : *facts) {
      if (fact.file_path != key || known(fact.chapter_id)) continue;
      references.push_back({fact.chapter_id, fact.chapter_title, order_of(fact.chapter_id), "fact"});
    }
  }

  for (const OutlineChapter& chapter : chapters) {
    const std::vector<std::string>& key_files = chapter.key_files ? *chapter.key_files : std::vector<std::string>{};
    // Outline key files are normalized here before comparing, whereas the stored fact paths above
    // are compared as they are.
    bool names_file = std::any_of(key_files.begin(), key_files.end(),
                                  [&](const std::string& file) { return normalize_fact_path(file) == key; });
    std::string id = chapter.id.value_or("");
    if (!names_file || known(id)) continue;
    references.push_back({id, chapter.title.value_or("章节"), chapter_order(chapter), "keyFile"});
  }

  // Stability matters for equal orders: citations then stay ahead of key-file references, each
  // group in the order it was found.
  std::stable_sort(references.begin(), references.end(),
                   [](const ChapterFileReference& a, const ChapterFileReference& b) {
                     return a.chapter_order < b.chapter_order;
                   });
  return references;
}

Result<FileKnowledge> query_file_knowledge(const fs::path& book, std::string_view file_path) {
  FileKnowledge knowledge;
  // The path is passed on as given because the fact lookup normalizes it itself; the key below
  // serves the links.
  TRY_ASSIGN(knowledge.facts, facts_for_file(book, file_path, std::nullopt));
  TRY_ASSIGN(knowledge.links, load_book_links(book));
  std::string key = normalize_fact_path(file_path);
  std::erase_if(knowledge.links, [&](const BookLinkEntry& link) { return link.file_path != key; });

  auto add_range = [&](std::uint32_t start, std::uint32_t end) {
    LineRange range{start, end};
    auto& ranges = knowledge.referenced_ranges;
    // Only identical ranges merge: 10-20 and 12-18 both stay, though they overlap.
    if (std::find(ranges.begin(), ranges.end(), range) == ranges.end()) ranges.push_back(range);
  };
  for (const FactMapEntry& fact : knowledge.facts) add_range(fact.start_line, fact.end_line);
  for (const BookLinkEntry& link : knowledge.links) add_range(link.start_line, link.end_line);
  // Ranges are compared by start alone, so with equal starts those from facts remain before those
  // from links.
  std::stable_sort(knowledge.referenced_ranges.begin(), knowledge.referenced_ranges.end(),
                   [](const LineRange& a, const LineRange& b) { return a.start_line < b.start_line; });
  return knowledge;
}

}  // namespace lf
