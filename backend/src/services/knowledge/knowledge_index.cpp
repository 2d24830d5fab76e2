#include "services/knowledge/knowledge_index.h"

#include <algorithm>
#include <unordered_map>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "core/file_stamp.h"
#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/facts/fact_markers.h"
#include "services/knowledge/knowledge_files.h"
#include "services/source/language_ids.h"
#include "services/source/source_resolution.h"
#include "services/storage/book_folder.h"
#include "services/storage/chapter_files.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// The paragraph blocks of a chapter: pieces between "\n\n" (scanned left to right without
// overlap), trimmed, empty pieces dropped.
std::vector<std::string_view> paragraph_blocks(std::string_view content) {
  std::vector<std::string_view> blocks;
  std::size_t start = 0;
  while (true) {
    std::size_t cut = content.find("\n\n", start);
    std::string_view piece = trim(content.substr(start, cut == std::string_view::npos ? cut : cut - start));
    if (!piece.empty()) blocks.push_back(piece);
    if (cut == std::string_view::npos) break;
    start = cut + 2;
  }
  return blocks;
}

// For each marker text in the chapter's blocks, the first block that holds it. A marker's copies
// begin with the exact opening and end at the first "]", so one scan of each block finds them all.
std::unordered_map<std::string_view, std::size_t> first_block_of_markers(const std::vector<std::string_view>& blocks) {
  constexpr std::string_view kOpening = "[FACT:";
  std::unordered_map<std::string_view, std::size_t> first;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    std::string_view block = blocks[b];
    for (std::size_t at = block.find(kOpening); at != std::string_view::npos; at = block.find(kOpening, at + 1)) {
      std::size_t closing = block.find(']', at + kOpening.size());
      if (closing == std::string_view::npos) break;
      first.try_emplace(block.substr(at, closing + 1 - at), b);
    }
  }
  return first;
}

// The facts of one chapter, in the order its citations appear.
std::vector<FactMapEntry> chapter_facts(const std::string& id, const std::string& title, std::string_view content) {
  std::vector<FactMapEntry> facts;
  std::vector<std::string_view> blocks = paragraph_blocks(content);
  std::unordered_map<std::string_view, std::size_t> block_of = first_block_of_markers(blocks);
  std::size_t k = 0;
  for (const FactMarker& citation : parse_fact_markers(content)) {
    FactMapEntry fact;
    fact.id = id + "-fact-" + std::to_string(++k);
    fact.chapter_id = id;
    fact.chapter_title = title;
    fact.file_path = normalize_fact_path(citation.path);
    fact.start_line = citation.start_line;
    fact.end_line = citation.end_line;
    if (auto found = block_of.find(citation.raw); found != block_of.end()) {
      std::size_t b = found->second;
      fact.paragraph_id = id + "#block-" + std::to_string(b + 1);
      std::string snippet(trim(replace_all(blocks[b], citation.raw, "")));
      if (!snippet.empty()) fact.context_snippet = std::string(first_code_points(snippet, 200));
    }
    facts.push_back(std::move(fact));
  }
  return facts;
}

// The path keys of the outline's key files; an unreadable or oddly shaped outline adds nothing.
void add_outline_key_files(const Result<Json>& outline, std::set<std::string>& paths) {
  if (!outline || !outline->is_object()) return;
  auto chapters = outline->find("chapters");
  if (chapters == outline->end() || !chapters->is_array()) return;
  for (const Json& chapter : *chapters) {
    if (!chapter.is_object()) continue;
    auto key_files = chapter.find("keyFiles");
    if (key_files == chapter.end() || !key_files->is_array()) continue;
    for (const Json& file : *key_files) {
      if (file.is_string()) paths.insert(normalize_fact_path(file.get<std::string>()));
    }
  }
}

// A chapter as the previous build read it: its file's stamp, the names the outline gave it and the
// facts it gave, so that an unchanged chapter file is not read again.
struct IndexedChapter {
  std::optional<FileStamp> stamp;
  std::string id;
  std::string title;
  std::vector<FactMapEntry> facts;
  std::string text;  // its facts as the fact map's text holds them, once made
};

