#include "services/knowledge/knowledge_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/fingerprint/source_manifest.h"
#include "services/facts/fact_markers.h"
#include "services/knowledge/knowledge_files.h"
#include "services/source/language_ids.h"
#include "services/source/source_resolution.h"
#include "services/storage/book_folder.h"
#include "services/storage/chapter_files.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

namespace fs = std::filesystem;

Json to_json(const KnowledgeIndexSummary& summary) {
  Json out = Json::object();
  out["factCount"] = summary.fact_count;
  out["symbolCount"] = summary.symbol_count;
  out["fileCount"] = summary.file_count;
  out["rebuilt"] = summary.rebuilt;
  return out;
}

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

std::vector<FactMapEntry> collect_facts(const std::vector<LoadedChapter>& chapters) {
  std::vector<FactMapEntry> facts;
  for (const LoadedChapter& chapter : chapters) {
    std::vector<std::string_view> blocks = paragraph_blocks(chapter.content);
    std::unordered_map<std::string_view, std::size_t> block_of = first_block_of_markers(blocks);
    std::size_t k = 0;
    for (const FactMarker& citation : parse_fact_markers(chapter.content)) {
      FactMapEntry fact;
      fact.id = chapter.id + "-fact-" + std::to_string(++k);
      fact.chapter_id = chapter.id;
      fact.chapter_title = chapter.title;
      fact.file_path = normalize_fact_path(citation.path);
      fact.start_line = citation.start_line;
      fact.end_line = citation.end_line;
      if (auto found = block_of.find(citation.raw); found != block_of.end()) {
        std::size_t b = found->second;
        fact.paragraph_id = chapter.id + "#block-" + std::to_string(b + 1);
        std::string snippet(trim(replace_all(blocks[b], citation.raw, "")));
        if (!snippet.empty()) fact.context_snippet = std::string(first_code_points(snippet, 200));
      }
      facts.push_back(std::move(fact));
    }
  }
  return facts;
}

// The path keys of the outline's key files; an unreadable or oddly shaped outline adds nothing.
void add_outline_key_files(const fs::path& book, std::set<std::string>& paths) {
  Result<Json> outline = read_json_file(book / kOutlineFile);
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

// What the previous build read of each source file, with the file's stamp taken before reading it:
// a file whose stamp is unchanged (and was not fresh when read) is not read again.
struct IndexedFiles {
  std::string source;
  std::int64_t built_at_ns = 0;
  std::unordered_map<std::string, FileStamp> stamps;
  std::unordered_map<std::string, FileIndexEntry> files;
  std::unordered_map<std::string, std::vector<SymbolIndexEntry>> symbols;
};

// A file changed this close before the build that read it may have changed again unnoticed.
constexpr std::int64_t kFreshWindowNs = 2'000'000'000;

std::optional<FileStamp> stamp_of(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_ino)};
}

Json stamps_to_json(const std::string& source, std::int64_t built_at_ns, const std::map<std::string, FileStamp>& stamps) {
  Json files = Json::array();
  for (const auto& [path, stamp] : stamps) {
    files.push_back({{"path", path}, {"size", stamp.size}, {"mtimeNs", stamp.mtime_ns}, {"inode", stamp.inode}});
  }
  return {{"version", 1}, {"source", source}, {"builtAtNs", built_at_ns}, {"files", std::move(files)}};
}

// The previous build's reads; empty when any of its files is missing or unreadable.
IndexedFiles load_indexed_files(const fs::path& folder) {
  IndexedFiles indexed;
  Result<Json> stamps = read_json_file(folder / kIndexStampsFile);
  if (!stamps || !stamps->is_object()) return indexed;
  auto source = stamps->find("source");
  auto built = stamps->find("builtAtNs");
  auto files = stamps->find("files");
  if (source == stamps->end() || !source->is_string() || built == stamps->end() || !built->is_number_integer() ||
      files == stamps->end() || !files->is_array()) {
    return indexed;
  }
  Result<std::vector<FileIndexEntry>> file_index = load_file_index(folder / kFileIndexFile);
  Result<std::vector<SymbolIndexEntry>> symbol_index = load_symbol_index(folder / kSymbolIndexFile);
  if (!file_index || !symbol_index) return indexed;
  for (const Json& entry : *files) {
    if (!entry.is_object()) return {};
    auto path = entry.find("path");
    auto size = entry.find("size");
    auto mtime = entry.find("mtimeNs");
    auto inode = entry.find("inode");
    if (path == entry.end() || !path->is_string() || size == entry.end() || !size->is_number_unsigned() ||
        mtime == entry.end() || !mtime->is_number_integer() || inode == entry.end() || !inode->is_number_unsigned()) {
      return {};
    }
    indexed.stamps[path->get<std::string>()] =
        FileStamp{size->get<std::uint64_t>(), mtime->get<std::int64_t>(), inode->get<std::uint64_t>()};
  }
  indexed.source = source->get<std::string>();
  indexed.built_at_ns = built->get<std::int64_t>();
  for (FileIndexEntry& entry : *file_index) indexed.files[entry.path] = std::move(entry);
  for (SymbolIndexEntry& symbol : *symbol_index) indexed.symbols[symbol.file_path].push_back(std::move(symbol));
  return indexed;
}

