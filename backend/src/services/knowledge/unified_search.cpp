#include "services/knowledge/unified_search.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/file_stamp.h"
#include "core/text.h"
#include "core/time.h"
#include "services/knowledge/four_layer_store.h"
#include "services/knowledge/knowledge_files.h"
#include "services/knowledge/learning_path.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kConceptSubtitleCharacters = 120;
constexpr std::size_t kExplainSubtitleCharacters = 90;
// A scan of a source's match texts is split in parts of at least this size, on at most this many threads.
constexpr std::size_t kSearchPartBytes = 512 * 1024;
constexpr std::size_t kMostSearchParts = 4;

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

// One source's candidates, prepared for searching: their match texts lower-cased one after another
// in a single text, so that a search is one substring scan, and their lower-cased titles for the
// ordering. The hit items are made only for the hits that are kept.
struct SourceIndex {
  std::string haystack;
  std::vector<std::size_t> text_ends;       // end of each match text in `haystack`
  std::vector<std::size_t> text_owner;      // candidate of each match text
  std::vector<std::size_t> candidate_ends;  // end of each candidate's last match text
  std::vector<std::string> lowered_titles;
  std::vector<std::size_t> title_bytes;     // of the title as stored
  std::function<UnifiedSearchItem(std::size_t)> item;

  std::size_t size() const { return lowered_titles.size(); }

  void add_candidate(const std::string& title) {
    lowered_titles.push_back(to_lower_unicode(title));
    title_bytes.push_back(title.size());
    candidate_ends.push_back(haystack.size());
  }
  void add_text(std::string_view text) {
    haystack += to_lower_unicode(text);
    text_ends.push_back(haystack.size());
    text_owner.push_back(lowered_titles.size() - 1);
    candidate_ends.back() = haystack.size();
  }
  void add_texts(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) add_text(text);
  }

  // The candidates having `needle` inside one of their match texts, in candidate order. A large
  // index is scanned in parts on several threads, each part a run of whole candidates.
  void find(const std::string& needle, std::vector<std::size_t>& hits) const {
    const std::size_t parts = search_parts(haystack.size());
    if (parts <= 1) {
      find_between(needle, 0, haystack.size(), hits);
      return;
    }
    std::vector<std::size_t> bounds = {0};
    for (std::size_t part = 1; part < parts; ++part) {
      auto end = std::lower_bound(candidate_ends.begin(), candidate_ends.end(), haystack.size() * part / parts);
      if (end != candidate_ends.end() && *end > bounds.back() && *end < haystack.size()) bounds.push_back(*end);
    }
    bounds.push_back(haystack.size());
    std::vector<std::vector<std::size_t>> found(bounds.size() - 1);
    {
      std::vector<std::jthread> workers;
      for (std::size_t part = 1; part < found.size(); ++part) {
        workers.emplace_back([&, part] { find_between(needle, bounds[part], bounds[part + 1], found[part]); });
      }
      find_between(needle, bounds[0], bounds[1], found[0]);
    }  // the workers are joined here
    for (const std::vector<std::size_t>& part : found) hits.insert(hits.end(), part.begin(), part.end());
  }

 private:
  // How many parts a scan of `bytes` is split into: one below a megabyte, where starting threads
  // would cost more than they save.
  static std::size_t search_parts(std::size_t bytes) {
    static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min({processors, kMostSearchParts, bytes / kSearchPartBytes});
  }

  // The candidates whose match text holds `needle` between the bytes `from` and `to`, both at
  // the edge of a candidate.
  void find_between(const std::string& needle, std::size_t from, std::size_t to, std::vector<std::size_t>& hits) const {
    // glibc's memmem skips through long texts much faster than a search led by the needle's first byte.
    auto next = [&](std::size_t start) -> std::size_t {
      if (start >= to) return std::string_view::npos;
      const void* found = ::memmem(haystack.data() + start, to - start, needle.data(), needle.size());
      return found ? static_cast<std::size_t>(static_cast<const char*>(found) - haystack.data()) : std::string_view::npos;
    };
    std::size_t text = 0;
    for (std::size_t at = next(from); at != std::string_view::npos; at = next(at)) {
      text = static_cast<std::size_t>(std::upper_bound(text_ends.begin() + static_cast<std::ptrdiff_t>(text), text_ends.end(), at) -
                                      text_ends.begin());
      if (at + needle.size() <= text_ends[text]) {
        std::size_t candidate = text_owner[text];
        hits.push_back(candidate);
        at = candidate_ends[candidate];
      } else {
        at = text_ends[text];  // any later start inside this text runs past its end as well
      }
    }
  }
};