// A chapter as one build found it, in loader order.
struct BuiltChapter {
  std::string file_name;
  IndexedChapter chapter;
};

// What the previous build read, each with the stamp taken before reading it: a chapter or source
// file whose stamp is unchanged (and was not fresh when read) is not read again.
struct IndexedFiles {
  std::optional<std::string> source;
  std::int64_t built_at_ns = 0;
  std::unordered_map<std::string, FileStamp> stamps;
  std::unordered_map<std::string, FileIndexEntry> files;
  std::unordered_map<std::string, std::vector<SymbolIndexEntry>> symbols;
  std::unordered_map<std::string, IndexedChapter> chapters;  // by file name
  // The links of each indexed file, when this build was kept in the process.
  std::optional<std::unordered_map<std::string, std::vector<BookLinkEntry>>> links;
};

// What one build records for the next.
struct BuildStamps {
  std::map<std::string, FileStamp> files;
  std::vector<BuiltChapter> chapters;  // loader order, with their facts
};

void put_stamp(Json& entry, const FileStamp& stamp) {
  entry["size"] = stamp.size;
  entry["mtimeNs"] = stamp.mtime_ns;
  entry["inode"] = stamp.inode;
}

std::optional<FileStamp> read_stamp(const Json& entry) {
  auto size = entry.find("size");
  auto mtime = entry.find("mtimeNs");
  auto inode = entry.find("inode");
  if (size == entry.end() || !size->is_number_unsigned() || mtime == entry.end() || !mtime->is_number_integer() ||
      inode == entry.end() || !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  return FileStamp{size->get<std::uint64_t>(), mtime->get<std::int64_t>(), inode->get<std::uint64_t>()};
}

Json stamps_to_json(const std::optional<std::string>& source, std::int64_t built_at_ns, const BuildStamps& stamps) {
  Json files = Json::array();
  for (const auto& [path, stamp] : stamps.files) {
    Json entry = {{"path", path}};
    put_stamp(entry, stamp);
    files.push_back(std::move(entry));
  }
  Json chapters = Json::array();
  for (const auto& [file_name, chapter] : stamps.chapters) {
    Json entry = {{"file", file_name}, {"id", chapter.id}, {"title", chapter.title}, {"factCount", chapter.facts.size()}};
    if (chapter.stamp) put_stamp(entry, *chapter.stamp);
    chapters.push_back(std::move(entry));
  }
  return {{"version", 2},
          {"source", source ? Json(*source) : Json(nullptr)},
          {"builtAtNs", built_at_ns},
          {"files", std::move(files)},
          {"chapters", std::move(chapters)}};
}

// The chapters the previous build recorded, each with its share of the stored fact map (recorded
// in loader order); none when the records and the fact map do not agree.
std::unordered_map<std::string, IndexedChapter> load_indexed_chapters(const fs::path& folder, const Json& recorded) {
  std::unordered_map<std::string, IndexedChapter> chapters;
  if (!recorded.is_array()) return chapters;
  Result<std::vector<FactMapEntry>> facts = load_fact_map(folder / kFactMapFile);
  if (!facts) return chapters;
  std::size_t next = 0;
  for (const Json& entry : recorded) {
    auto file = entry.is_object() ? entry.find("file") : entry.end();
    auto id = entry.is_object() ? entry.find("id") : entry.end();
    auto title = entry.is_object() ? entry.find("title") : entry.end();
    auto count = entry.is_object() ? entry.find("factCount") : entry.end();
    if (!entry.is_object() || file == entry.end() || !file->is_string() || id == entry.end() || !id->is_string() ||
        title == entry.end() || !title->is_string() || count == entry.end() || !count->is_number_unsigned() ||
        count->get<std::uint64_t>() > facts->size() - next) {
      return {};
    }
    IndexedChapter chapter{read_stamp(entry), id->get<std::string>(), title->get<std::string>(), {}, {}};
    auto first = facts->begin() + static_cast<std::ptrdiff_t>(next);
    next += count->get<std::size_t>();
    chapter.facts.assign(std::make_move_iterator(first),
                         std::make_move_iterator(facts->begin() + static_cast<std::ptrdiff_t>(next)));
    for (const FactMapEntry& fact : chapter.facts) {
      if (fact.chapter_id != chapter.id || fact.chapter_title != chapter.title) return {};
    }
    chapters.insert_or_assign(file->get<std::string>(), std::move(chapter));
  }
  if (next != facts->size()) return {};
  return chapters;
}

// The previous build's reads; nothing of a part whose files are missing, unreadable or disagree.
IndexedFiles load_indexed_files(const fs::path& folder) {
  IndexedFiles indexed;
  Result<Json> stamps = read_json_file(folder / kIndexStampsFile);
  if (!stamps || !stamps->is_object()) return indexed;
  auto source = stamps->find("source");
  auto built = stamps->find("builtAtNs");
  auto files = stamps->find("files");
  if (source == stamps->end() || !(source->is_string() || source->is_null()) || built == stamps->end() ||
      !built->is_number_integer() || files == stamps->end() || !files->is_array()) {
    return indexed;
  }
  indexed.built_at_ns = built->get<std::int64_t>();
  if (source->is_string()) indexed.source = source->get<std::string>();
  if (auto chapters = stamps->find("chapters"); chapters != stamps->end()) {
    indexed.chapters = load_indexed_chapters(folder, *chapters);
  }
  Result<std::vector<FileIndexEntry>> file_index = load_file_index(folder / kFileIndexFile);
  Result<std::vector<SymbolIndexEntry>> symbol_index = load_symbol_index(folder / kSymbolIndexFile);
  if (!file_index || !symbol_index) return indexed;
  std::unordered_map<std::string, FileStamp> file_stamps;
  for (const Json& entry : *files) {
    auto path = entry.is_object() ? entry.find("path") : entry.end();
    std::optional<FileStamp> stamp = entry.is_object() ? read_stamp(entry) : std::nullopt;
    if (!entry.is_object() || path == entry.end() || !path->is_string() || !stamp) return indexed;
    file_stamps[path->get<std::string>()] = *stamp;
  }
  indexed.stamps = std::move(file_stamps);
  for (FileIndexEntry& entry : *file_index) indexed.files[entry.path] = std::move(entry);
  for (SymbolIndexEntry& symbol : *symbol_index) indexed.symbols[symbol.file_path].push_back(std::move(symbol));
  return indexed;
}

// The last build of each of a few books, as the next build needs it: a writing run saves chapter
// after chapter into one book, and its next build then reads nothing of the stored index back. What
// it holds is checked against the stamps of the chapter and source files as the stored one is.
class BuildMemory {
 public:
  std::optional<IndexedFiles> take(const fs::path& book) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = std::find_if(books_.begin(), books_.end(), [&](const auto& kept) { return kept.first == book; });
    if (found == books_.end()) return std::nullopt;
    IndexedFiles indexed = std::move(found->second);
    books_.erase(found);
    return indexed;
  }
  void keep(const fs::path& book, IndexedFiles indexed) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(books_, [&](const auto& kept) { return kept.first == book; });
    books_.emplace_back(book, std::move(indexed));
    if (books_.size() > kBooksKept) books_.erase(books_.begin());
  }

 private:
  static constexpr std::size_t kBooksKept = 2;
  std::mutex mutex_;
  std::vector<std::pair<fs::path, IndexedFiles>> books_;  // least recently built first
};

