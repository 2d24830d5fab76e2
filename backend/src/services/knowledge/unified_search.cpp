#include "services/knowledge/unified_search.h"

#include <algorithm>

#include "core/json_fields.h"
#include "core/json_file.h"
#include "core/text.h"
#include "services/knowledge/four_layer_store.h"
#include "services/knowledge/knowledge_files.h"
#include "services/knowledge/learning_path.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

Json to_json(const UnifiedSearchItem& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["category"] = item.category;
  out["title"] = item.title;
  if (item.subtitle) out["subtitle"] = *item.subtitle;
  if (item.badge) out["badge"] = *item.badge;
  if (item.file_path) out["filePath"] = *item.file_path;
  if (item.start_line) out["startLine"] = *item.start_line;
  if (item.end_line) out["endLine"] = *item.end_line;
  if (item.chapter_id) out["chapterId"] = *item.chapter_id;
  if (item.chapter_title) out["chapterTitle"] = *item.chapter_title;
  if (item.snippet) out["snippet"] = *item.snippet;
  if (!item.concepts.empty()) out["concepts"] = item.concepts;
  if (item.step_id) out["stepId"] = *item.step_id;
  return out;
}

Json to_json(const UnifiedSearchResult& result) {
  Json items = Json::array();
  for (const UnifiedSearchItem& item : result.items) items.push_back(to_json(item));
  Json out = Json::object();
  out["query"] = result.query;
  out["total"] = result.total;
  out["items"] = std::move(items);
  return out;
}

namespace {

constexpr std::size_t kConceptSubtitleCharacters = 120;
constexpr std::size_t kExplainSubtitleCharacters = 90;

// Which sources one search runs.
struct Sources {
  bool symbols = false;
  bool concepts = false;
  bool chapters = false;
  bool facts = false;
  bool learning_steps = false;
  bool explanations = false;
};

Sources select_sources(const std::optional<std::string>& category) {
  Sources sources;
  std::string name = category ? to_lower_unicode(trim(*category)) : std::string();
  bool every = name.empty() || name == "all";
  sources.symbols = every || name == "symbol";
  sources.concepts = every || name == "concept";
  sources.chapters = every || name == "chapter";
  sources.facts = every || name == "fact";
  sources.learning_steps = every || name == "learningstep" || name == "learning";
  // Explanations compare the category as sent, without trimming or lower-casing.
  sources.explanations = !category || *category == "all" || *category == "symbol" || *category == "explain";
  return sources;
}

class Matcher {
 public:
  explicit Matcher(std::string needle) : needle_(std::move(needle)) {}
  const std::string& needle() const { return needle_; }
  bool matches(std::string_view text) const { return to_lower_unicode(text).find(needle_) != std::string::npos; }
  bool matches_any(const std::vector<std::string>& texts) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return matches(text); });
  }

 private:
  std::string needle_;
};

std::string line_text(std::uint32_t line) { return std::to_string(line); }

void search_symbols(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  auto symbol_item = [](const std::string& file, const std::string& name, std::uint32_t start, std::uint32_t end) {
    UnifiedSearchItem item;
    item.id = "sym-" + file + "-" + name;
    item.category = "symbol";
    item.title = name;
    item.subtitle = file + ":" + line_text(start);
    item.file_path = file;
    item.start_line = start;
    item.end_line = end;
    return item;
  };
  // The book links name the chapters citing each symbol; the symbol index serves only when the
  // links cannot be loaded at all (a loaded but empty list stays empty).
  Result<std::vector<BookLinkEntry>> links = load_book_links(book);
  if (links) {
    for (const BookLinkEntry& link : *links) {
      if (!matcher.matches(link.name) && !matcher.matches(link.file_path)) continue;
      UnifiedSearchItem item = symbol_item(link.file_path, link.name, link.start_line, link.end_line);
      item.badge = link.kind + " (" + std::to_string(link.chapter_ids.size()) + "章)";
      if (!link.chapter_ids.empty()) item.chapter_id = link.chapter_ids.front();
      hits.push_back(std::move(item));
    }
    return;
  }
  Result<std::vector<SymbolIndexEntry>> symbols = load_symbol_index(book / kKnowledgeFolder / kSymbolIndexFile);
  if (!symbols) return;
  for (const SymbolIndexEntry& symbol : *symbols) {
    if (!matcher.matches(symbol.name) && !matcher.matches(symbol.file_path)) continue;
    UnifiedSearchItem item = symbol_item(symbol.file_path, symbol.name, symbol.start_line, symbol.end_line);
    item.badge = symbol.kind;
    hits.push_back(std::move(item));
  }
}

void search_concepts(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<Json> glossary = read_json_file(book / kGlossaryFile);
  if (!glossary) return;
  for (const Json& term : json_array_member(*glossary, "terms")) {
    std::string name = json_text(term, "term").value_or("");
    std::string definition = json_text(term, "definition").value_or("");
    std::string plain = json_text(term, "plainExplanation").value_or(definition);
    std::vector<std::string> aliases = json_text_items(term, "aliases");
    if (!matcher.matches(name) && !matcher.matches(definition) && !matcher.matches_any(aliases)) continue;
    UnifiedSearchItem item;
    item.id = "concept-" + name;
    item.category = "concept";
    item.title = name;
    item.subtitle = std::string(first_code_points(plain, kConceptSubtitleCharacters));
    item.badge = "核心概念";
    item.chapter_id = json_text(term, "firstChapterId");
    item.snippet = definition;
    item.concepts = std::move(aliases);
    hits.push_back(std::move(item));
  }
}

