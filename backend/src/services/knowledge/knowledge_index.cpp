#include "services/knowledge/knowledge_index.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <map>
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
#include "services/knowledge/index_stamps.h"
#include "services/knowledge/knowledge_files.h"
#include "services/source/language_ids.h"
#include "services/source/source_resolution.h"
#include "services/storage/book_folder.h"
#include "services/storage/book_memory.h"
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

// The links of one file's symbols, with their part of the links file's text once made.
struct FileLinks {
  std::vector<BookLinkEntry> links;
  std::string text;
};

// A file with links, in symbol order.
struct LinkedFile {
  std::string file;
  FileLinks links;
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
  std::optional<std::unordered_map<std::string, FileLinks>> links;
  // The texts the build wrote from, kept for their room: building each large file's text in fresh
  // memory faults in its pages again on every build.
  std::string fact_map_text, symbol_index_text, links_text;
};

// What one build records for the next.
struct BuildStamps {
  std::map<std::string, FileStamp> files;
  std::vector<BuiltChapter> chapters;  // loader order, with their facts
};

IndexStamps stamps_record(const std::optional<std::string>& source, std::int64_t built_at_ns, const BuildStamps& stamps) {
  IndexStamps record{source, built_at_ns, {}, {}};
  record.files.reserve(stamps.files.size());
  for (const auto& [path, stamp] : stamps.files) record.files.push_back({path, stamp});
  record.chapters.reserve(stamps.chapters.size());
  for (const auto& [file_name, chapter] : stamps.chapters) {
    record.chapters.push_back({file_name, chapter.id, chapter.title, chapter.facts.size(), chapter.stamp});
  }
  return record;
}

// The chapters the previous build recorded, each with its share of the stored fact map (recorded
// in loader order); none when the records and the fact map do not agree.
std::unordered_map<std::string, IndexedChapter> load_indexed_chapters(const fs::path& folder,
                                                                      std::vector<StampedChapter>& recorded) {
  std::unordered_map<std::string, IndexedChapter> chapters;
  if (recorded.empty()) return chapters;
  Result<std::vector<FactMapEntry>> facts = load_fact_map(folder / kFactMapFile);
  if (!facts) return chapters;
  std::size_t next = 0;
  for (StampedChapter& entry : recorded) {
    if (entry.fact_count > facts->size() - next) return {};
    IndexedChapter chapter{entry.stamp, std::move(entry.id), std::move(entry.title), {}, {}};
    auto first = facts->begin() + static_cast<std::ptrdiff_t>(next);
    next += static_cast<std::size_t>(entry.fact_count);
    chapter.facts.assign(std::make_move_iterator(first),
                         std::make_move_iterator(facts->begin() + static_cast<std::ptrdiff_t>(next)));
    for (const FactMapEntry& fact : chapter.facts) {
      if (fact.chapter_id != chapter.id || fact.chapter_title != chapter.title) return {};
    }
    chapters.insert_or_assign(std::move(entry.file), std::move(chapter));
  }
  if (next != facts->size()) return {};
  return chapters;
}

// The previous build's reads; nothing of a part whose files are missing, unreadable or disagree.
IndexedFiles load_indexed_files(const fs::path& folder) {
  IndexedFiles indexed;
  Result<std::string> text = read_file_bytes(folder / kIndexStampsFile);
  std::optional<IndexStamps> stamps = text ? parse_index_stamps(*text) : std::nullopt;
  if (!stamps) return indexed;
  indexed.built_at_ns = stamps->built_at_ns;
  indexed.source = std::move(stamps->source);
  indexed.chapters = load_indexed_chapters(folder, stamps->chapters);
  if (stamps->files.empty()) return indexed;
  Result<std::vector<FileIndexEntry>> file_index = load_file_index(folder / kFileIndexFile);
  Result<std::vector<SymbolIndexEntry>> symbol_index = load_symbol_index(folder / kSymbolIndexFile);
  if (!file_index || !symbol_index) return indexed;
  for (StampedFile& file : stamps->files) indexed.stamps[std::move(file.path)] = file.stamp;
  for (FileIndexEntry& entry : *file_index) indexed.files[entry.path] = std::move(entry);
  for (SymbolIndexEntry& symbol : *symbol_index) indexed.symbols[symbol.file_path].push_back(std::move(symbol));
  return indexed;
}

// The last build of each of a few books: a writing run's next build then reads nothing of the
// stored index back. What it holds is checked against the stamps of the chapter and source files as
// the stored one is.
BookMemory<IndexedFiles>& build_memory() {
  static BookMemory<IndexedFiles> memory;
  return memory;
}