BuildMemory& build_memory() {
  static BuildMemory memory;
  return memory;
}

// What a finished build leaves for the next one.
IndexedFiles remembered_build(const std::optional<std::string>& source, std::int64_t built_at_ns, BuildStamps stamps,
                              std::vector<FileIndexEntry> files, std::vector<SymbolIndexEntry> symbols,
                              std::vector<BookLinkEntry> links) {
  IndexedFiles indexed;
  indexed.source = source;
  indexed.built_at_ns = built_at_ns;
  indexed.stamps.insert(stamps.files.begin(), stamps.files.end());
  for (FileIndexEntry& entry : files) {
    if (stamps.files.contains(entry.path)) indexed.files[entry.path] = std::move(entry);
  }
  for (SymbolIndexEntry& symbol : symbols) {
    if (stamps.files.contains(symbol.file_path)) indexed.symbols[symbol.file_path].push_back(std::move(symbol));
  }
  for (BuiltChapter& built : stamps.chapters) {
    indexed.chapters.insert_or_assign(std::move(built.file_name), std::move(built.chapter));
  }
  indexed.links.emplace();
  for (BookLinkEntry& link : links) {
    std::string file = link.file_path;
    (*indexed.links)[std::move(file)].push_back(std::move(link));
  }
  return indexed;
}