template <typename Record>
std::function<UnifiedSearchItem(std::size_t)> items_of(std::vector<Record> records,
                                                      UnifiedSearchItem (*make)(const Record&)) {
  auto shared = std::make_shared<const std::vector<Record>>(std::move(records));
  return [shared, make](std::size_t i) { return make((*shared)[i]); };
}

std::function<UnifiedSearchItem(std::size_t)> prepared_items(std::vector<UnifiedSearchItem> items) {
  auto shared = std::make_shared<const std::vector<UnifiedSearchItem>>(std::move(items));
  return [shared](std::size_t i) { return (*shared)[i]; };
}

std::string line_text(std::uint32_t line) { return std::to_string(line); }

UnifiedSearchItem symbol_item(const std::string& file, const std::string& name, std::uint32_t start, std::uint32_t end) {
  UnifiedSearchItem item;
  item.id = "sym-" + file + "-" + name;
  item.category = "symbol";
  item.title = name;
  item.subtitle = file + ":" + line_text(start);
  item.file_path = file;
  item.start_line = start;
  item.end_line = end;
  return item;
}

UnifiedSearchItem link_item(const BookLinkEntry& link) {
  UnifiedSearchItem item = symbol_item(link.file_path, link.name, link.start_line, link.end_line);
  item.badge = link.kind + " (" + std::to_string(link.chapter_ids.size()) + "章)";
  if (!link.chapter_ids.empty()) item.chapter_id = link.chapter_ids.front();
  return item;
}

UnifiedSearchItem indexed_symbol_item(const SymbolIndexEntry& symbol) {
  UnifiedSearchItem item = symbol_item(symbol.file_path, symbol.name, symbol.start_line, symbol.end_line);
  item.badge = symbol.kind;
  return item;
}

// The book links name the chapters citing each symbol; the symbol index serves only when the links
// cannot be loaded at all (a loaded but empty list stays empty).
SourceIndex index_symbols(const fs::path& book) {
  SourceIndex index;
  Result<std::vector<BookLinkEntry>> links = load_book_links(book);
  if (links) {
    for (const BookLinkEntry& link : *links) {
      index.add_candidate(link.name);
      index.add_text(link.name);
      index.add_text(link.file_path);
    }
    index.item = items_of(std::move(links).value(), &link_item);
    return index;
  }
  Result<std::vector<SymbolIndexEntry>> symbols = load_symbol_index(book / kKnowledgeFolder / kSymbolIndexFile);
  if (!symbols) return index;
  for (const SymbolIndexEntry& symbol : *symbols) {
    index.add_candidate(symbol.name);
    index.add_text(symbol.name);
    index.add_text(symbol.file_path);
  }
  index.item = items_of(std::move(symbols).value(), &indexed_symbol_item);
  return index;
}

SourceIndex index_concepts(const fs::path& book) {
  SourceIndex index;
  Result<BookGlossary> glossary = read_book_glossary_file(book);
  if (!glossary || !glossary->terms) return index;
  std::vector<UnifiedSearchItem> items;
  for (GlossaryTerm& term : *glossary->terms) {
    std::string name = term.term.value_or("");
    std::string definition = term.definition.value_or("");
    std::string plain = term.plain_explanation.value_or(definition);
    std::vector<std::string> aliases = std::move(term.aliases).value_or(std::vector<std::string>{});
    index.add_candidate(name);
    index.add_text(name);
    index.add_text(definition);
    index.add_texts(aliases);
    UnifiedSearchItem item;
    item.id = "concept-" + name;
    item.category = "concept";
    item.title = name;
    item.subtitle = std::string(first_code_points(plain, kConceptSubtitleCharacters));
    item.badge = "核心概念";
    item.chapter_id = term.first_chapter_id;
    item.snippet = definition;
    if (!aliases.empty()) item.concepts = std::move(aliases);
    items.push_back(std::move(item));
  }
  index.item = prepared_items(std::move(items));
  return index;
}