void search_chapters(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<Json> outline = read_json_file(book / kOutlineFile);
  if (!outline) return;
  for (const Json& chapter : json_array_member(*outline, "chapters")) {
    std::string id = json_text(chapter, "id").value_or("");
    std::string title = json_text(chapter, "title").value_or("");
    std::string summary = json_text(chapter, "summary").value_or("");
    std::uint32_t order = static_cast<std::uint32_t>(json_whole_number(chapter, "order").value_or(0));
    std::vector<std::string> key_files = json_text_items(chapter, "keyFiles");
    if (!matcher.matches(title) && !matcher.matches(summary) && !matcher.matches_any(key_files)) continue;
    UnifiedSearchItem item;
    item.id = "chapter-" + id;
    item.category = "chapter";
    item.title = "第" + std::to_string(order) + "章 " + title;
    if (!summary.empty()) item.subtitle = summary;
    item.badge = "章节";
    if (!key_files.empty()) item.file_path = key_files.front();
    item.start_line = 1;
    item.end_line = 1;
    item.chapter_id = id;
    item.chapter_title = title;
    hits.push_back(std::move(item));
  }
}

void search_facts(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<std::vector<FactMapEntry>> facts = load_fact_map(book / kKnowledgeFolder / kFactMapFile);
  if (!facts) return;
  for (const FactMapEntry& fact : *facts) {
    bool hit = matcher.matches(fact.file_path) || (fact.context_snippet && matcher.matches(*fact.context_snippet)) ||
               matcher.matches(fact.chapter_title);
    if (!hit) continue;
    UnifiedSearchItem item;
    item.id = "fact-" + fact.id;
    item.category = "fact";
    item.title = fact.chapter_title;
    item.subtitle = fact.file_path + ":L" + line_text(fact.start_line) + "-L" + line_text(fact.end_line);
    item.badge = "书中引用";
    item.file_path = fact.file_path;
    item.start_line = fact.start_line;
    item.end_line = fact.end_line;
    item.chapter_id = fact.chapter_id;
    item.chapter_title = fact.chapter_title;
    item.snippet = fact.context_snippet;
    hits.push_back(std::move(item));
  }
}

void search_learning_steps(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  for (LearningStep& step : load_learning_path(book)) {
    bool hit = matcher.matches(step.title) || (step.reason && matcher.matches(*step.reason)) ||
               matcher.matches_any(step.key_concepts);
    if (!hit) continue;
    UnifiedSearchItem item;
    item.id = "step-" + step.id;
    item.category = "learningStep";
    item.title = step.title;
    item.subtitle = step.reason;
    item.badge = "学习路径 · " + step.kind;
    item.file_path = step.file_path;
    item.start_line = step.start_line;
    item.end_line = step.end_line;
    item.concepts = std::move(step.key_concepts);
    item.step_id = step.id;
    hits.push_back(std::move(item));
  }
}

void search_explanations(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<std::vector<FourLayerExplainRecord>> records = load_four_layer_store(book);
  if (!records) return;
  for (const FourLayerExplainRecord& record : *records) {
    bool hit = matcher.matches(record.symbol_name) || matcher.matches(record.responsibility) ||
               matcher.matches(record.architecture_context) || matcher.matches(record.file_path);
    if (!hit) continue;
    const std::string& lead = record.responsibility.empty() ? record.architecture_context : record.responsibility;
    UnifiedSearchItem item;
    item.id = "explain-" + record.id;
    item.category = "symbol";
    item.title = record.symbol_name;
    item.subtitle = std::string(first_code_points(lead, kExplainSubtitleCharacters));
    item.badge = "四层解读";
    item.file_path = record.file_path;
    item.start_line = record.snippet_start_line;
    item.end_line = record.snippet_end_line;
    item.snippet = record.summary.value_or(record.architecture_context);
    hits.push_back(std::move(item));
  }
}

// 0: the title equals the query; 1: it starts with it; 2: neither.
int title_match_class(const std::string& lowered_title, const std::string& needle) {
  if (lowered_title == needle) return 0;
  if (lowered_title.starts_with(needle)) return 1;
  return 2;
}

void order_by_title(std::vector<UnifiedSearchItem>& hits, const std::string& needle) {
  struct Ranked {
    int match_class;
    std::size_t length;
    std::size_t position;
  };
  std::vector<Ranked> ranks;
  ranks.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    ranks.push_back({title_match_class(to_lower_unicode(hits[i].title), needle), hits[i].title.size(), i});
  }
  std::stable_sort(ranks.begin(), ranks.end(), [](const Ranked& a, const Ranked& b) {
    if (a.match_class != b.match_class) return a.match_class < b.match_class;
    return a.length < b.length;
  });
  std::vector<UnifiedSearchItem> ordered;
  ordered.reserve(hits.size());
  for (const Ranked& rank : ranks) ordered.push_back(std::move(hits[rank.position]));
  hits = std::move(ordered);
}

}  // namespace

UnifiedSearchResult search_unified_knowledge(const fs::path& book, std::string_view query,
                                             const std::optional<std::string>& category) {
  UnifiedSearchResult result;
  result.query = std::string(query);
  Matcher matcher(to_lower_unicode(trim(query)));
  if (matcher.needle().empty()) return result;

  Sources sources = select_sources(category);
  std::vector<UnifiedSearchItem> hits;
  if (sources.symbols) search_symbols(book, matcher, hits);
  if (sources.concepts) search_concepts(book, matcher, hits);
  if (sources.chapters) search_chapters(book, matcher, hits);
  if (sources.facts) search_facts(book, matcher, hits);
  if (sources.learning_steps) search_learning_steps(book, matcher, hits);
  if (sources.explanations) search_explanations(book, matcher, hits);

  result.total = hits.size();
  order_by_title(hits, matcher.needle());
  if (hits.size() > kUnifiedSearchItemLimit) hits.resize(kUnifiedSearchItemLimit);
  result.items = std::move(hits);
  return result;
}

}  // namespace lf