// The book's chapters with their facts, in loader order. A chapter file whose stamp, id and title
// are as the previous build recorded them keeps the facts recorded then; any other is read.
Status collect_chapters(const std::vector<ChapterFileEntry>& listed, IndexedFiles& previous, BuildStamps& stamps,
                        std::set<std::string, std::less<>>& cited_by_changed) {
  for (const ChapterFileEntry& entry : listed) {
    const std::optional<FileStamp> stamp = entry.stamp;
    auto recorded = previous.chapters.find(entry.file_name);
    if (stamp && recorded != previous.chapters.end() && recorded->second.stamp == stamp &&
        stamp_settled(*stamp, previous.built_at_ns) && recorded->second.id == entry.id &&
        recorded->second.title == entry.title) {
      stamps.chapters.push_back({entry.file_name, std::move(recorded->second)});
      previous.chapters.erase(recorded);  // what is left was changed or removed
      continue;
    }
    TRY_ASSIGN(std::string content, read_chapter_file(entry));
    if (is_blank(content)) continue;
    stamps.chapters.push_back({entry.file_name, {stamp, entry.id, entry.title, chapter_facts(entry.id, entry.title, content), {}}});
    for (const FactMapEntry& fact : stamps.chapters.back().chapter.facts) cited_by_changed.insert(fact.file_path);
  }
  // The chapters of the previous build not taken again were changed or removed.
  for (const auto& [file_name, chapter] : previous.chapters) {
    for (const FactMapEntry& fact : chapter.facts) cited_by_changed.insert(fact.file_path);
  }
  return {};
}

// Indexes one file of the tree. Only regular files whose real location lies inside the source
// folder are read; anything else is indexed by its path alone. `stamps` collects the stamps of the
// files read, for the next build.
void index_file(const std::optional<std::string>& source, const std::string& key, IndexedFiles& previous,
                std::vector<FileIndexEntry>& files, std::vector<SymbolIndexEntry>& symbols,
                std::map<std::string, FileStamp>& stamps, std::set<std::string>& read_again) {
  if (!source) {
    files.push_back({key, 0, "text"});
    return;
  }
  FileIndexEntry entry{key, 0, language_id_for_path(key)};
  fs::path folder(*source);
  fs::path joined = folder / key;
  if (names_tree_file(folder, joined)) {
    std::optional<FileStamp> stamp = regular_file_stamp(joined);
    auto recorded = stamp && previous.source == source ? previous.stamps.find(key) : previous.stamps.end();
    auto recorded_entry = previous.files.find(key);
    if (recorded != previous.stamps.end() && recorded->second == *stamp && recorded_entry != previous.files.end() &&
        stamp_settled(*stamp, previous.built_at_ns)) {
      entry.line_count = recorded_entry->second.line_count;
      if (auto found = previous.symbols.find(key); found != previous.symbols.end()) {
        symbols.insert(symbols.end(), std::make_move_iterator(found->second.begin()),
                       std::make_move_iterator(found->second.end()));
      }
      stamps[key] = *stamp;
      files.push_back(std::move(entry));
      return;
    }
    read_again.insert(key);
    Result<std::string> bytes = read_file_bytes(joined);
    std::string text = bytes && is_valid_utf8(*bytes) ? std::move(bytes).value() : std::string();
    entry.line_count = static_cast<std::uint32_t>(count_lines(text));
    for (const SourceSymbol& symbol : extract_file_symbols(joined, text)) {
      symbols.push_back({key, symbol.name, symbol.kind, symbol.start_line, symbol.end_line});
    }
    if (stamp && bytes) stamps[key] = *stamp;
  }
  files.push_back(std::move(entry));
}