// What a finished build leaves for the next one.
IndexedFiles remembered_build(const std::optional<std::string>& source, std::int64_t built_at_ns, BuildStamps stamps,
                              std::vector<FileIndexEntry> files, std::vector<SymbolIndexEntry> symbols,
                              std::vector<LinkedFile> links, IndexedFiles texts) {
  IndexedFiles indexed;
  indexed.fact_map_text = std::move(texts.fact_map_text);
  indexed.symbol_index_text = std::move(texts.symbol_index_text);
  indexed.links_text = std::move(texts.links_text);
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
  for (LinkedFile& linked : links) indexed.links->insert_or_assign(std::move(linked.file), std::move(linked.links));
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
// folder are read; anything else, and every file of a book without a source folder (no `tree`),
// is indexed by its path alone. `stamps` collects the stamps of the files read, for the next build.
void index_file(const std::optional<std::string>& source, TreeFileCheck* tree, const std::string& key,
                IndexedFiles& previous, std::vector<FileIndexEntry>& files, std::vector<SymbolIndexEntry>& symbols,
                std::map<std::string, FileStamp>& stamps, std::set<std::string>& read_again) {
  if (!tree) {
    files.push_back({key, 0, "text"});
    return;
  }
  FileIndexEntry entry{key, 0, language_id_for_path(key)};
  std::optional<FileStamp> stamp;
  if (tree->names_file(key, stamp)) {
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
    const fs::path joined = fs::path(*source) / key;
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
std::vector<LinkedFile> link_symbols(const std::vector<SymbolIndexEntry>& symbols,
                                        const std::vector<BuiltChapter>& chapters, IndexedFiles& previous,
                                        const std::set<std::string, std::less<>>& changed) {
  // Asked once per fact of the book: a hash lookup.
  const std::unordered_set<std::string_view> changed_files(changed.begin(), changed.end());
  auto kept = [&](std::string_view file) { return previous.links && !changed_files.contains(file); };
  std::unordered_map<std::string_view, std::vector<const FactMapEntry*>> facts_by_file;
  for (const BuiltChapter& built : chapters) {
    for (const FactMapEntry& fact : built.chapter.facts) {
      if (!kept(fact.file_path)) facts_by_file[fact.file_path].push_back(&fact);
    }
  }
  std::vector<LinkedFile> links;
  for (std::size_t first = 0; first < symbols.size();) {
    const std::string& file = symbols[first].file_path;
    std::size_t end = first;
    while (end < symbols.size() && symbols[end].file_path == file) ++end;
    if (kept(file)) {
      // A file without links last time has none now either.
      if (auto recorded = previous.links->find(file); recorded != previous.links->end()) {
        links.push_back({file, std::move(recorded->second)});
      }
    } else if (auto cited = facts_by_file.find(file); cited != facts_by_file.end()) {
      FileLinks linked;
      link_file_symbols(std::span(symbols).subspan(first, end - first), cited->second, linked.links);
      if (!linked.links.empty()) links.push_back({file, std::move(linked)});
    }
    first = end;
  }
  return links;
}

std::uint32_t count_of(std::size_t size) { return static_cast<std::uint32_t>(size); }

// The chapters folder's listing and the outline's key files, from the save that just wrote them
// when neither the folder nor the outline changed since.
struct BookView {
  std::vector<ChapterFileEntry> chapters;
  std::vector<std::string> key_files;
};

BookView current_view(const fs::path& book, SavedBookView* seen) {
  if (seen && seen->chapters_folder && seen->outline_file &&
      folder_stamp(book / kChaptersFolder) == seen->chapters_folder &&
      regular_file_stamp(book / kOutlineFile) == seen->outline_file) {
    return {std::move(seen->chapters), std::move(seen->key_files)};
  }
  BookView view;
  // Read once: it names the chapter files and lists the key files; an unreadable one adds nothing.
  Result<BookOutline> outline = read_book_outline_file(book);
  view.chapters = list_book_chapter_files(book, outline ? *outline : BookOutline{});
  if (outline) view.key_files = outline_key_files(*outline);
  return view;
}

// Brings the five knowledge files up to date with the chapters, the outline and the cited sources,
// reading only the chapter and source files whose stamps changed since the previous build; the
// result is byte for byte what a build from nothing gives.
Result<KnowledgeIndexSummary> update_knowledge_index(const fs::path& book, const std::optional<std::string>& source_folder,
                                                     SavedBookView* seen) {
  fs::path folder = book / kKnowledgeFolder;
  // Taken before any stamp: a file changed after this moment is not trusted by the next build.
  const std::int64_t started = wall_clock_ns();
  std::optional<IndexedFiles> remembered = build_memory().take(book);
  IndexedFiles previous = remembered ? std::move(*remembered) : load_indexed_files(folder);
  BookView view = current_view(book, seen);
  BuildStamps stamps;
  // The files whose links may differ from the previous build's: cited by a changed chapter, or read again.
  std::set<std::string, std::less<>> changed;
  TRY(collect_chapters(view.chapters, previous, stamps, changed));
  std::size_t fact_count = 0;
  // The book's facts cite far fewer files than they are: they are told apart by hashing first.
  std::unordered_set<std::string_view> cited;
  for (const BuiltChapter& built : stamps.chapters) {
    fact_count += built.chapter.facts.size();
    for (const FactMapEntry& fact : built.chapter.facts) cited.insert(fact.file_path);
  }
  std::set<std::string> paths(cited.begin(), cited.end());  // ascending byte order, each key once
  paths.insert(view.key_files.begin(), view.key_files.end());

  std::vector<FileIndexEntry> files;
  std::vector<SymbolIndexEntry> symbols;
  std::set<std::string> read_again;
  // Every key file of the outline is checked on every build: its folders are resolved once.
  std::optional<TreeFileCheck> tree;
  if (source_folder) tree.emplace(*source_folder);
  for (const std::string& key : paths) {
    index_file(source_folder, tree ? &*tree : nullptr, key, previous, files, symbols, stamps.files, read_again);
  }
  changed.insert(read_again.begin(), read_again.end());
  std::stable_sort(symbols.begin(), symbols.end(), [](const SymbolIndexEntry& a, const SymbolIndexEntry& b) {
    return a.file_path != b.file_path ? a.file_path < b.file_path : a.start_line < b.start_line;
  });
  std::vector<LinkedFile> links = link_symbols(symbols, stamps.chapters, previous, changed);

  // The fact map from each chapter's part and the links from each file's, kept between builds for
  // what did not change.
  std::vector<std::string_view> fact_parts, link_parts;
  fact_parts.reserve(stamps.chapters.size());
  for (BuiltChapter& built : stamps.chapters) {
    if (built.chapter.text.empty()) append_fact_map_items(built.chapter.text, built.chapter.facts);
    fact_parts.push_back(built.chapter.text);
  }
  link_parts.reserve(links.size());
  for (LinkedFile& linked : links) {
    if (linked.links.text.empty()) append_book_links_items(linked.links.text, linked.links.links);
    link_parts.push_back(linked.links.text);
  }

  TRY(create_dir_all(folder));
  // The stamps go first and come back last, so that a build that fails half way leaves none.
  std::error_code ignored;
  fs::remove(folder / kIndexStampsFile, ignored);
  IndexedFiles texts;
  fact_map_text_of_items(fact_parts, texts.fact_map_text = std::move(previous.fact_map_text));
  TRY(write_knowledge_text(folder / kFactMapFile, texts.fact_map_text));
  texts.symbol_index_text = std::move(previous.symbol_index_text);
  texts.symbol_index_text.clear();
  SymbolIndex symbol_index{std::move(symbols)};  // lent to the writer, not copied
  append_symbol_index_text(texts.symbol_index_text, symbol_index);
  symbols = std::move(symbol_index.symbols);
  TRY(write_knowledge_text(folder / kSymbolIndexFile, texts.symbol_index_text));
  TRY(write_file_index(folder / kFileIndexFile, files));
  book_links_text_of_items(link_parts, texts.links_text = std::move(previous.links_text));
  TRY(write_knowledge_text(folder / kBookLinksFile, texts.links_text));
  KnowledgeIndexMeta meta;
  meta.source_hash = read_book_source_hash(book);
  meta.last_built_at = now_rfc3339();
  meta.fact_count = count_of(fact_count);
  meta.symbol_count = count_of(symbols.size());
  meta.file_count = count_of(files.size());
  TRY(write_knowledge_meta(folder / kKnowledgeMetaFile, meta));
  // Written last: stamps only ever describe index files already written.
  TRY(write_file_atomic(folder / kIndexStampsFile, index_stamps_text(stamps_record(source_folder, started, stamps))));
  build_memory().keep(book, remembered_build(source_folder, started, std::move(stamps), std::move(files),
                                             std::move(symbols), std::move(links), std::move(texts)));
  return KnowledgeIndexSummary{meta.fact_count, meta.symbol_count, meta.file_count, true};
}

Result<KnowledgeIndexSummary> build_with_view(const fs::path& book, const std::optional<std::string>& source,
                                              SavedBookView* seen) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  std::optional<std::string> source_folder = source ? source : book_source_path(book);
  // The index follows the tree's cited files; the tree's manifest stays as the book's source hash
  // recorded it, so the change check keeps reporting what changed since (book_records).
  return update_knowledge_index(book, source_folder, seen);
}

}  // namespace

std::vector<std::string> outline_key_files(const BookOutline& outline) {
  std::vector<std::string> paths;
  if (!outline.chapters) return paths;
  for (const OutlineChapter& chapter : *outline.chapters) {
    if (!chapter.key_files) continue;
    for (const std::string& file : *chapter.key_files) paths.push_back(normalize_fact_path(file));
  }
  return paths;
}

Result<KnowledgeIndexSummary> build_knowledge_index(const fs::path& book, const std::optional<std::string>& source) {
  return build_with_view(book, source, nullptr);
}

void update_index_after_save(const fs::path& book, SavedBookView seen) { (void)build_with_view(book, std::nullopt, &seen); }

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