SourceIndex index_chapters(const fs::path& book) {
  SourceIndex index;
  Result<BookOutline> outline = read_book_outline_file(book);
  if (!outline || !outline->chapters) return index;
  std::vector<UnifiedSearchItem> items;
  for (OutlineChapter& chapter : *outline->chapters) {
    std::string id = chapter.id.value_or("");
    std::string title = chapter.title.value_or("");
    std::string summary = chapter.summary.value_or("");
    std::uint32_t order = static_cast<std::uint32_t>(chapter.order.value_or(0));
    std::vector<std::string> key_files = std::move(chapter.key_files).value_or(std::vector<std::string>{});
    UnifiedSearchItem item;
    item.id = "chapter-" + id;
    item.category = "chapter";
    item.title = "第" + std::to_string(order) + "章 " + title;
    index.add_candidate(item.title);
    index.add_text(title);
    index.add_text(summary);
    index.add_texts(key_files);
    if (!summary.empty()) item.subtitle = summary;
    item.badge = "章节";
    if (!key_files.empty()) item.file_path = key_files.front();
    item.start_line = 1;
    item.end_line = 1;
    item.chapter_id = id;
    item.chapter_title = title;
    items.push_back(std::move(item));
  }
  index.item = prepared_items(std::move(items));
  return index;
}

UnifiedSearchItem fact_item(const FactMapEntry& fact) {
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
  return item;
}

SourceIndex index_facts(const fs::path& book) {
  SourceIndex index;
  Result<std::vector<FactMapEntry>> facts = load_fact_map(book / kKnowledgeFolder / kFactMapFile);
  if (!facts) return index;
  for (const FactMapEntry& fact : *facts) {
    index.add_candidate(fact.chapter_title);
    index.add_text(fact.file_path);
    if (fact.context_snippet) index.add_text(*fact.context_snippet);
    index.add_text(fact.chapter_title);
  }
  index.item = items_of(std::move(facts).value(), &fact_item);
  return index;
}

SourceIndex index_learning_steps(const fs::path& book) {
  SourceIndex index;
  std::vector<UnifiedSearchItem> items;
  for (LearningStep& step : load_learning_path(book)) {
    index.add_candidate(step.title);
    index.add_text(step.title);
    if (step.reason) index.add_text(*step.reason);
    index.add_texts(step.key_concepts);
    UnifiedSearchItem item;
    item.id = "step-" + step.id;
    item.category = "learningStep";
    item.title = step.title;
    item.subtitle = step.reason;
    item.badge = "学习路径 · " + step.kind;
    item.file_path = step.file_path;
    item.start_line = step.start_line;
    item.end_line = step.end_line;
    if (!step.key_concepts.empty()) item.concepts = std::move(step.key_concepts);
    item.step_id = step.id;
    items.push_back(std::move(item));
  }
  index.item = prepared_items(std::move(items));
  return index;
}

SourceIndex index_explanations(const fs::path& book) {
  SourceIndex index;
  Result<std::vector<FourLayerExplainRecord>> records = load_four_layer_store(book);
  if (!records) return index;
  std::vector<UnifiedSearchItem> items;
  for (const FourLayerExplainRecord& record : *records) {
    index.add_candidate(record.symbol_name);
    index.add_text(record.symbol_name);
    index.add_text(record.responsibility);
    index.add_text(record.architecture_context);
    index.add_text(record.file_path);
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
    items.push_back(std::move(item));
  }
  index.item = prepared_items(std::move(items));
  return index;
}

// 0: the title equals the query; 1: it starts with it; 2: neither.
int title_match_class(const std::string& lowered_title, const std::string& needle) {
  if (lowered_title == needle) return 0;
  if (lowered_title.starts_with(needle)) return 1;
  return 2;
}

// A file a source index was made from, as it stood when read: a regular file's stamp, or nothing
// for a file that did not exist.
struct ReadFile {
  fs::path path;
  std::optional<FileStamp> stamp;
};

// What a file is now, for comparing with what was read; nothing when it cannot be told (a link,
// a folder, a file that cannot be looked at), which keeps an index made from it from being kept.
std::optional<ReadFile> file_state(const fs::path& path) {
  ReadFile file{path, regular_file_stamp(path)};
  if (file.stamp) return file;
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return file;
  return std::nullopt;
}

// The files each source reads; the symbols' second choice is looked at only when the first fails.
std::vector<fs::path> source_files(const fs::path& book, std::size_t source) {
  fs::path knowledge = book / kKnowledgeFolder;
  switch (source) {
    case 0: return {knowledge / kBookLinksFile, knowledge / kSymbolIndexFile};
    case 1: return {book / kGlossaryFile};
    case 2: return {book / kOutlineFile};
    case 3: return {knowledge / kFactMapFile};
    case 4: return {learning_path_file(book)};
    default: return {knowledge / kFourLayerExplainsFile};
  }
}

using SourceBuilder = SourceIndex (*)(const fs::path&);
constexpr std::array<SourceBuilder, 6> kSourceBuilders = {&index_symbols,  &index_concepts,       &index_chapters,
                                                          &index_facts,    &index_learning_steps, &index_explanations};