// The links of one file's symbols (consecutive in `symbols`) to the facts citing the file.
void link_file_symbols(std::span<const SymbolIndexEntry> symbols, const std::vector<const FactMapEntry*>& cited,
                       std::vector<BookLinkEntry>& links) {
  for (const SymbolIndexEntry& symbol : symbols) {
    std::set<std::string> chapter_ids;
    std::vector<std::string> fact_ids;
    for (const FactMapEntry* fact : cited) {
      if (fact->start_line <= symbol.end_line && symbol.start_line <= fact->end_line) {
        chapter_ids.insert(fact->chapter_id);
        fact_ids.push_back(fact->id);
      }
    }
    if (fact_ids.empty()) continue;
    std::sort(fact_ids.begin(), fact_ids.end());
    links.push_back({symbol.file_path, symbol.name, symbol.kind, symbol.start_line, symbol.end_line,
                     std::vector<std::string>(chapter_ids.begin(), chapter_ids.end()), std::move(fact_ids)});
  }
}

// The links in symbol order. A file's links depend only on its symbols and on the facts citing it,
// so the previous build's links of a file stand while the file was not read again and no chapter
// citing it (before or now) changed; `changed` names the files where either happened.
std::vector<BookLinkEntry> link_symbols(const std::vector<SymbolIndexEntry>& symbols,
                                        const std::vector<BuiltChapter>& chapters, IndexedFiles& previous,
                                        const std::set<std::string, std::less<>>& changed) {
  auto kept = [&](std::string_view file) { return previous.links && !changed.contains(file); };
  std::unordered_map<std::string_view, std::vector<const FactMapEntry*>> facts_by_file;
  for (const BuiltChapter& built : chapters) {
    for (const FactMapEntry& fact : built.chapter.facts) {
      if (!kept(fact.file_path)) facts_by_file[fact.file_path].push_back(&fact);
    }
  }
  std::vector<BookLinkEntry> links;
  for (std::size_t first = 0; first < symbols.size();) {
    const std::string& file = symbols[first].file_path;
    std::size_t end = first;
    while (end < symbols.size() && symbols[end].file_path == file) ++end;
    if (kept(file)) {
      // A file without links last time has none now either.
      if (auto recorded = previous.links->find(file); recorded != previous.links->end()) {
        links.insert(links.end(), std::make_move_iterator(recorded->second.begin()),
                     std::make_move_iterator(recorded->second.end()));
      }
    } else if (auto cited = facts_by_file.find(file); cited != facts_by_file.end()) {
      link_file_symbols(std::span(symbols).subspan(first, end - first), cited->second, links);
    }
    first = end;
  }
  return links;
}

std::uint32_t count_of(std::size_t size) { return static_cast<std::uint32_t>(size); }