// Indexes one file of the tree. Only regular files whose real location lies inside the source
// folder are read; anything else is indexed by its path alone. `stamps` collects the stamps of the
// files read, for the next build.
void index_file(const std::optional<std::string>& source, const std::string& key, const IndexedFiles& previous,
                std::vector<FileIndexEntry>& files, std::vector<SymbolIndexEntry>& symbols,
                std::map<std::string, FileStamp>& stamps) {
  if (!source) {
    files.push_back({key, 0, "text"});
    return;
  }
  FileIndexEntry entry{key, 0, language_id_for_path(key)};
  fs::path folder(*source);
  fs::path joined = folder / key;
  if (names_tree_file(folder, joined)) {
    std::optional<FileStamp> stamp = stamp_of(joined);
    auto recorded = stamp && previous.source == *source ? previous.stamps.find(key) : previous.stamps.end();
    auto recorded_entry = previous.files.find(key);
    if (recorded != previous.stamps.end() && recorded->second == *stamp && recorded_entry != previous.files.end() &&
        stamp->mtime_ns < previous.built_at_ns - kFreshWindowNs) {
      entry.line_count = recorded_entry->second.line_count;
      if (auto found = previous.symbols.find(key); found != previous.symbols.end()) {
        symbols.insert(symbols.end(), found->second.begin(), found->second.end());
      }
      stamps[key] = *stamp;
      files.push_back(std::move(entry));
      return;
    }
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

std::vector<BookLinkEntry> link_symbols(const std::vector<SymbolIndexEntry>& symbols,
                                        const std::vector<FactMapEntry>& facts) {
  std::map<std::string, std::vector<const FactMapEntry*>> facts_by_file;
  for (const FactMapEntry& fact : facts) facts_by_file[fact.file_path].push_back(&fact);
  std::vector<BookLinkEntry> links;
  for (const SymbolIndexEntry& symbol : symbols) {
    auto cited = facts_by_file.find(symbol.file_path);
    if (cited == facts_by_file.end()) continue;
    std::set<std::string> chapter_ids;
    std::vector<std::string> fact_ids;
    for (const FactMapEntry* fact : cited->second) {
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
  return links;
}

std::uint32_t count_of(std::size_t size) { return static_cast<std::uint32_t>(size); }

}  // namespace

Result<KnowledgeIndexSummary> build_knowledge_index(const fs::path& book, const std::optional<std::string>& source) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  std::optional<std::string> source_folder = source ? source : book_source_path(book);
  TRY_ASSIGN(std::vector<LoadedChapter> chapters, load_book_chapters(book));

  std::vector<FactMapEntry> facts = collect_facts(chapters);
  std::set<std::string> paths;  // ascending byte order, each key once
  for (const FactMapEntry& fact : facts) paths.insert(fact.file_path);
  add_outline_key_files(book, paths);

  fs::path folder = book / kKnowledgeFolder;
  const IndexedFiles previous = load_indexed_files(folder);
  const std::int64_t started = wall_clock_ns();
  std::vector<FileIndexEntry> files;
  std::vector<SymbolIndexEntry> symbols;
  std::map<std::string, FileStamp> stamps;
  for (const std::string& key : paths) index_file(source_folder, key, previous, files, symbols, stamps);
  std::stable_sort(symbols.begin(), symbols.end(), [](const SymbolIndexEntry& a, const SymbolIndexEntry& b) {
    return a.file_path != b.file_path ? a.file_path < b.file_path : a.start_line < b.start_line;
  });
  std::vector<BookLinkEntry> links = link_symbols(symbols, facts);

  TRY(create_dir_all(folder));
  // The stamps go first and come back last, so that a build that fails half way leaves none.
  std::error_code ignored;
  fs::remove(folder / kIndexStampsFile, ignored);
  TRY(write_fact_map(folder / kFactMapFile, facts));
  TRY(write_symbol_index(folder / kSymbolIndexFile, symbols));
  TRY(write_file_index(folder / kFileIndexFile, files));
  TRY(write_book_links(folder / kBookLinksFile, links));
  KnowledgeIndexMeta meta;
  meta.source_hash = read_book_source_hash(book);
  meta.last_built_at = now_rfc3339();
  meta.fact_count = count_of(facts.size());
  meta.symbol_count = count_of(symbols.size());
  meta.file_count = count_of(files.size());
  TRY(write_knowledge_meta(folder / kKnowledgeMetaFile, meta));
  // Written last: stamps only ever describe index files already written.
  if (source_folder) TRY(write_json_pretty(folder / kIndexStampsFile, stamps_to_json(*source_folder, started, stamps)));
  // The tree now matches what the book says: the change check compares later trees with it.
  if (source_folder) TRY(record_source_manifest(book, *source_folder));
  return KnowledgeIndexSummary{meta.fact_count, meta.symbol_count, meta.file_count, true};
}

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