// A source index kept between searches with the states of the files it was made from. It is used
// again only while every one of those files has the same stamp and had it already well before the
// index was made; a file written since, damaged or not, makes the index be made again from it.
struct KeptSource {
  std::vector<ReadFile> files;
  std::int64_t read_at_ns = 0;
  std::shared_ptr<const SourceIndex> index;
};

struct KeptBook {
  std::array<std::optional<KeptSource>, 6> sources;
  std::uint64_t last_used = 0;
};

bool still_current(const KeptSource& kept) {
  for (const ReadFile& file : kept.files) {
    std::optional<ReadFile> now = file_state(file.path);
    if (!now || now->stamp != file.stamp) return false;
    if (file.stamp && !stamp_settled(*file.stamp, kept.read_at_ns)) return false;
  }
  return true;
}

// The books searched lately, by book folder; a few are kept, the least recently searched leaves.
class SearchIndexCache {
 public:
  std::shared_ptr<const SourceIndex> source(const fs::path& book, std::size_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    KeptBook& kept = books_[book.string()];
    kept.last_used = ++clock_;
    std::optional<KeptSource>& slot = kept.sources[source];
    if (slot && still_current(*slot)) return slot->index;
    slot.reset();
    KeptSource fresh;
    fresh.read_at_ns = wall_clock_ns();
    bool keep = true;
    std::vector<fs::path> paths = source_files(book, source);
    for (const fs::path& path : paths) {
      std::optional<ReadFile> file = file_state(path);
      if (file) fresh.files.push_back(std::move(*file));
      keep = keep && file.has_value();
    }
    fresh.index = std::make_shared<const SourceIndex>(kSourceBuilders[source](book));
    // A file that changed while it was read leaves nothing to keep.
    for (std::size_t i = 0; keep && i < fresh.files.size(); ++i) {
      std::optional<ReadFile> after = file_state(fresh.files[i].path);
      keep = after && after->stamp == fresh.files[i].stamp;
    }
    std::shared_ptr<const SourceIndex> index = fresh.index;
    if (keep) slot = std::move(fresh);
    forget_old_books();
    return index;
  }

 private:
  static constexpr std::size_t kBooksKept = 4;

  void forget_old_books() {
    while (books_.size() > kBooksKept) {
      auto oldest = std::min_element(books_.begin(), books_.end(),
                                     [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
      books_.erase(oldest);
    }
  }

  std::mutex mutex_;
  std::map<std::string, KeptBook> books_;
  std::uint64_t clock_ = 0;
};

SearchIndexCache& search_index_cache() {
  static SearchIndexCache cache;
  return cache;
}

}  // namespace

UnifiedSearchResult search_unified_knowledge(const fs::path& book, std::string_view query,
                                             const std::optional<std::string>& category) {
  UnifiedSearchResult result;
  result.query = std::string(query);
  std::string needle = to_lower_unicode(trim(query));
  if (needle.empty()) return result;

  Sources selected = select_sources(category);
  const std::array<bool, 6> runs = {selected.symbols, selected.concepts,       selected.chapters,
                                    selected.facts,   selected.learning_steps, selected.explanations};
  // Every hit with its rank: the match class of its title, the title's length and its place among
  // all hits, which keeps ties in the order the sources produced them.
  struct Hit {
    int match_class;
    std::size_t length;
    std::size_t position;
    const SourceIndex* source;
    std::size_t candidate;
  };
  std::vector<std::shared_ptr<const SourceIndex>> indexes;
  std::vector<Hit> hits;
  std::vector<std::size_t> found;
  for (std::size_t source = 0; source < runs.size(); ++source) {
    if (!runs[source]) continue;
    indexes.push_back(search_index_cache().source(book, source));
    const SourceIndex& index = *indexes.back();
    found.clear();
    index.find(needle, found);
    for (std::size_t candidate : found) {
      hits.push_back({title_match_class(index.lowered_titles[candidate], needle), index.title_bytes[candidate],
                      hits.size(), &index, candidate});
    }
  }

  result.total = hits.size();
  auto before = [](const Hit& a, const Hit& b) {
    if (a.match_class != b.match_class) return a.match_class < b.match_class;
    if (a.length != b.length) return a.length < b.length;
    return a.position < b.position;
  };
  std::size_t kept = std::min(hits.size(), kUnifiedSearchItemLimit);
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(), before);
  result.items.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) result.items.push_back(hits[i].source->item(hits[i].candidate));
  return result;
}

}  // namespace lf