// Brings the five knowledge files up to date with the chapters, the outline and the cited sources,
// reading only the chapter and source files whose stamps changed since the previous build; the
// result is byte for byte what a build from nothing gives.
Result<KnowledgeIndexSummary> update_knowledge_index(const fs::path& book, const std::optional<std::string>& source_folder) {
  fs::path folder = book / kKnowledgeFolder;
  // Taken before any stamp: a file changed after this moment is not trusted by the next build.
  const std::int64_t started = wall_clock_ns();
  std::optional<IndexedFiles> remembered = build_memory().take(book);
  IndexedFiles previous = remembered ? std::move(*remembered) : load_indexed_files(folder);
  // Read once: it names the chapter files and lists the key files.
  const Result<Json> outline = read_json_file(book / kOutlineFile);
  BuildStamps stamps;
  // The files whose links may differ from the previous build's: cited by a changed chapter, or read again.
  std::set<std::string, std::less<>> changed;
  TRY(collect_chapters(list_book_chapter_files(book, outline ? &*outline : nullptr), previous, stamps, changed));
  std::size_t fact_count = 0;
  std::set<std::string> paths;  // ascending byte order, each key once
  for (const BuiltChapter& built : stamps.chapters) {
    fact_count += built.chapter.facts.size();
    for (const FactMapEntry& fact : built.chapter.facts) paths.insert(fact.file_path);
  }
  add_outline_key_files(outline, paths);

  std::vector<FileIndexEntry> files;
  std::vector<SymbolIndexEntry> symbols;
  std::set<std::string> read_again;
  for (const std::string& key : paths) index_file(source_folder, key, previous, files, symbols, stamps.files, read_again);
  changed.insert(read_again.begin(), read_again.end());
  std::stable_sort(symbols.begin(), symbols.end(), [](const SymbolIndexEntry& a, const SymbolIndexEntry& b) {
    return a.file_path != b.file_path ? a.file_path < b.file_path : a.start_line < b.start_line;
  });
  std::vector<BookLinkEntry> links = link_symbols(symbols, stamps.chapters, previous, changed);

  // The fact map from each chapter's part, kept between builds for the chapters that did not change.
  std::vector<std::string_view> parts;
  parts.reserve(stamps.chapters.size());
  for (BuiltChapter& built : stamps.chapters) {
    if (built.chapter.text.empty()) append_fact_map_entries(built.chapter.text, built.chapter.facts);
    parts.push_back(built.chapter.text);
  }

  TRY(create_dir_all(folder));
  // The stamps go first and come back last, so that a build that fails half way leaves none.
  std::error_code ignored;
  fs::remove(folder / kIndexStampsFile, ignored);
  TRY(write_fact_map_text(folder / kFactMapFile, fact_map_text(parts)));
  TRY(write_symbol_index(folder / kSymbolIndexFile, symbols));
  TRY(write_file_index(folder / kFileIndexFile, files));
  TRY(write_book_links(folder / kBookLinksFile, links));
  KnowledgeIndexMeta meta;
  meta.source_hash = read_book_source_hash(book);
  meta.last_built_at = now_rfc3339();
  meta.fact_count = count_of(fact_count);
  meta.symbol_count = count_of(symbols.size());
  meta.file_count = count_of(files.size());
  TRY(write_knowledge_meta(folder / kKnowledgeMetaFile, meta));
  // Written last: stamps only ever describe index files already written.
  TRY(write_json_pretty(folder / kIndexStampsFile, stamps_to_json(source_folder, started, stamps)));
  build_memory().keep(book, remembered_build(source_folder, started, std::move(stamps), std::move(files),
                                             std::move(symbols), std::move(links)));
  return KnowledgeIndexSummary{meta.fact_count, meta.symbol_count, meta.file_count, true};
}

}  // namespace

Result<KnowledgeIndexSummary> build_knowledge_index(const fs::path& book, const std::optional<std::string>& source) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  std::optional<std::string> source_folder = source ? source : book_source_path(book);
  // The index follows the tree's cited files; the tree's manifest stays as the book's source hash
  // recorded it, so the change check keeps reporting what changed since (book_records).
  return update_knowledge_index(book, source_folder);
}

void update_index_after_save(const fs::path& book) { rebuild_index_quietly(book, std::nullopt); }

void rebuild_index_quietly(const fs::path& book, const std::optional<std::string>& source) {
  (void)build_knowledge_index(book, source);
}

Result<KnowledgeIndexSummary> ensure_knowledge_index(const fs::path& book, const std::optional<std::string>& source) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  fs::path folder = book / kKnowledgeFolder;
  if (!regular_file_exists(folder / kFactMapFile)) return build_knowledge_index(book, source);
  TRY_ASSIGN(std::vector<FactMapEntry> facts, load_fact_map(folder / kFactMapFile));
  TRY_ASSIGN(std::vector<SymbolIndexEntry> symbols, load_symbol_index(folder / kSymbolIndexFile));
  TRY_ASSIGN(std::vector<FileIndexEntry> files, load_file_index(folder / kFileIndexFile));
  return KnowledgeIndexSummary{count_of(facts.size()), count_of(symbols.size()), count_of(files.size()), false};
}

}  // namespace lf
